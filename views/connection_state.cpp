#include "views/connection_state.h"

#include "platform/com.h"
#include "platform/module.h"
#include "platform/netcon.h"

namespace views {

namespace {

int StateOf(win::NETCON_STATUS status) {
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

// Takes the connections `batch` at a time and hands each one's id and state to `visit` until it
// answers true (found) or they run out. Nothing is visited without the module's free routine.
template <class Visit>
void WalkConnections(win::HMODULE netshell, win::ULONG batch, Visit&& visit) {
    auto freeProperties = reinterpret_cast<win::PFN_NcFreeNetconProperties>(
        win::GetProcAddress(netshell, "NcFreeNetconProperties"));
    if (freeProperties == nullptr) return;
    win::ComPtr<win::INetConnectionManager> manager;
    if (win::FAILED(win::CoCreateInstance(win::CLSID_ConnectionManager, nullptr, win::CLSCTX_ALL,
                                          win::IID_INetConnectionManager, manager.PutVoid())))
        return;
    win::ComPtr<win::IEnumNetConnection> connections;
    if (win::FAILED(manager->EnumConnections(win::NCME_DEFAULT, connections.Put()))) return;
    bool found = false, more = true;
    std::vector<win::INetConnection*> taken(batch, nullptr);
    while (!found && more) {
        win::ULONG fetched = 0;
        win::HRESULT hr = connections->Next(batch, taken.data(), &fetched);
        more = hr == win::S_OK;
        if (win::FAILED(hr)) fetched = 0;
        for (win::ULONG i = 0; i < fetched && i < batch; ++i) {
            win::NETCON_PROPERTIES* properties = nullptr;
            if (!found && win::SUCCEEDED(taken[i]->GetProperties(&properties)) && properties != nullptr) {
                found = visit(properties->guidId, StateOf(properties->Status));
                freeProperties(properties);
            }
            taken[i]->Release();
            taken[i] = nullptr;
        }
    }
}

}  // namespace

int GetAdapterConnectionState(win::HMODULE netshell, const win::GUID& adapterId) {
    int state = kAdapterNotUsable;
    WalkConnections(netshell, 1, [&](const win::GUID& id, int connectionState) {
        if (!(id == adapterId)) return false;
        state = connectionState;
        return true;
    });
    return state;
}

ConnectionStates::ConnectionStates(win::HMODULE netshell) {
    // Many at a time: one enumerator call per batch rather than per connection.
    WalkConnections(netshell, 32, [&](const win::GUID& id, int state) {
        states_.emplace_back(id, state);
        return false;
    });
}

int ConnectionStates::Of(const win::GUID& adapterId) const {
    for (const auto& [id, state] : states_)
        if (id == adapterId) return state;
    return kAdapterNotUsable;
}

}  // namespace views
