#include "sim/machine.h"

#include <sys/stat.h>

#include "sim/hardware.h"

namespace sim {

std::unique_ptr<core::Machine> InMemory(core::Profile profile) {
    return std::make_unique<core::Machine>(std::move(profile), std::make_unique<Hardware>());
}

std::unique_ptr<core::Machine> Open(const std::string& stateDir, const std::optional<std::string>& profilePath) {
    // A bad profile is refused before anything is made on disk.
    struct stat st {};
    bool fresh = ::stat((stateDir + "/state.json").c_str(), &st) != 0;
    core::Profile initial = fresh && profilePath ? core::LoadProfileFile(*profilePath) : DefaultProfile();
    return core::Machine::Open(stateDir, initial, [](const std::string&) { return std::make_unique<Hardware>(); });
}

}  // namespace sim
