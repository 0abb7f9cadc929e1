// An adapter's connection state, from its network connection: the tree's images, the dialogs'
// "enabled" test and the command line's "connection" all come from here.
#pragma once

#include <utility>
#include <vector>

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
// Whether a connection state counts as enabled: connected, or only its cable out.
inline bool IsEnabledState(int state) {
    return state == kAdapterConnected || state == kAdapterMediaDisconnected;
}
inline bool IsAdapterEnabled(win::HMODULE netshell, const win::GUID& adapterId) {
    return IsEnabledState(GetAdapterConnectionState(netshell, adapterId));
}

// Every connection's state from one walk of the connections, for a caller that asks about many
// adapters at once (the tree's refresh); Of answers as GetAdapterConnectionState would have.
class ConnectionStates {
public:
    static ConnectionStates Read(win::HMODULE netshell);
    int Of(const win::GUID& adapterId) const;

private:
    std::vector<std::pair<win::GUID, int>> states_;  // by id; the first connection of an id counts
};

}  // namespace views
