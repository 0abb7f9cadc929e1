// Which machine a program runs on, chosen in one place for the host, zvteam and zvsim:
// --machine sim|kernel, else $ZV_MACHINE, else the simulated machine.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/machine.h"

namespace machines {

enum class Kind { Sim, Kernel };

// A machine name that is neither "sim" nor "kernel".
class UnknownMachine : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Throws UnknownMachine.
Kind ChooseKind(const std::optional<std::string>& given);
const char* KindName(Kind kind);

struct Choice {
    std::optional<std::string> machine;  // --machine
    std::optional<std::string> state;    // --state
    std::optional<std::string> profile;  // --profile, for a new simulated machine
    bool existing = false;               // only a machine that is there: no state directory is made
};

// The state directory: --state, else $ZV_STATE_DIR, else the machine's default.
std::string ChooseStateDir(Kind kind, const std::optional<std::string>& given);

// Opens the chosen machine (not yet installed). Throws std::exception with a message for the user.
std::unique_ptr<core::Machine> OpenMachine(const Choice& choice);

}  // namespace machines
