// The installed programs' default machine: a setting of the administrator's, read when neither
// --machine nor $ZV_MACHINE chooses.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace machines {

// A settings file that cannot be used: its path, line and what is wrong.
class BadMachineSetting : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The machine the settings file at `path` names ("machine = kernel"); none when `path` is null,
// there is no such file or it names none. Lines are "key = value", '#' starts a comment, other keys are left to
// other readers. Throws BadMachineSetting when the file cannot be read says "machine" twice,
// or names a machine that is neither sim nor kernel.
std::optional<std::string> ConfiguredMachine(const char* path);

// The settings file this build reads: the package's, or none in a build tree (which keeps the
// simulated machine as its default).
const char* MachineSettingsPath();

}  // namespace machines
