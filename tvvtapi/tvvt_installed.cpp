#include "platform/com.h"
#include "platform/netcfg.h"
#include "tvvtapi/notify_object.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

// The component checks between COM start-up and shut-down; true when "zv_team_p" is found.
bool FindTeamingComponent() {
    win::ComPtr<NotifyObject> notify;
    HRESULT hr = win::CoCreateInstance(CLSID_CZvNotify, nullptr, win::CLSCTX_INPROC_SERVER, IID_IZvNotify,
                                       notify.PutVoid());
    if (hr != win::S_OK) {
        tvvt_debug_print(u"CoCreateInstance for CLSID_CZvNotify failed: hr = 0x%08x\n", hr);
        return false;
    }
    win::ComPtr<win::INetCfg> netCfg;
    hr = win::CoCreateInstance(win::CLSID_CNetCfg, nullptr, win::CLSCTX_SERVER, win::IID_INetCfg, netCfg.PutVoid());
    if (hr != win::S_OK) {
        tvvt_debug_print(u"CoCreateInstance for CLSID_CNetCfg failed: hr = 0x%08x\n", hr);
        return false;
    }
    tvvt_debug_print(u"Initializing ... \n");
    hr = netCfg->Initialize(nullptr);
    if (hr != win::S_OK) {
        tvvt_debug_print(u"Initialize of CLSID_CNetCfg failed: hr = 0x%08x\n", hr);
        return false;
    }
    win::ComPtr<win::INetCfgComponent> component;
    hr = netCfg->FindComponent(u"zv_team_p", component.Put());
    if (hr != win::S_OK) {
        tvvt_debug_print(u"FindComponent for CLSID_CNetCfg failed: hr = 0x%08x\n", hr);
        netCfg->Uninitialize();
        return false;
    }
    component.Reset();
    netCfg->Uninitialize();
    return true;
}

}  // namespace

ResultCode tvvt_is_teaming_installed() {
    if (win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED) == win::RPC_E_CHANGED_MODE) {
        win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
    }
    ResultCode result = FindTeamingComponent() ? TVVT_SUCCESS : TVVT_E_NOT_INSTALLED;
    win::CoUninitialize();
    tvvt_debug_print(u"tvvt_is_teaming_installed: 0x%0x\n", result);
    return result;
}

}  // namespace tvvt
