// The connection manager of "netshell.dll": one LAN connection per adapter that has one.
#include <vector>

#include "platform/netcon.h"
#include "sim/com_classes.h"
#include "sim/machine.h"

namespace sim {

namespace {

win::NETCON_STATUS StatusOf(const AdapterProfile& a) {
    if (!a.present) return win::NCS_HARDWARE_NOT_PRESENT;
    if (!a.enabled) return win::NCS_HARDWARE_DISABLED;
    if (a.cable == Cable::Unplugged) return win::NCS_MEDIA_DISCONNECTED;
    return win::NCS_CONNECTED;
}

class Connection final : public win::ComObject<win::INetConnection> {
public:
    explicit Connection(AdapterProfile adapter) : adapter_(std::move(adapter)) {}
    win::HRESULT GetProperties(win::NETCON_PROPERTIES** properties) override {
        if (!properties) return win::E_POINTER;
        *properties = win::NcAllocNetconProperties(adapter_.id, u"Local Area Connection", adapter_.name, StatusOf(adapter_));
        return win::S_OK;
    }

private:
    AdapterProfile adapter_;
};

class ConnectionEnumerator final : public win::ComObject<win::IEnumNetConnection> {
public:
    explicit ConnectionEnumerator(std::vector<AdapterProfile> adapters) : adapters_(std::move(adapters)) {}
    win::HRESULT Next(win::ULONG count, win::INetConnection** connections, win::ULONG* fetched) override {
        if (!connections) return win::E_POINTER;
        win::ULONG n = 0;
        while (n < count && next_ < adapters_.size()) connections[n++] = new Connection(adapters_[next_++]);
        if (fetched) *fetched = n;
        return n == count ? win::S_OK : win::S_FALSE;
    }
    win::HRESULT Reset() override {
        next_ = 0;
        return win::S_OK;
    }

private:
    std::vector<AdapterProfile> adapters_;
    std::size_t next_ = 0;
};

class ConnectionManager final : public win::ComObject<win::INetConnectionManager> {
public:
    explicit ConnectionManager(Machine& machine) : machine_(machine) {}
    win::HRESULT EnumConnections(win::NETCONMGR_ENUM_FLAGS, win::IEnumNetConnection** enumerator) override {
        if (!enumerator) return win::E_POINTER;
        *enumerator = nullptr;
        if (win::DWORD fault = machine_.InjectedFault("INetConnectionManager::EnumConnections"))
            return static_cast<win::HRESULT>(fault);
        std::vector<AdapterProfile> withConnection;
        for (auto& a : machine_.Snapshot().adapters)
            if (a.hasConnection) withConnection.push_back(a);
        *enumerator = new ConnectionEnumerator(std::move(withConnection));
        return win::S_OK;
    }

private:
    Machine& machine_;
};

}  // namespace

win::HRESULT CreateConnectionManager(Machine& machine, win::REFIID iid, void** object) {
    if (win::DWORD fault = machine.InjectedFault("CoCreateInstance(CLSID_ConnectionManager)"))
        return static_cast<win::HRESULT>(fault);
    auto* manager = new ConnectionManager(machine);
    win::HRESULT hr = manager->QueryInterface(iid, object);
    manager->Release();
    return hr;
}

}  // namespace sim
