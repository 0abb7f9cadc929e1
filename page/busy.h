// The page busy flag `dwIsBusy` held for a scope: refreshes, menus, Team Data fills and commands
// take it so that they never interleave when a message box pumps events. Each is one command on
// the machine (win::MachineCommand): other programs' changes are taken in as it begins.
//
// A refresh requested while the flag was set is remembered by the page; releasing the flag runs it
// once (ReleaseBusy). Code that sets and clears dwIsBusy itself must clear it with ReleaseBusy().
#pragma once

#include <optional>

#include "platform/machine.h"

class BusyScope {
public:
    // Takes the flag when it is clear; Acquired() says whether it did.
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    bool Acquired() const { return acquired_; }

private:
    bool acquired_;
    // What runs under the flag is one command on the machine.
    std::optional<win::MachineCommand> command_;
};

// Clears dwIsBusy and lets the active page run a refresh that was requested meanwhile.
void ReleaseBusy();
