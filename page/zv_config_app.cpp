#include "page/zv_config_app.h"

#include <cstring>

#include "platform/com.h"
#include "platform/heap.h"
#include "platform/htmlhelp.h"
#include "platform/module.h"
#include "platform/netcon.h"
#include "platform/sysinfo.h"

// Constructed before anything else of the module, so that the module's start-up finds it.
CWinApp_ZvConfigApp g_TheApp __attribute__((init_priority(1000)));

CWinApp_ZvConfigApp::CWinApp_ZvConfigApp() : toolkit::CWinApp(nullptr) {
    pTeamProperties = nullptr;
    // A missing library is not reported: every adapter then counts as not usable.
    hNetshell = win::LoadLibraryW(u"netshell.dll");
    nInstanceCount = 0;
}

CWinApp_ZvConfigApp::~CWinApp_ZvConfigApp() { FreeLists(); }

bool CWinApp_ZvConfigApp::InitInstance() {
    toolkit::AfxInitRichEdit2();
    toolkit::InitCommonControlsEx(0xFF);
    toolkit::CWinApp::InitInstance();
    SetRegistryKey(u"Local AppWizard-Generated Applications");
    EnableHtmlHelp();
    dwIsBusy = 0;
    dwReserved = 0;
    pGlobalTeamsList = static_cast<tvvt::TeamsList*>(win::HeapAlloc(win::GetProcessHeap(), 0, sizeof(tvvt::TeamsList)));
    pGlobalAdaptersList =
        static_cast<tvvt::AdaptersList*>(win::HeapAlloc(win::GetProcessHeap(), 0, sizeof(tvvt::AdaptersList)));
    if (pGlobalTeamsList == nullptr || pGlobalAdaptersList == nullptr) {
        FreeLists();
        return false;
    }
    std::memset(pGlobalTeamsList, 0, sizeof(tvvt::TeamsList));
    // The count and the first 16 records.
    std::memset(pGlobalAdaptersList, 0, tvvt::kShortAdaptersListBytes);
    return true;
}

int CWinApp_ZvConfigApp::ExitInstance() {
    FreeLists();
    if (hNetshell != nullptr) {
        win::FreeLibrary(hNetshell);
        hNetshell = nullptr;
    }
    return toolkit::CWinApp::ExitInstance();
}

void CWinApp_ZvConfigApp::FreeLists() {
    if (pGlobalTeamsList) win::HeapFree(win::GetProcessHeap(), 0, pGlobalTeamsList);
    if (pGlobalAdaptersList) win::HeapFree(win::GetProcessHeap(), 0, pGlobalAdaptersList);
    pGlobalTeamsList = nullptr;
    pGlobalAdaptersList = nullptr;
}

int CWinApp_ZvConfigApp::GetAdapterConnectionState(const win::GUID& adapterId) const {
    int state = kAdapterNotUsable;
    auto freeProperties =
        reinterpret_cast<win::PFN_NcFreeNetconProperties>(win::GetProcAddress(hNetshell, "NcFreeNetconProperties"));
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
                    case win::NCS_CONNECTED: state = kAdapterConnected; break;
                    case win::NCS_MEDIA_DISCONNECTED: state = kAdapterMediaDisconnected; break;
                    case win::NCS_HARDWARE_NOT_PRESENT: state = kAdapterNotPresent; break;
                    default: state = kAdapterNotUsable; break;
                }
            }
            freeProperties(properties);
        }
        connection->Release();
        connection = nullptr;
    }
    return state;
}

bool CWinApp_ZvConfigApp::IsWindows5x() const {
    win::OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    return win::GetVersionExW(&info) && info.dwMajorVersion == 5;
}

void CWinApp_ZvConfigApp::OnHelp() { win::HtmlHelpW(win::GetDesktopWindow(), kHelpFile, win::HH_DISPLAY_TOC, 0); }
