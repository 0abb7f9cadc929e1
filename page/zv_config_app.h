// The module's application object and the state every window of the tab shares.
#pragma once

#include <atomic>
#include <cstdint>

#include "dialogs/tab_data.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "toolkit/win_app.h"
#include "tvvtapi/records.h"
#include "views/connection_state.h"

using views::AdapterConnectionState;
using views::kAdapterConnected;
using views::kAdapterMediaDisconnected;
using views::kAdapterNotBound;
using views::kAdapterNotPresent;
using views::kAdapterNotUsable;

class CWinApp_ZvConfigApp : public toolkit::CWinApp {
public:
    CWinApp_ZvConfigApp();
    ~CWinApp_ZvConfigApp() override;

    bool InitInstance() override;
    int ExitInstance() override;

    // Only the leading 16-byte id of the record is used.
    int GetAdapterConnectionState(const win::GUID& adapterId) const;
    int GetAdapterConnectionState(const tvvt::AdapterRecord& adapter) const {
        return GetAdapterConnectionState(adapter.id);
    }
    int GetAdapterConnectionState(const tvvt::VirtualRecord& adapter) const {
        return GetAdapterConnectionState(adapter.id);
    }
    template <class Record>
    bool IsAdapterEnabled(const Record& adapter) const {
        return views::IsEnabledState(GetAdapterConnectionState(adapter));
    }
    bool IsWindows5x() const;
    // Opens the help file's contents (the page's help does the same).
    void OnHelp();
    // What the dialogs are handed of the shared state.
    dlg::TabData DialogData();

    tvvt::PropertyValues* pTeamProperties = nullptr;
    win::HMODULE hNetshell = nullptr;
    tvvt::TeamsList* pGlobalTeamsList = nullptr;
    tvvt::AdaptersList* pGlobalAdaptersList = nullptr;
    std::int32_t nInstanceCount = 0;
    // Set by the page's thread, read by the watcher's delivery threads.
    std::atomic<std::uint32_t> dwIsBusy{0};
    std::uint32_t dwReserved = 0;

private:
    void FreeLists();
};

extern CWinApp_ZvConfigApp g_TheApp;

// The compiled help file, relative to the current drive's root.
inline constexpr char16_t kHelpFile[] = u"\\windows\\system32\\ZvTeamingUiCHM.chm";
