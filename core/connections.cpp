// The connection manager of "netshell.dll": one LAN connection per adapter that has one, whose
// state follows the adapter's presence, enabled state and cable at the time it is asked, and one
// per virtual adapter of a team, whose state follows the team's link.
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/com_classes.h"
#include "core/machine.h"
#include "core/team_view.h"
#include "platform/machine.h"
#include "platform/netcon.h"
#include "platform/text.h"

namespace core {

namespace {

using win::HRESULT;

win::NETCON_STATUS StatusOf(const AdapterProfile& a) {
    if (a.connectionStatus) return static_cast<win::NETCON_STATUS>(*a.connectionStatus);
    if (!a.present) return win::NCS_HARDWARE_NOT_PRESENT;
    if (!a.enabled) return win::NCS_HARDWARE_DISABLED;
    if (a.cable == Cable::Unplugged) return win::NCS_MEDIA_DISCONNECTED;
    return win::NCS_CONNECTED;
}

// A virtual miniport is there while its team has a bound member, connected while the team has link.
win::NETCON_STATUS StatusOf(const Profile& state, const TeamProfile& team) {
    bool bound = false;
    for (auto& id : team.members)
        for (auto& a : state.adapters)
            if (a.id == id && driver::Bound(a)) bound = true;
    if (!bound) return win::NCS_HARDWARE_NOT_PRESENT;
    return driver::ViewTeam(state, team).link ? win::NCS_CONNECTED : win::NCS_MEDIA_DISCONNECTED;
}

struct ConnectionEntry {
    win::GUID id;
    std::u16string name;
    // A virtual adapter's status, read when the connections are listed.
    std::optional<win::NETCON_STATUS> virtualStatus;
    std::u16string deviceName;
};

class Connection final : public win::ComObject<win::INetConnection> {
public:
    Connection(Machine& machine, std::shared_ptr<const std::vector<ConnectionEntry>> entries, std::size_t index)
        : machine_(machine), entries_(std::move(entries)), entry_((*entries_)[index]) {}
    HRESULT GetProperties(win::NETCON_PROPERTIES** properties) override {
        if (!properties) return win::E_POINTER;
        *properties = nullptr;
        if (HRESULT hr = win::InjectedHresult("INetConnection::GetProperties")) return hr;
        if (entry_.virtualStatus) {
            *properties =
                win::NcAllocNetconProperties(entry_.id, entry_.name, entry_.deviceName, *entry_.virtualStatus);
            return win::S_OK;
        }
        auto adapter = machine_.FindAdapter(entry_.id);
        // The adapter is gone from the machine: so is its connection.
        if (!adapter || !adapter->hasConnection) return win::HRESULT_FROM_WIN32(win::ERROR_NO_SUCH_DEVINST & 0xFFFF);
        *properties = win::NcAllocNetconProperties(entry_.id, entry_.name, adapter->name, StatusOf(*adapter));
        return win::S_OK;
    }

private:
    Machine& machine_;
    std::shared_ptr<const std::vector<ConnectionEntry>> entries_;
    const ConnectionEntry& entry_;
};

class ConnectionEnumerator final : public win::ComObject<win::IEnumNetConnection> {
public:
    ConnectionEnumerator(Machine& machine, std::shared_ptr<const std::vector<ConnectionEntry>> connections)
        : machine_(machine), connections_(std::move(connections)) {}
    HRESULT Next(win::ULONG count, win::INetConnection** connections, win::ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!connections) return win::E_POINTER;
        if (HRESULT hr = win::InjectedHresult("IEnumNetConnection::Next")) return hr;
        if (count > 1 && fetched == nullptr) return win::E_POINTER;
        win::ULONG n = 0;
        while (n < count && next_ < connections_->size()) {
            connections[n++] = new Connection(machine_, connections_, next_++);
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
    std::shared_ptr<const std::vector<ConnectionEntry>> connections_;
    std::size_t next_ = 0;
};

// The connections of one state of the machine. A state is never changed once shared, so the list
// made from it holds as long as it is the machine's; a refresh that finds nothing changed asks
// for the same list again and again.
std::shared_ptr<const std::vector<ConnectionEntry>> ListConnections(const Profile& state) {
    auto connections = std::make_shared<std::vector<ConnectionEntry>>();
    int number = 0;
    auto numbered = [&number] {
        ++number;
        std::u16string name = u"Local Area Connection";
        if (number > 1) {
            name += u' ';
            name += win::Utf8ToUtf16(std::to_string(number));
        }
        return name;
    };
    for (auto& a : state.adapters) {
        if (!a.hasConnection) continue;
        std::u16string name = numbered();
        if (!a.connectionName.empty()) name = a.connectionName;
        connections->push_back({a.id, std::move(name), std::nullopt, {}});
    }
    for (auto& t : state.teams) {
        // One team's link for all of its virtual adapters.
        win::NETCON_STATUS teamStatus = StatusOf(state, t);
        for (auto& v : t.virtuals)
            connections->push_back({v.id, numbered(), v.enabled ? teamStatus : win::NCS_HARDWARE_DISABLED, v.name});
    }
    return connections;
}

std::shared_ptr<const std::vector<ConnectionEntry>> ConnectionsOf(std::shared_ptr<const Profile> state) {
    // The last state listed is held with its list, so that its address names no other state.
    static std::mutex lock;
    static std::shared_ptr<const Profile> listedState;
    static std::shared_ptr<const std::vector<ConnectionEntry>> listed;
    std::lock_guard<std::mutex> hold(lock);
    if (state != listedState) {
        listed = ListConnections(*state);
        listedState = std::move(state);
    }
    return listed;
}

class ConnectionManager final : public win::ComObject<win::INetConnectionManager> {
public:
    explicit ConnectionManager(Machine& machine) : machine_(machine) {}
    HRESULT EnumConnections(win::NETCONMGR_ENUM_FLAGS, win::IEnumNetConnection** enumerator) override {
        if (!enumerator) return win::E_POINTER;
        *enumerator = nullptr;
        if (HRESULT hr = win::InjectedHresult("INetConnectionManager::EnumConnections")) return hr;
        *enumerator = new ConnectionEnumerator(machine_, ConnectionsOf(machine_.SharedSnapshot()));
        return win::S_OK;
    }

private:
    Machine& machine_;
};

}  // namespace

HRESULT CreateConnectionManager(Machine& machine, win::REFIID iid, void** object) {
    if (HRESULT hr = win::InjectedHresult("CoCreateInstance(CLSID_ConnectionManager)")) return hr;
    return win::CreateComInstance<ConnectionManager>(iid, object, machine);
}

}  // namespace core
