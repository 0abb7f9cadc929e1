// The page busy flag `dwIsBusy` held for a scope: refreshes, menus, Team Data fills and commands
// take it so that they never interleave when a message box pumps events. Each is one command on
// the machine (win::MachineCommand): other programs' changes are taken in as it begins.
//
// A refresh requested while the flag was set is remembered by the page; releasing the flag runs it
// once (ReleaseBusy). Code that sets and clears dwIsBusy itself must clear it with ReleaseBusy().
// The layers below the page get the same flag as a toolkit::BusyFlag (PageBusyFlag).
#pragma once

#include "toolkit/busy.h"

// The flag of g_TheApp, as the trees and the commands take it.
toolkit::BusyFlag& PageBusyFlag();

class BusyScope : public toolkit::BusyHold {
public:
    // Takes the flag when it is clear; Acquired() says whether it did.
    BusyScope() : toolkit::BusyHold(PageBusyFlag()) {}
};

// Clears dwIsBusy and runs what waits for it (the active page's deferred refresh).
void ReleaseBusy();
// What releasing the flag runs besides; the page sets it.
void SetBusyReleasedHook(void (*hook)());
