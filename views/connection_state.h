// An adapter's connection state, from its network connection: the tree's images, the dialogs'
// "enabled" test and the command line's "connection" all come from here.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"

namespace views {

enum AdapterConnectionState : int {
    kAdapterConnected = 0,
    kAdapterMediaDisconnected = 1,
    kAdapterNotUsable = 2,
    kAdapterNotPresent = 3,
    kAdapterNotBound = 5,  // the tree's own: a member the driver did not bind
};

// Asks the connection manager afresh; `netshell` is the loaded network-connections module, whose
// NcFreeNetconProperties frees what the connections return. Without it every adapter is not usable.
// The calling thread must have initialised COM.
int GetAdapterConnectionState(win::HMODULE netshell, const win::GUID& adapterId);

}  // namespace views
