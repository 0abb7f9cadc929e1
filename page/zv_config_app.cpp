/*
 * Owns the application object and the state that the tab's windows share: two heap-allocated
 * lists, a library handle and a busy flag. The constructor loads the library, InitInstance
 * allocates and clears the lists, and ExitInstance releases everything. FreeLists nulls what it
 * frees, so the failure path, ExitInstance and the destructor can each call it.
 */
#include "page/zv_config_app.h"

#include <cstring>

#include "platform/heap.h"
#include "platform/htmlhelp.h"
#include "platform/module.h"
#include "platform/sysinfo.h"
#include "views/connection_state.h"

// Constructed before anything else of the module, so that the module's start-up finds it.
CWinApp_ZvConfigApp g_TheApp __attribute__((init_priority(1000)));

CWinApp_ZvConfigApp::CWinApp_ZvConfigApp() : toolkit::CWinApp(nullptr) {
    pTeamProperties = nullptr;
    // A missing library is not reported: every adapter then counts as not usable.
    hNetshell = win::LoadLibraryW(u"netshell.dll");
    nInstanceCount = 0;
}

CWinApp_ZvConfigApp::~CWinApp_ZvConfigApp() {
    FreeLists();
}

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
    // One allocation may succeed alone; FreeLists tests each pointer, so that block is still
    // released before start-up is refused.
    if (pGlobalTeamsList == nullptr || pGlobalAdaptersList == nullptr) {
        FreeLists();
        return false;
    }
    // HeapAlloc gets no zeroing flag, so both blocks hold arbitrary bytes until cleared. Adapter
    // records past the cleared part stay undefined until something fills them.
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
    return views::GetAdapterConnectionState(hNetshell, adapterId);
}

bool CWinApp_ZvConfigApp::IsWindows5x() const {
    win::OSVERSIONINFOW info{};
    // GetVersionExW needs the size filled in first. Versions 5.0 to 5.2 give true; 6.0 or a failed
    // call gives false.
    info.dwOSVersionInfoSize = sizeof(info);
    return win::GetVersionExW(&info) && info.dwMajorVersion == 5;
}

void CWinApp_ZvConfigApp::OnHelp() {
    win::HtmlHelpW(win::GetDesktopWindow(), kHelpFile, win::HH_DISPLAY_TOC, 0);
}

// The list pointers are passed as they stand now, but pTeamProperties by address, so its holder
// can replace it.
dlg::TabData CWinApp_ZvConfigApp::DialogData() {
    return {pGlobalTeamsList, pGlobalAdaptersList, hNetshell, &pTeamProperties};
}
