#include "page/property_page4.h"

#include <cstdio>

#include <wx/richtext/richtextctrl.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "commands/command_table.h"
#include "dialogs/team_property_edit.h"
#include "forms/messages.h"
#include "page/busy.h"
#include "page/event_sink.h"
#include "page/image_list.h"
#include "page/page_events.h"
#include "page/page_layout.h"
#include "page/progress_status_bar.h"
#include "page/zv_config_app.h"
#include "platform/changelog.h"
#include "platform/com.h"
#include "platform/text.h"
#include "platform/version.h"
#include "resources/dialog_templates.h"
#include "resources/howto.h"
#include "resources/images.h"
#include "resources/mnemonics.h"
#include "resources/resource_ids.h"
#include "toolkit/accessible_items.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/gtk_access.h"
#include "toolkit/interaction.h"
#include "toolkit/light_box.h"
#include "toolkit/message.h"
#include "toolkit/property_page.h"
#include "toolkit/rtf_text.h"
#include "toolkit/tree_buttons.h"
#include "toolkit/tree_item_value.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/tvvtapi.h"
#include "views/team_data_lines.h"
#include "views/team_data_tree.h"
#include "views/team_events.h"
#include "views/teams_tree.h"

wxDEFINE_EVENT(EVT_ZV_REFRESH_REQUEST, wxThreadEvent);

namespace {

std::atomic<int> g_livePages{0};
std::atomic<CPropertyPage4*> g_activePage{nullptr};

const toolkit::DialogRect kMessageArea{77, 111, 189, 31};

std::u16string Format(const char* format, unsigned a, unsigned b, unsigned c, unsigned d, unsigned e, unsigned f) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d, e, f);
    return toolkit::FromWx(wxString::FromUTF8(text));
}

template <class Tree>
Tree* MakeTree(wxWindow* parent, int id, const wxRect& rect, long style) {
    return new Tree(parent, id, rect.GetPosition(), rect.GetSize(), style);
}

void RunActivePageDeferredRefresh() {
    if (CPropertyPage4* page = CPropertyPage4::ActivePage()) page->RunDeferredRefresh();
}

// The Team Data tree's lines under "Properties", one of them edited.
class TreeLines final : public TeamPropertyLines {
public:
    TreeLines(CTreeCtrl_TeamData& tree, const wxTreeItemId& line) : tree_(tree), line_(line) {}
    void Rewrite(const std::u16string& text, std::uint32_t value) override {
        tree_.SetItemText(line_, toolkit::ToWx(text));
        if (auto* data = dynamic_cast<toolkit::TreeItemValue*>(tree_.GetItemData(line_))) data->value = value;
    }
    void SetImage(int image) override {
        tree_.SetItemImage(line_, image);
        tree_.SetItemImage(line_, image, wxTreeItemIcon_Selected);
    }
    void Collect(tvvt::PropertyValues& out) override {
        out = {};
        tree_.CollectTeamProperties(&out, line_);
    }

private:
    CTreeCtrl_TeamData& tree_;
    wxTreeItemId line_;
};

}  // namespace

// What the page hands the layers below it: the teams tree's host and the commands' services, over
// the page's controls and the application's shared state.
class PageLink final : public TeamsTreeHost, public commands::PageServices {
public:
    explicit PageLink(CPropertyPage4& page) : page_(page) {}

    toolkit::BusyFlag& Busy() override { return PageBusyFlag(); }
    tvvt::TeamsList* Teams() override { return g_TheApp.pGlobalTeamsList; }
    tvvt::AdaptersList* Adapters() override { return g_TheApp.pGlobalAdaptersList; }
    win::HMODULE Netshell() override { return g_TheApp.hNetshell; }
    void SelectionRestored() override { page_.ShowSelectedNodeData(); }
    void RunCommand(int systemId, const NodeEntry& node, const win::GUID* menuTeamId) override {
        DispatchCommand({*this, node, systemId, menuTeamId});
        // The keyboard goes back to the node the command was for (selected again by the refresh
        // that ended it), whatever window the command's dialogs or messages left it in.
        if (CTreeCtrl_TeamsAndAdapters* tree = page_.TeamsTree()) tree->SetFocus();
    }

    ProgressIndicator& Progress() override {
        ProgressStatusBar* bar = page_.StatusBar();
        return bar ? static_cast<ProgressIndicator&>(*bar) : NoProgress();
    }
    void Refresh() override {
        if (CTreeCtrl_TeamsAndAdapters* tree = page_.TeamsTree()) tree->RefreshTree();
    }
    wxWindow* MessageOwner() override { return page_.TeamsTree(); }
    wxWindow* DialogParent() override { return page_.GetWindow(); }
    dlg::TabData DialogData() override { return g_TheApp.DialogData(); }

private:
    CPropertyPage4& page_;
};

CPropertyPage4::CPropertyPage4() : toolkit::CPropertyPage(res::FindDialogTemplate(res::IDD_TEAM_MANAGEMENT)) {
    ++g_livePages;
    link_ = std::make_unique<PageLink>(*this);
    SetBusyReleasedHook(&RunActivePageDeferredRefresh);
    // Both trees are the classes the page names, made from the template.
    controlFactory_[res::IDC_TEAMS_TREE] = &MakeTree<CTreeCtrl_TeamsAndAdapters>;
    controlFactory_[res::IDC_TEAM_DATA_TREE] = &MakeTree<CTreeCtrl_TeamData>;
    // The logo: the team image, drawn twice its size.
    controlFactory_[res::IDC_LOGO] = [](wxWindow* parent, int id, const wxRect& rect, long) -> wxWindow* {
        wxImage image(res::ImageXpm(res::IMG_TEAM));
        image.Rescale(image.GetWidth() * 2, image.GetHeight() * 2, wxIMAGE_QUALITY_NEAREST);
        wxSize size(image.GetWidth(), image.GetHeight());
        wxPoint at(rect.GetRight() - size.x, rect.y + (rect.height - size.y) / 2);
        return new wxStaticBitmap(parent, id, wxBitmap(image), at, size);
    };
}

CPropertyPage4::~CPropertyPage4() {
    // Released before the sheet destroyed the window: the window half of teardown first.
    if (GetWindow() != nullptr) {
        OnDestroyWindow();
    }
    if (watcher_) {
        // WMI may still hold references through the stub; the sink is detached from the page.
        watcher_->Stop();
        watcher_->Detach();
        watcher_->Release();
        watcher_ = nullptr;
    }
    if (comInitialized_) {
        win::CoUninitialize();
        comInitialized_ = 0;
    }
    imageList_.reset();
    --g_livePages;
}

int CPropertyPage4::LiveCount() {
    return g_livePages.load();
}

commands::PageServices& CPropertyPage4::Services() {
    return *link_;
}

CPropertyPage4* CPropertyPage4::ActivePage() {
    return g_activePage.load();
}

bool CPropertyPage4::OnInitDialog() {
    toolkit::CPropertyPage::OnInitDialog();
    teamsTree_ = dynamic_cast<CTreeCtrl_TeamsAndAdapters*>(GetDlgItem(res::IDC_TEAMS_TREE));
    teamDataTree_ = dynamic_cast<CTreeCtrl_TeamData*>(GetDlgItem(res::IDC_TEAM_DATA_TREE));
    howTo_ = dynamic_cast<wxRichTextCtrl*>(GetDlgItem(res::IDC_HOWTO));
    imageList_ = std::make_unique<CImageList_DeviceClasses>();
    imageList_->Load();
    buttonImages_ = toolkit::MakeTreeButtonImages();
    for (wxTreeCtrl* tree : {static_cast<wxTreeCtrl*>(teamsTree_), static_cast<wxTreeCtrl*>(teamDataTree_)}) {
        if (tree == nullptr) continue;
        // The page owns the list; both trees use it.
        tree->SetImageList(imageList_.get());
        tree->SetButtonsImageList(buttonImages_.get());
        tree->SetWindowStyle((tree->GetWindowStyle() | wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT) & ~wxTR_NO_LINES);
    }
    if (teamsTree_) {
        teamsTree_->SetHost(link_.get());
        teamsTree_->Bind(wxEVT_TREE_SEL_CHANGED, &CPropertyPage4::OnTeamsSelChanged, this);
    }
    // A reader finds both trees' items; a node of the Teams and Adapters tree also says the state
    // its icon shows.
    if (teamsTree_)
        toolkit::ExposeTree(*teamsTree_, [this](const wxTreeItemId& item) {
            return teamsTree_ ? ItemState(*teamsTree_, item) : wxString();
        });
    if (teamDataTree_) toolkit::ExposeTree(*teamDataTree_);
    // A double click on a team's property line edits it.
    if (teamDataTree_)
        teamDataTree_->Bind(wxEVT_TREE_ITEM_ACTIVATED,
                            [this](wxTreeEvent& event) { OnTeamDataLineActivated(event.GetItem()); });
    for (wxTreeCtrl* tree : {static_cast<wxTreeCtrl*>(teamsTree_), static_cast<wxTreeCtrl*>(teamDataTree_)}) {
        if (tree == nullptr) continue;
        ShowCutItemsAsTooltips(tree);
        // The scroll bars measured again once GTK has placed the tree at a new size: measured when
        // wx sizes it, a grown tree can keep a horizontal bar over its last row for nothing.
        toolkit::CallWhenPlaced(*tree, [tree] { tree->AdjustMyScrollbars(); });
    }
    wxWindow* window = GetWindow();
    // The template's layout is the smallest; a larger page grows the trees.
    layout_.Capture(window, [this](int id) { return GetDlgItem(id); });
    // The template's rectangles put a tree past the line GTK draws for its frame: fitted at once.
    layout_.Apply(window);
    window->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (GetWindow() != nullptr) layout_.Apply(GetWindow());
        event.Skip();
    });
    window->Bind(EVT_ZV_REFRESH_REQUEST, &CPropertyPage4::OnRefreshRequest, this);
    window->Bind(wxEVT_SET_CURSOR, &CPropertyPage4::OnSetCursor, this);
    window->Bind(wxEVT_CHAR_HOOK, &CPropertyPage4::OnCharHook, this);
    return true;
}

bool CPropertyPage4::OnSetActive() {
    wxWindow* sheet = GetParent();
    // Nothing can be clicked while the page sets itself up.
    if (sheet) sheet->Disable();
    struct EnableAgain {
        wxWindow* sheet;
        ~EnableAgain() {
            if (sheet) sheet->Enable();
        }
    } enableAgain{sheet};

    std::u16string failure;
    win::VS_FIXEDFILEINFO version{};
    if (!tvvt::tvvt_get_file_version(u"tolvex.dll", &version)) {
        toolkit::Message(GetWindow(), u"Failed to get notify object version.", toolkit::MessageIcon::Information);
    } else {
        unsigned major = version.dwFileVersionMS >> 16, minor = version.dwFileVersionMS & 0xFFFF;
        unsigned build = version.dwFileVersionLS >> 16;
        // Builds are shown but never compared.
        if (major != kMajor || minor != kMinor)
            failure = Format(
                "Notify Object version (%d.%d.%d) is not compatible with \nthe application version "
                "(%d.%d.%d). Please reinstall Mivora.",
                major, minor, build, kMajor, kMinor, kBuild);
    }
    if (failure.empty() && ++g_TheApp.nInstanceCount >= 2) {
        --g_TheApp.nInstanceCount;
        failure = u"Another instance of 'Team Management' is already running. \n";
    }
    if (!failure.empty()) {
        ShowFailureView(failure);
        return toolkit::CPropertyPage::OnSetActive();
    }
    if (!comInitialized_ && g_TheApp.IsWindows5x()) {
        win::HRESULT hr = win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
        if (hr == win::RPC_E_CHANGED_MODE) hr = win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED);
        // Only a successful initialisation is ours to undo.
        if (win::SUCCEEDED(hr)) comInitialized_ = 1;
    }
    if (statusBar_ == nullptr) {
        auto* bar = new (std::nothrow) ProgressStatusBar();
        if (bar == nullptr || !bar->Create(GetWindow())) {
            delete bar;
            --g_TheApp.nInstanceCount;
            ShowFailureView(u"System has limited memory resources. \n");
            return toolkit::CPropertyPage::OnSetActive();
        }
        statusBar_ = bar;
        // A reader reads the panes as the labels they look like.
        toolkit::ExposeStatusPanes(*bar);
        // Along the bottom of the page, whatever its size.
        auto place = [this] {
            wxSize client = GetWindow()->GetClientSize();
            int height = statusBar_->GetBestSize().y;
            statusBar_->SetSize(0, client.y - height, client.x, height);
        };
        GetWindow()->Bind(wxEVT_SIZE, [place](wxSizeEvent& event) {
            place();
            event.Skip();
        });
        place();
    }
    if (teamsTree_) teamsTree_->SetProgress(statusBar_);
    // The adapter change watcher: created and started once, its posting enabled again later. One
    // that cannot be made is simply absent.
    if (watcher_ == nullptr) {
        bool read = false;
        auto state = std::make_unique<views::MachineState>(views::ReadMachineState(read));
        if (read) machineState_ = std::move(state);
        watcher_ = new (std::nothrow) EventSink(this, &g_TheApp.dwIsBusy);
        if (watcher_ != nullptr) {
            watcher_->AddRef();
            watcher_->Start();
        }
    } else {
        watcher_->EnablePosting();
    }
    active_ = 1;
    g_activePage = this;
    PrepareControls();
    PostRefreshRequest();
    return toolkit::CPropertyPage::OnSetActive();
}

void CPropertyPage4::PrepareControls() {
    teamDataWindow_ = GetDlgItem(res::IDC_TEAM_DATA_TREE);
    if (teamDataTree_) {
        teamDataTree_->ResetTree();
        teamDataTree_->Enable();
    }
    if (howTo_) {
        toolkit::PaintLight(*howTo_);
        toolkit::ShowRtf(*howTo_, toolkit::ParseRtf(res::kHowToRtf));
    }
    ShowControls(true);
}

void CPropertyPage4::ShowControls(bool working) {
    for (int id : {res::IDC_TEAMS_TREE, res::IDC_TEAM_DATA_TREE, res::IDC_HOWTO, res::IDC_TEAMS_GROUP,
                   res::IDC_HOWTO_GROUP, res::IDC_TEAM_DATA_GROUP})
        if (wxWindow* control = GetDlgItem(id)) control->Show(working);
    if (wxWindow* message = GetDlgItem(res::IDC_MESSAGE_AREA)) message->Show(!working);
}

void CPropertyPage4::ShowFailureView(const std::u16string& message) {
    ShowControls(false);
    if (auto* area = dynamic_cast<wxStaticText*>(GetDlgItem(res::IDC_MESSAGE_AREA))) {
        // The template's area is narrower than some messages here: it grows about its centre
        // rather than cutting them (the text itself stays as it is).
        wxRect rect = toolkit::DialogUnitsToPixels(GetWindow(), kMessageArea);
        area->SetLabel(toolkit::ToWx(message));
        wxSize best = area->GetBestSize();
        wxSize size(std::max(rect.width, best.x), std::max(rect.height, best.y));
        area->SetSize(rect.x + (rect.width - size.x) / 2, rect.y + (rect.height - size.y) / 2, size.x, size.y);
    }
}

void CPropertyPage4::Leave() {
    if (!active_) return;
    if (watcher_) watcher_->DisablePosting();
    --g_TheApp.nInstanceCount;
    active_ = 0;
    CPropertyPage4* self = this;
    g_activePage.compare_exchange_strong(self, nullptr);
}

bool CPropertyPage4::OnKillActive() {
    // Leaving the page is never refused, busy or not.
    Leave();
    return toolkit::CPropertyPage::OnKillActive();
}

void CPropertyPage4::OnCancel() {
    Leave();
    toolkit::CPropertyPage::OnCancel();
}

void CPropertyPage4::OnHelp() {
    g_TheApp.OnHelp();
}

void CPropertyPage4::OnDestroyWindow() {
    Leave();
    // Threads and posting stop before any control goes.
    if (statusBar_) statusBar_->Shutdown();
    if (watcher_) {
        watcher_->DisablePosting();
        watcher_->Stop();
        watcher_->Detach();
    }
    refreshDeferred_ = false;
    if (wxWindow* window = GetWindow()) {
        window->Unbind(EVT_ZV_REFRESH_REQUEST, &CPropertyPage4::OnRefreshRequest, this);
        window->Unbind(wxEVT_SET_CURSOR, &CPropertyPage4::OnSetCursor, this);
        window->Unbind(wxEVT_CHAR_HOOK, &CPropertyPage4::OnCharHook, this);
    }
    if (teamsTree_) {
        teamsTree_->Unbind(wxEVT_TREE_SEL_CHANGED, &CPropertyPage4::OnTeamsSelChanged, this);
        teamsTree_->SetImageList(nullptr);
        teamsTree_->SetButtonsImageList(nullptr);
        teamsTree_->SetHost(nullptr);
        teamsTree_->SetProgress(nullptr);
    }
    if (teamDataTree_) {
        teamDataTree_->SetImageList(nullptr);
        teamDataTree_->SetButtonsImageList(nullptr);
    }
    // The controls and the status bar are the window's children: they go with it.
    teamsTree_ = nullptr;
    teamDataTree_ = nullptr;
    teamDataWindow_ = nullptr;
    howTo_ = nullptr;
    statusBar_ = nullptr;
}

bool CPropertyPage4::IsWorking() const {
    return g_TheApp.dwIsBusy != 0 || refreshesQueued_ > 0 || refreshDeferred_;
}

unsigned CPropertyPage4::RefreshesStarted() const {
    return teamsTree_ ? teamsTree_->RefreshesStarted() : 0;
}
unsigned CPropertyPage4::RefreshesDone() const {
    return teamsTree_ ? teamsTree_->RefreshesDone() : 0;
}

void CPropertyPage4::PostRefreshRequest() {
    wxWindow* window = GetWindow();
    if (window == nullptr) return;
    ++refreshesQueued_;
    wxQueueEvent(window, new wxThreadEvent(EVT_ZV_REFRESH_REQUEST));
}

void CPropertyPage4::RunDeferredRefresh() {
    if (refreshDeferred_.exchange(false)) PostRefreshRequest();
}

void CPropertyPage4::OnRefreshRequest(wxThreadEvent&) {
    --refreshesQueued_;
    if (teamsTree_ == nullptr) return;
    BusyScope busy;
    if (!busy.Acquired()) {
        // Run once when the work in hand is done, so that what changed meanwhile is shown.
        refreshDeferred_ = true;
        return;
    }
    teamsTree_->RefreshTree();
    // A refresh may change the nodes' states without selecting anew.
    if (teamsTree_ != nullptr) toolkit::ItemsChanged(*teamsTree_);
    if (!widthAsked_ && teamsTree_ != nullptr && teamsTree_->CurrentNode() != nullptr) AskForWidth();
    if (adapterEvent_.exchange(false)) SayWhatHappened();
}

void CPropertyPage4::AskForWidth() {
    // Once, when the page first shows the machine: wide enough for the longest line any node's
    // Team Data has, so that the adapter a line names is never cut off at its end.
    widthAsked_ = true;
    if (teamsTree_ == nullptr || teamDataTree_ == nullptr || GetWindow() == nullptr) return;
    int widest = 0;
    for (std::size_t i = 0; i < teamsTree_->NodeCount(); ++i) {
        const NodeEntry& node = *teamsTree_->NodeAt(i);
        views::TeamDataInputs in;
        switch (node.kind) {
            case kNodeTeam:
                in = views::GatherTeamData(node.team);
                break;
            case kNodeAdapter:
                in = views::GatherAdapterData(node.team, node.adapter);
                break;
            case kNodeVirtual:
                in = views::GatherVirtualData(node.team, node.virtualAdapter);
                break;
            default:
                continue;
        }
        widest = std::max(widest,
                          teamDataTree_->WidthFor(views::BuildNodeData(static_cast<views::NodeKind>(node.kind), in)));
    }
    // The nodes' labels, all shown after a refresh.
    int widestNode = 0;
    const int margin = 2 * static_cast<int>(teamsTree_->GetIndent());
    for (std::size_t i = 0; i < teamsTree_->NodeCount(); ++i) {
        wxRect text;
        if (teamsTree_->GetBoundingRect(teamsTree_->NodeAt(i)->item, text, true))
            widestNode = std::max(widestNode, text.GetRight() + margin);
    }
    // Room for a vertical scroll bar in each.
    int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, teamDataTree_);
    int dataMissing = std::max(0, widest + scrollBar - teamDataTree_->GetClientSize().x);
    int teamsMissing = std::max(0, widestNode + scrollBar - teamsTree_->GetClientSize().x);
    if (dataMissing + teamsMissing == 0) return;
    layout_.WantTreeWidths(GetWindow(), teamsMissing, dataMissing);
    toolkit::AskSheetForWidth(*GetWindow(), teamsMissing + dataMissing);
}

void CPropertyPage4::SayWhatHappened() {
    bool read = false;
    auto now = std::make_unique<views::MachineState>(views::ReadMachineState(read));
    if (!read) return;
    if (machineState_) {
        std::vector<views::TeamEvent> events = views::DiffMachineState(*machineState_, *now);
        if (!events.empty() && statusBar_) statusBar_->SetMessage(views::SummarizeEvents(events));
        for (const views::TeamEvent& e : events) {
            if (e.event != "link" && e.event != "activeChanged" && e.event != "lacp") continue;
            win::ChangeEntry entry;
            entry.event = e.event;
            entry.team = win::Utf16ToUtf8(e.team);
            entry.teamId = e.teamId;
            entry.adapter = win::Utf16ToUtf8(e.adapter);
            entry.from = e.from;
            entry.to = e.to;
            entry.message = win::Utf16ToUtf8(e.sentence);
            win::RecordChange(std::move(entry));
        }
    }
    machineState_ = std::move(now);
}

void CPropertyPage4::OnSetCursor(wxSetCursorEvent& event) {
    if (statusBar_ && statusBar_->IsRunning()) {
        event.SetCursor(wxCursor(wxCURSOR_WAIT));
        return;
    }
    event.Skip();
}

void CPropertyPage4::OnCharHook(wxKeyEvent& event) {
    // Enter on a line of the Team Data tree edits it as a double click does; anywhere else on the
    // page it is the sheet's OK.
    int code = event.GetKeyCode();
    bool enter = (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers();
    if (enter && teamDataTree_ != nullptr && wxWindow::FindFocus() == teamDataTree_) {
        wxTreeItemId line = teamDataTree_->GetSelection();
        if (line.IsOk()) OnTeamDataLineActivated(line);
        return;
    }
    event.Skip();
}

// The state a node's icon shows, for a reader: an adapter's or a VLAN's connection.
wxString CPropertyPage4::ItemState(wxTreeCtrl& tree, const wxTreeItemId& item) {
    if (!item.IsOk()) return {};
    switch (tree.GetItemImage(item)) {
        case res::IMG_ADAPTER_CONNECTED:
            return "connected";
        case res::IMG_ADAPTER_MEDIA_DISCONNECTED:
            return "not connected";
        case res::IMG_MEMBER_NOT_BOUND:
            return "not bound";
        case res::IMG_ADAPTER_NOT_USABLE:
            return "not usable";
        default:
            return {};
    }
}

void CPropertyPage4::OnTeamsSelChanged(wxTreeEvent& event) {
    BusyScope busy;
    if (!busy.Acquired() || teamsTree_ == nullptr) return;
    if (statusBar_) {
        statusBar_->Begin();
        statusBar_->SetText(u"Refreshing");
    }
    if (auto index = teamsTree_->IndexOf(event.GetItem())) teamsTree_->SetCurrentNodeIndex(*index);
    ShowSelectedNodeData();
    if (statusBar_) statusBar_->End();
}

void CPropertyPage4::ShowSelectedNodeData() {
    if (teamsTree_ == nullptr || teamDataTree_ == nullptr) return;
    const NodeEntry* node = teamsTree_->CurrentNode();
    std::uint32_t kind = node ? node->kind : kNodeFolder;
    if (kind != kNodeTeam && kind != kNodeAdapter && kind != kNodeVirtual) {
        // A folder: the tree empties and the caption stays.
        teamDataTree_->ResetTree();
        return;
    }
    if (wxWindow* group = GetDlgItem(res::IDC_TEAM_DATA_GROUP)) {
        wxString caption = toolkit::ToWx(views::NodeDataCaption(static_cast<views::NodeKind>(kind)));
        // The same caption again would only lay the box out anew.
        wxString label = toolkit::ToWx(res::WithMnemonic(toolkit::FromWx(caption)));
        if (group->GetLabel() != label) group->SetLabel(label);
        // A reader names the tree as its frame is titled.
        toolkit::SetAccessibleName(*teamDataTree_, caption);
    }
    switch (kind) {
        case kNodeTeam:
            teamDataTree_->ShowTeamData(node->team);
            break;
        case kNodeAdapter:
            teamDataTree_->ShowAdapterData(node->team, node->adapter);
            break;
        case kNodeVirtual:
            teamDataTree_->ShowVirtualData(node->team, node->virtualAdapter);
            break;
    }
}

void CPropertyPage4::OnTeamDataLineActivated(const wxTreeItemId& line) {
    CTreeCtrl_TeamData* data = teamDataTree_;
    CTreeCtrl_TeamsAndAdapters* teams = teamsTree_;
    if (data == nullptr || teams == nullptr || !line.IsOk()) return;
    BusyScope busy;
    if (!busy.Acquired()) {
        toolkit::ShowError(data, forms::kBusyText);
        return;
    }
    wxTreeItemId parent = data->GetItemParent(line);
    const NodeEntry* node = teams->CurrentNode();
    if (!parent.IsOk() || toolkit::FromWx(data->GetItemText(parent)) != views::kPropertiesRoot || node == nullptr ||
        node->kind != kNodeTeam || node->role != kRoleTeam || node->team == nullptr)
        return;
    auto* value = dynamic_cast<toolkit::TreeItemValue*>(data->GetItemData(line));
    if (value == nullptr || !value->value) return;
    TreeLines lines(*data, line);
    EditTeamProperty(GetWindow(), *node->team, toolkit::FromWx(data->GetItemText(line)), *value->value, lines,
                     link_->Progress());
}
