/*
 * Settles which machine a program works on and where its state lives, then opens it. OpenMachine
 * picks the kind first, because the default state directory depends on it. An explicit choice wins
 * over the environment, and for the kind the settings file comes next.
 */
#include "machines/machines.h"

#include <sys/stat.h>

#include <cstdlib>

#include "kernel/machine.h"
#include "machines/default_machine.h"
#include "sim/machine.h"

namespace machines {

Kind ChooseKind(const std::optional<std::string>& given) {
    std::string name;
    if (given) {
        // A given name is taken even when empty and then refused below, whereas an empty
        // ZV_MACHINE counts as unset.
        name = *given;
    } else if (const char* env = std::getenv("ZV_MACHINE"); env && *env) {
        name = env;
    } else if (auto configured = ConfiguredMachine(MachineSettingsPath())) {
        name = *configured;
    } else {
        return Kind::Sim;
    }
    if (name == "sim") return Kind::Sim;
    if (name == "kernel") return Kind::Kernel;
    throw UnknownMachine("no machine is called \"" + name + "\" (sim or kernel)");
}

const char* KindName(Kind kind) {
    return kind == Kind::Kernel ? "kernel" : "sim";
}

std::string ChooseStateDir(Kind kind, const std::optional<std::string>& given) {
    if (given) return *given;
    if (const char* env = std::getenv("ZV_STATE_DIR"); env && *env) return env;
    return kind == Kind::Kernel ? kernel::DefaultStateDir() : core::Machine::DefaultStateDir();
}

std::unique_ptr<core::Machine> OpenMachine(const Choice& choice) {
    Kind kind = ChooseKind(choice.machine);
    std::string dir = ChooseStateDir(kind, choice.state);
    // Checked before either Open call, so a caller that wants an existing machine gets an error
    // first. lstat does not follow a symbolic link, so the link itself counts as present.
    if (struct stat st{}; choice.existing && ::lstat((dir + "/state.json").c_str(), &st) != 0)
        throw std::runtime_error("the state directory " + dir + " holds no machine (it was moved or removed)");
    if (kind == Kind::Sim) return sim::Open(dir, choice.profile);
    if (choice.profile)
        throw std::invalid_argument("a profile describes a simulated machine; the kernel machine has none");
    return kernel::Open(dir);
}

}  // namespace machines
