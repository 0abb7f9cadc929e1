// The simulated machine: the machine core over simulated hardware, on the embedded default profile
// or a profile file. With no arguments every program runs on it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/machine.h"

namespace sim {

// The embedded default machine, and its text (zvsim default-profile prints it).
core::Profile DefaultProfile();
const char* DefaultProfileText();

// A simulated machine in memory only (for tests): nothing on disk but a private drive folder.
std::unique_ptr<core::Machine> InMemory(core::Profile profile = DefaultProfile());
// The simulated machine kept in `stateDir`; a new (or empty) directory starts from the profile
// file, or from the default profile. Throws core::MachineError or core::ProfileError.
std::unique_ptr<core::Machine> Open(const std::string& stateDir,
                                    const std::optional<std::string>& profilePath = std::nullopt);

}  // namespace sim
