#include "views/connection_state.h"

#include "platform/com.h"
#include "platform/module.h"
#include "platform/netcon.h"

namespace views {

int GetAdapterConnectionState(win::HMODULE netshell, const win::GUID& adapterId) {
    int state = kAdapterNotUsable;
    auto freeProperties = reinterpret_cast<win::PFN_NcFreeNetconProperties>(
        win::GetProcAddress(netshell, "NcFreeNetconProperties"));
    if (freeProperties == nullptr) return state;
    win::ComPtr<win::INetConnectionManager> manager;
    if (win::FAILED(win::CoCreateInstance(win::CLSID_ConnectionManager, nullptr, win::CLSCTX_ALL,
                                          win::IID_INetConnectionManager, manager.PutVoid())))
        return state;
    win::ComPtr<win::IEnumNetConnection> connections;
    if (win::FAILED(manager->EnumConnections(win::NCME_DEFAULT, connections.Put()))) return state;
    bool found = false;
    win::INetConnection* connection = nullptr;
    win::ULONG fetched = 0;
    while (!found && connections->Next(1, &connection, &fetched) == win::S_OK) {
        win::NETCON_PROPERTIES* properties = nullptr;
        if (win::SUCCEEDED(connection->GetProperties(&properties)) && properties != nullptr) {
            if (properties->guidId == adapterId) {
                found = true;
                switch (properties->Status) {
                    case win::NCS_CONNECTED:
                        state = kAdapterConnected;
                        break;
                    case win::NCS_MEDIA_DISCONNECTED:
                        state = kAdapterMediaDisconnected;
                        break;
                    case win::NCS_HARDWARE_NOT_PRESENT:
                        state = kAdapterNotPresent;
                        break;
                    default:
                        state = kAdapterNotUsable;
                        break;
                }
            }
            freeProperties(properties);
        }
        connection->Release();
        connection = nullptr;
    }
    return state;
}

}  // namespace views
