// The teaming service (the notify object) of the machine: a COM face over the service's rules,
// working on the network-configuration session it was initialised with.
#include <string>

#include "core/com_classes.h"
#include "core/machine.h"
#include "core/session.h"
#include "core/team_service.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "tvvtapi/notify_object.h"

namespace core {

namespace {

using win::HRESULT;
using namespace tvvt;

// Once initialised, the object has a reference to the INetCfg in netCfg_ and the session behind it
// in session_; the two are set together and cleared together. Reading methods go through Read and
// changing ones through Change, so the fault, initialisation and lock checks sit in one place and
// a new method should use one of the two.
class NotifyService final : public win::ComObject<NotifyObject> {
public:
    explicit NotifyService(Machine& machine) : machine_(machine) {}

    // Stores nothing until every check has passed, so a refused call leaves the object as it was
    // and the caller may try again. A second call without ZvUiUninitialize between them is
    // refused, even with the same netCfg.
    HRESULT ZvUiInitialize(win::INetCfg* netCfg, win::INetCfgComponent* component) override {
        if (HRESULT hr = win::InjectedHresult("NotifyObject::ZvUiInitialize"); win::FAILED(hr)) return hr;
        if (netCfg == nullptr || component == nullptr) return win::E_POINTER;
        if (netCfg_) return win::NETCFG_E_ALREADY_INITIALIZED;
        // This reference lasts only for the call; the one kept for later is taken on netCfg
        // further down.
        win::ComPtr<ISimSession> inner;
        if (netCfg->QueryInterface(IID_ISimSession, inner.PutVoid()) != win::S_OK) return win::E_INVALIDARG;
        Session* session = inner->GetSession();
        // A session belongs to one machine, and Received records on machine_, so a session of
        // another machine is refused.
        if (&session->machine != &machine_) return win::E_INVALIDARG;
        if (!session->initialized) return win::NETCFG_E_NOT_INITIALIZED;
        char16_t* id = nullptr;
        if (component->GetId(&id) != win::S_OK || id == nullptr) return win::E_INVALIDARG;
        // The length is tested as well as the text, because the comparison covers only nine units:
        // "ZV_TEAM_P" passes, while "zv_team_p2" has ten and fails. The answer is kept in a bool
        // so that the id can be freed before either return.
        bool ours = std::u16string_view(id).size() == 9 && win::WideCompareNoCase(id, u"zv_team_p", 9) == 0;
        win::CoTaskMemFree(id);
        if (!ours) return win::E_INVALIDARG;
        // The caller's pointer is only borrowed, and Attach takes over a reference without adding
        // one, so the object's own reference has to be added first.
        netCfg->AddRef();
        netCfg_ = win::ComPtr<win::INetCfg>::Attach(netCfg);
        session_ = session;
        return win::S_OK;
    }
    // A failing injected fault returns before anything is cleared, so the object stays initialised
    // and the call can be repeated.
    HRESULT ZvUiUninitialize() override {
        if (HRESULT hr = win::InjectedHresult("NotifyObject::ZvUiUninitialize"); win::FAILED(hr)) return hr;
        if (!netCfg_) return win::NETCFG_E_NOT_INITIALIZED;
        // Cleared before the reference is dropped, because the session pointer has no reference of
        // its own.
        session_ = nullptr;
        netCfg_.Reset();
        return win::S_OK;
    }

    HRESULT ZvUiGetAllAdapters(AdaptersList* list, std::uint32_t capacity) override {
        return Read("ZvUiGetAllAdapters", [&](const Profile& s) { return service::GetAllAdapters(s, list, capacity); });
    }
    HRESULT ZvUiGetAdaptersList(AdaptersList* list, std::uint32_t capacity) override {
        return Read("ZvUiGetAdaptersList",
                    [&](const Profile& s) { return service::GetFreeAdapters(s, list, capacity); });
    }
    HRESULT ZvUiGetTeamsList(TeamsList* list) override {
        return Read("ZvUiGetTeamsList", [&](const Profile& s) { return service::GetTeams(s, list); });
    }
    HRESULT ZvUiCreateTeam(TeamRecord* team) override {
        return Change("ZvUiCreateTeam", [&](Profile& s) { return service::CreateTeam(s, team); });
    }
    HRESULT ZvUiModifyTeam(TeamRecord* team) override {
        return Change("ZvUiModifyTeam", [&](Profile& s) { return service::ModifyTeam(s, team); });
    }
    HRESULT ZvUiDestroyTeam(TeamRecord* team) override {
        return Change("ZvUiDestroyTeam", [&](Profile& s) { return service::DestroyTeam(s, team); });
    }
    HRESULT ZvUiReloadAdaptersEnd(AdaptersList* members) override {
        return Change("ZvUiReloadAdaptersEnd", [&](Profile& s) {
            // The reloading state lives in the session, so Begin and End share it across calls.
            // The members are recorded only after the service has accepted them.
            HRESULT hr = service::ReloadEnd(s, session_->reloading, members);
            if (win::SUCCEEDED(hr)) Received("End", *members);
            return hr;
        });
    }
    HRESULT ZvUiReloadAdaptersBegin(AdaptersList* members) override {
        return Change("ZvUiReloadAdaptersBegin", [&](Profile& s) {
            HRESULT hr = service::ReloadBegin(s, session_->reloading, members);
            if (win::SUCCEEDED(hr)) Received("Begin", *members);
            return hr;
        });
    }
    HRESULT ZvUiAddAdapters(const GUID* teamId, AdaptersList* list) override {
        return Change("ZvUiAddAdapters", [&](Profile& s) { return service::AddAdapters(s, teamId, list); });
    }
    HRESULT ZvUiRemoveAdapters(const GUID* teamId, AdaptersList* list) override {
        return Change("ZvUiRemoveAdapters", [&](Profile& s) { return service::RemoveAdapters(s, teamId, list); });
    }
    HRESULT ZvUiAddVirtual(TeamRecord* team, VirtualsList* list) override {
        return Change("ZvUiAddVirtual", [&](Profile& s) { return service::AddVirtual(s, team, list); });
    }
    HRESULT ZvUiModifyVirtual(const GUID* teamId, VirtualsList* list) override {
        return Change("ZvUiModifyVirtual", [&](Profile& s) { return service::ModifyVirtual(s, teamId, list); });
    }
    HRESULT ZvUiRemoveVirtuals(const GUID* teamId, VirtualsList* list) override {
        return Change("ZvUiRemoveVirtuals", [&](Profile& s) { return service::RemoveVirtuals(s, teamId, list); });
    }
    HRESULT ZvUiGetPropertyTable(PropertyTable* table) override {
        return Read("ZvUiGetPropertyTable", [&](const Profile&) { return service::GetPropertyTable(table); });
    }
    HRESULT ZvUiSetTeamProperties(TeamRecord* team, PropertyValues* values) override {
        return Change("ZvUiSetTeamProperties", [&](Profile& s) { return service::SetTeamProperties(s, team, values); });
    }
    HRESULT ZvUiGetTeamProperties(TeamRecord* team, PropertyValues* values) override {
        return Read("ZvUiGetTeamProperties",
                    [&](const Profile& s) { return service::GetTeamProperties(s, team, values); });
    }
    HRESULT ZvUiGetAdapterProperties(AdapterRecord* adapter, PropertyValues* values) override {
        return Read("ZvUiGetAdapterProperties",
                    [&](const Profile& s) { return service::GetAdapterProperties(s, adapter, values); });
    }

private:
    // Keeps what a reload was given: the words of each listed member (at most 16 slots are read).
    void Received(const char* call, const AdaptersList& members) {
        std::vector<ReloadedMember> words;
        // Both limits apply: a count of 20 still reads only the 16 slots of the array, and a count
        // of 3 reads three.
        for (std::uint32_t i = 0; i < members.count && i < kMaxMembers; ++i) {
            const AdapterRecord& m = members.adapters[i];
            words.push_back({m.id, m.enabled, m.disabled, m.disabled2});
        }
        machine_.RecordReload(call, std::move(words));
    }

    // A failing injected fault stops the call; a succeeding one (NETCFG_S_REBOOT) is the answer of
    // a call that did its work.
    static HRESULT Answer(HRESULT fault, HRESULT done) {
        // With fault NETCFG_S_REBOOT, a done of S_OK comes back as NETCFG_S_REBOOT, but a done of
        // E_INVALIDARG stays E_INVALIDARG: a real failure outranks an injected success.
        return win::FAILED(done) || fault == win::S_OK ? done : fault;
    }

    // Sets fault on every path, and callers go on only when the result is S_OK. The fault is asked
    // for first, so an injected failure is answered even by an object that was not initialised.
    HRESULT Enter(const char* method, HRESULT& fault) {
        fault = win::InjectedHresult(std::string("NotifyObject::") + method);
        if (win::FAILED(fault)) return fault;
        // The session's own flag is tested again on each call, since the session can be
        // uninitialised while this object still points at it.
        if (session_ == nullptr || !session_->initialized) return win::NETCFG_E_NOT_INITIALIZED;
        return win::S_OK;
    }

    // Needs no write lock: the callback is handed the state as a const Profile.
    template <class F>
    HRESULT Read(const char* method, F&& read) {
        HRESULT fault;
        if (HRESULT hr = Enter(method, fault); hr != win::S_OK) return hr;
        return Answer(fault, read(session_->State()));
    }

    template <class F>
    HRESULT Change(const char* method, F&& change) {
        HRESULT fault;
        if (HRESULT hr = Enter(method, fault); hr != win::S_OK) return hr;
        // Comes after Enter, so an uninitialised object answers NETCFG_E_NO_WRITE_LOCK to nobody;
        // it has already answered NETCFG_E_NOT_INITIALIZED. Enter has also made sure that session_
        // is not null.
        if (!session_->Writable()) return win::NETCFG_E_NO_WRITE_LOCK;
        // The service's rules change nothing when they refuse (team_service.h): no copy is needed.
        HRESULT hr = change(session_->StateToChange());
        // Marks the session as having changes. A refused change leaves the flag alone, so it keeps
        // whatever earlier calls made of it.
        if (win::SUCCEEDED(hr)) session_->dirty = true;
        return Answer(fault, hr);
    }

    Machine& machine_;
    // Non-null exactly while the object is initialised.
    win::ComPtr<win::INetCfg> netCfg_;
    // Borrowed, not owned: to be used only while netCfg_ is held.
    struct Session* session_ = nullptr;
};

}  // namespace

// The new object keeps a reference to machine, not a copy, so the machine must outlive it.
HRESULT CreateNotifyService(Machine& machine, win::REFIID iid, void** object) {
    if (HRESULT hr = win::InjectedHresult("CoCreateInstance(CLSID_CZvNotify)")) return hr;
    return win::CreateComInstance<NotifyService>(iid, object, machine);
}

}  // namespace core
