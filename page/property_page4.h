// The Team Management page: the Teams and Adapters tree, the Team Data tree, the how-to box and
// the progress status bar; or, when the page cannot work, one message instead.
//
// Teardown runs in two halves. When the sheet destroys the page window (its wxEVT_DESTROY, the
// controls still alive) the page stops the watcher's posting and the status bar's worker and
// forgets its controls; when the sheet releases the page, the destructor undoes COM and drops its
// references. Either may come first; both may run.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include "page/event_sink.h"
#include "page/page_layout.h"
#include "platform/propsheet.h"
#include "toolkit/property_page.h"

class CImageList_DeviceClasses;
class CTreeCtrl_TeamData;
class CTreeCtrl_TeamsAndAdapters;
class PageLink;
class ProgressStatusBar;
class wxRichTextCtrl;
class wxThreadEvent;
class wxSetCursorEvent;
class wxTreeEvent;
class wxTreeItemId;
namespace commands {
class PageServices;
}

namespace views {
struct MachineState;
}

class CPropertyPage4 : public toolkit::CPropertyPage, public RefreshRequestTarget {
public:
    CPropertyPage4();
    ~CPropertyPage4() override;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnCancel() override;
    void OnHelp() override;
    void OnDestroyWindow() override;
    bool IsWorking() const override;
    unsigned RefreshesStarted() const override;
    unsigned RefreshesDone() const override;

    // Asks for a refresh of the trees; safe from any thread (the watcher's too).
    void PostRefreshRequest() override;
    // Runs a refresh asked for while the page was busy (posts it; called when busy clears).
    void RunDeferredRefresh();
    // Fills the Team Data view for the current node of the teams tree.
    void ShowSelectedNodeData();

    CTreeCtrl_TeamsAndAdapters* TeamsTree() const { return teamsTree_; }
    CTreeCtrl_TeamData* TeamDataTree() const { return teamDataTree_; }
    ProgressStatusBar* StatusBar() const { return statusBar_; }
    EventSink* Watcher() const { return watcher_; }
    // What the page hands a command.
    commands::PageServices& Services();
    bool IsActive() const { return active_ != 0; }
    bool ComInitialized() const { return comInitialized_ != 0; }

    // The page that is active in the process, or null.
    static CPropertyPage4* ActivePage();

    // The toolkit's own page callback, kept by the registration when it installs its own.
    win::LPFNPSPCALLBACKW pfnToolkitCallback = nullptr;
    // Pages alive in the process (for the sheet's bookkeeping and tests).
    static int LiveCount();

    // The page's own version, which the notify object's must match in major and minor.
    static constexpr unsigned kMajor = 4, kMinor = 7, kBuild = 16;

    // The watcher saw adapters change: the next refresh says what happened.
    void NoteAdapterEvent() override { adapterEvent_ = true; }

private:
    void Leave();
    // The status bar's message pane says what changed since the last look, and failovers are recorded.
    void SayWhatHappened();
    void ShowFailureView(const std::u16string& message);
    void PrepareControls();
    void OnRefreshRequest(wxThreadEvent& event);
    void OnSetCursor(wxSetCursorEvent& event);
    void OnCharHook(wxKeyEvent& event);
    wxString ItemState(wxTreeCtrl& tree, const wxTreeItemId& item);
    void AskForWidth();
    void OnTeamsSelChanged(wxTreeEvent& event);
    // A double click in the Team Data tree: the edit of a team's property line.
    void OnTeamDataLineActivated(const wxTreeItemId& line);
    void ShowControls(bool working);

    CTreeCtrl_TeamsAndAdapters* teamsTree_ = nullptr;
    wxWindow* teamDataWindow_ = nullptr;
    ProgressStatusBar* statusBar_ = nullptr;
    EventSink* watcher_ = nullptr;
    std::uint32_t comInitialized_ = 0;
    CTreeCtrl_TeamData* teamDataTree_ = nullptr;
    wxRichTextCtrl* howTo_ = nullptr;
    std::unique_ptr<CImageList_DeviceClasses> imageList_;
    std::unique_ptr<wxImageList> buttonImages_;
    std::unique_ptr<PageLink> link_;
    std::uint32_t active_ = 0;

    // Refresh requests posted and not yet handled, and one asked for while busy.
    std::atomic<int> refreshesQueued_{0};
    std::atomic<bool> refreshDeferred_{false};
    bool widthAsked_ = false;  // the sheet was asked once for the width the Team Data needs
    std::atomic<bool> adapterEvent_{false};
    // The machine as the page last looked at it, to tell what an adapter event changed.
    std::unique_ptr<views::MachineState> machineState_;
    TeamManagementLayout layout_;
};
