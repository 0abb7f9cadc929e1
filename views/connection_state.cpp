/*
 * Finds the state of network adapters by walking the system's network connections and matching
 * their ids. One routine looks up a single adapter and stops at the match; ConnectionStates reads
 * the connections once and then answers many lookups from a sorted list. An adapter without a
 * known connection is reported as not usable. COM must be initialised on the calling thread for
 * the walk to work.
 */
#include "views/connection_state.h"

#include <algorithm>

#include "platform/com.h"
#include "platform/module.h"
#include "platform/netcon.h"

namespace views {

namespace {

int StateOf(win::DWORD status) {
    switch (status) {
        case win::NCS_CONNECTED:
            return kAdapterConnected;
        case win::NCS_MEDIA_DISCONNECTED:
            return kAdapterMediaDisconnected;
        case win::NCS_HARDWARE_NOT_PRESENT:
            return kAdapterNotPresent;
        default:
            return kAdapterNotUsable;
    }
}

// Calls `visit(id, state)` for each connection until it returns true, taking the connections
// `batch` at a time; false when the connections could not be asked at all.
template <class Visit>
bool WalkConnections(win::HMODULE netshell, win::ULONG batch, Visit visit) {
    auto freeProperties =
        reinterpret_cast<win::PFN_NcFreeNetconProperties>(win::GetProcAddress(netshell, "NcFreeNetconProperties"));
    // Looked up before anything else, because the properties read below could not be released
    // without it.
    if (freeProperties == nullptr) return false;
    win::ComPtr<win::INetConnectionManager> manager;
    if (win::FAILED(win::CoCreateInstance(win::CLSID_ConnectionManager, nullptr, win::CLSCTX_ALL,
                                          win::IID_INetConnectionManager, manager.PutVoid())))
        return false;
    win::ComPtr<win::IEnumNetConnection> connections;
    if (win::FAILED(manager->EnumConnections(win::NCME_DEFAULT, connections.Put()))) return false;
    bool done = false, more = true;
    std::vector<win::INetConnection*> taken(batch, nullptr);
    while (!done && more) {
        win::ULONG fetched = 0;
        win::HRESULT hr = connections->Next(batch, taken.data(), &fetched);
        // The last batch may be partly filled and come with S_FALSE. With 40 connections and a
        // batch of 32, the second call gives 8 that still have to be visited.
        more = hr == win::S_OK;
        if (win::FAILED(hr)) fetched = 0;
        for (win::ULONG i = 0; i < fetched && i < batch; ++i) {
            win::NETCON_PROPERTIES* properties = nullptr;
            // Once the visitor is done the rest of the batch is not queried, but each connection
            // taken still has to be released below.
            if (!done && win::SUCCEEDED(taken[i]->GetProperties(&properties)) && properties != nullptr) {
                done = visit(properties->guidId, StateOf(properties->Status));
                freeProperties(properties);
            }
            taken[i]->Release();
            taken[i] = nullptr;
        }
    }
    return true;
}

}  // namespace

// The outcome of the walk is not needed, as the starting value covers both a failed walk and an id
// that was not found. A batch of one avoids taking connections past the match.
int GetAdapterConnectionState(win::HMODULE netshell, const win::GUID& adapterId) {
    int state = kAdapterNotUsable;
    WalkConnections(netshell, 1, [&](const win::GUID& id, int found) {
        if (id != adapterId) return false;
        state = found;
        return true;
    });
    return state;
}

ConnectionStates ConnectionStates::Read(win::HMODULE netshell) {
    ConnectionStates states;
    // Many at a time: one call of the enumerator per batch rather than per connection.
    WalkConnections(netshell, 32, [&](const win::GUID& id, int state) {
        states.states_.emplace_back(id, state);
        return false;
    });
    // Indexed by id once; of connections sharing an id the first walked counts.
    std::stable_sort(states.states_.begin(), states.states_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Keeps the first of equal neighbours, which is the first walked only because the sort before
    // it is stable.
    states.states_.erase(std::unique(states.states_.begin(), states.states_.end(),
                                     [](const auto& a, const auto& b) { return a.first == b.first; }),
                         states.states_.end());
    return states;
}

// The binary search depends on the order set up by Read. It stops at the first id not below the
// one sought, which may be a larger one, hence the equality test. After a failed read the list is
// empty and the answer is not usable.
int ConnectionStates::Of(const win::GUID& adapterId) const {
    auto it = std::lower_bound(states_.begin(), states_.end(), adapterId,
                               [](const auto& entry, const win::GUID& id) { return entry.first < id; });
    return it != states_.end() && it->first == adapterId ? it->second : kAdapterNotUsable;
}

}  // namespace views
