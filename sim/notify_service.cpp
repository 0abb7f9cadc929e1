// The teaming service (the notify object) of the machine.
#include "sim/com_classes.h"
#include "sim/machine.h"
#include "tvvtapi/notify_object.h"

namespace sim {

namespace {

using win::HRESULT;
using namespace tvvt;

class NotifyService final : public win::ComObject<NotifyObject> {
public:
    explicit NotifyService(Machine& machine) : machine_(machine) {}

    HRESULT ZvUiInitialize(win::INetCfg*, win::INetCfgComponent*) override { return win::S_OK; }
    HRESULT ZvUiUninitialize() override { return win::S_OK; }
    HRESULT ZvUiGetAllAdapters(AdaptersList*, std::uint32_t) override { return win::E_NOTIMPL; }
    HRESULT ZvUiGetAdaptersList(AdaptersList*, std::uint32_t) override { return win::E_NOTIMPL; }
    HRESULT ZvUiGetTeamsList(TeamsList*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiCreateTeam(TeamRecord*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiModifyTeam(TeamRecord*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiDestroyTeam(TeamRecord*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiReloadAdaptersEnd(TeamRecord*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiReloadAdaptersBegin(TeamRecord*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiAddAdapters(const GUID*, AdaptersList*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiRemoveAdapters(const GUID*, AdaptersList*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiAddVirtual(TeamRecord*, VirtualsList*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiModifyVirtual(const GUID*, VirtualsList*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiRemoveVirtuals(const GUID*, VirtualsList*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiGetPropertyTable(PropertyTable*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiSetTeamProperties(TeamRecord*, PropertyValues*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiGetTeamProperties(TeamRecord*, PropertyValues*) override { return win::E_NOTIMPL; }
    HRESULT ZvUiGetAdapterProperties(AdapterRecord*, PropertyValues*) override { return win::E_NOTIMPL; }

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace

HRESULT CreateNotifyService(Machine& machine, win::REFIID iid, void** object) {
    if (win::DWORD fault = machine.InjectedFault("CoCreateInstance(CLSID_CZvNotify)")) return static_cast<HRESULT>(fault);
    auto* service = new NotifyService(machine);
    HRESULT hr = service->QueryInterface(iid, object);
    service->Release();
    return hr;
}

}  // namespace sim
