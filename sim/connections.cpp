// The connection manager of "netshell.dll": one LAN connection per adapter that has one, whose
// state follows the adapter's presence, enabled state and cable at the time it is asked.
#include <vector>

#include "platform/machine.h"
#include "platform/netcon.h"
#include "platform/text.h"
#include "sim/com_classes.h"
#include "sim/machine.h"

namespace sim {

namespace {

using win::HRESULT;

// The first match decides, so the order is the precedence: an explicitly set status beats
// everything, even a missing adapter, and a disabled adapter with its cable unplugged reports
// NCS_HARDWARE_DISABLED, not NCS_MEDIA_DISCONNECTED.
win::NETCON_STATUS StatusOf(const AdapterProfile& a) {
    if (a.connectionStatus) return static_cast<win::NETCON_STATUS>(*a.connectionStatus);
    if (!a.present) return win::NCS_HARDWARE_NOT_PRESENT;
    if (!a.enabled) return win::NCS_HARDWARE_DISABLED;
    if (a.cable == Cable::Unplugged) return win::NCS_MEDIA_DISCONNECTED;
    return win::NCS_CONNECTED;
}

// Keeps the adapter's id rather than the adapter, and looks it up on each GetProperties call, so
// status and device name are current while the connection name stays as enumerated. The machine is
// held by reference and must outlive the object.
class Connection final : public win::ComObject<win::INetConnection> {
public:
    Connection(Machine& machine, win::GUID id, std::u16string name)
        : machine_(machine), id_(id), name_(std::move(name)) {}
    HRESULT GetProperties(win::NETCON_PROPERTIES** properties) override {
        if (!properties) return win::E_POINTER;
        *properties = nullptr;
        // Any nonzero injected result is returned as it is; zero lets the call go on.
        if (HRESULT hr = win::InjectedHresult("INetConnection::GetProperties")) return hr;
        auto adapter = machine_.FindAdapter(id_);
        // The adapter is gone from the machine: so is its connection.
        if (!adapter || !adapter->hasConnection) return win::HRESULT_FROM_WIN32(win::ERROR_NO_SUCH_DEVINST & 0xFFFF);
        *properties = win::NcAllocNetconProperties(id_, name_, adapter->name, StatusOf(*adapter));
        return win::S_OK;
    }

private:
    Machine& machine_;
    win::GUID id_;
    std::u16string name_;
};

class ConnectionEnumerator final : public win::ComObject<win::IEnumNetConnection> {
public:
    ConnectionEnumerator(Machine& machine, std::vector<std::pair<win::GUID, std::u16string>> connections)
        : machine_(machine), connections_(std::move(connections)) {}
    // With three connections and a count of 2, the calls give 2 with S_OK, then 1 with S_FALSE,
    // then 0 with S_FALSE. Slots past the fetched number are not written.
    HRESULT Next(win::ULONG count, win::INetConnection** connections, win::ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!connections) return win::E_POINTER;
        if (HRESULT hr = win::InjectedHresult("IEnumNetConnection::Next")) return hr;
        // Without `fetched` a caller asking for several could not tell how many slots were filled.
        if (count > 1 && fetched == nullptr) return win::E_POINTER;
        win::ULONG n = 0;
        while (n < count && next_ < connections_.size()) {
            auto& [id, name] = connections_[next_++];
            connections[n++] = new Connection(machine_, id, name);
        }
        if (fetched) *fetched = n;
        return n == count ? win::S_OK : win::S_FALSE;
    }
    HRESULT Reset() override {
        next_ = 0;
        return win::S_OK;
    }

private:
    Machine& machine_;
    std::vector<std::pair<win::GUID, std::u16string>> connections_;
    std::size_t next_ = 0;
};

class ConnectionManager final : public win::ComObject<win::INetConnectionManager> {
public:
    explicit ConnectionManager(Machine& machine) : machine_(machine) {}
    HRESULT EnumConnections(win::NETCONMGR_ENUM_FLAGS, win::IEnumNetConnection** enumerator) override {
        if (!enumerator) return win::E_POINTER;
        *enumerator = nullptr;
        if (HRESULT hr = win::InjectedHresult("INetConnectionManager::EnumConnections")) return hr;
        // The set of connections is fixed here; adapters added later need a new enumeration.
        // Absent or disabled adapters are listed too, as only hasConnection counts.
        std::vector<std::pair<win::GUID, std::u16string>> connections;
        int number = 0;
        for (auto& a : machine_.Snapshot().adapters) {
            if (!a.hasConnection) continue;
            // Named connections use up a number as well: unnamed, "Office", unnamed gives "Local
            // Area Connection", "Office", "Local Area Connection 3".
            ++number;
            std::u16string name = a.connectionName;
            if (name.empty()) {
                name = u"Local Area Connection";
                if (number > 1) name += u" " + win::Utf8ToUtf16(std::to_string(number));
            }
            connections.emplace_back(a.id, std::move(name));
        }
        *enumerator = new ConnectionEnumerator(machine_, std::move(connections));
        return win::S_OK;
    }

private:
    Machine& machine_;
};

}  // namespace

// The injected failure is checked first, so no manager is created when it applies.
HRESULT CreateConnectionManager(Machine& machine, win::REFIID iid, void** object) {
    if (HRESULT hr = win::InjectedHresult("CoCreateInstance(CLSID_ConnectionManager)")) return hr;
    return win::CreateComInstance<ConnectionManager>(iid, object, machine);
}

}  // namespace sim
