#include "views/teams_tree.h"

#include <algorithm>
#include <cstring>

#include <wx/menu.h>

#include "commands/command_table.h"
#include "page/busy.h"
#include "page/progress_status_bar.h"
#include "page/property_page4.h"
#include "page/zv_config_app.h"
#include "platform/guid.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "resources/images.h"
#include "resources/menus.h"
#include "resources/resource_ids.h"
#include "toolkit/ids.h"
#include "toolkit/interaction.h"
#include "toolkit/ui_trace.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"
#include "views/driver_status.h"

namespace {

using tvvt::AdapterRecord;
using tvvt::AdaptersList;
using tvvt::TeamRecord;
using tvvt::TeamsList;
using tvvt::VirtualRecord;

// The item's data: its entry's index in the node table (0 is a valid index).
class NodeIndexData : public wxTreeItemData {
public:
    explicit NodeIndexData(std::size_t index) : index(index) {}
    std::size_t index;
};

const wxColour kBackground(255, 255, 235);  // 0xEBFFFF as COLORREF

// Counts as the records allow them, so the table is sized and filled alike.
using tvvt::MemberCount;
using tvvt::TeamCount;
using tvvt::VirtualCount;
std::uint32_t AdapterCount(const AdaptersList& adapters) { return std::min(adapters.count, tvvt::kMaxAdapters); }

template <std::size_t N>
std::u16string Label(const char16_t (&field)[N]) {
    return std::u16string(tvvt::FieldText(field));
}

}  // namespace

const char16_t* FolderName(std::uint32_t folderIndex) {
    static const char16_t* const kNames[] = {u"Teams", u"Virtual Adapters", u"Physical Adapters", u"Trevik Adapters",
                                             u"Other Vendor Adapters"};
    return folderIndex < 5 ? kNames[folderIndex] : u"";
}

int StateImage(std::uint32_t state) {
    switch (state) {
        case kAdapterConnected:
            return res::IMG_ADAPTER_CONNECTED;
        case kAdapterMediaDisconnected:
            return res::IMG_ADAPTER_MEDIA_DISCONNECTED;
        case kAdapterNotBound:
            return res::IMG_MEMBER_NOT_BOUND;
        default:
            return res::IMG_ADAPTER_NOT_USABLE;
    }
}

CTreeCtrl_TeamsAndAdapters::CTreeCtrl_TeamsAndAdapters(wxWindow* parent, int id, const wxPoint& at,
                                                       const wxSize& size, long style)
    : wxTreeCtrl(parent, id, at, size, style) {
    Bind(wxEVT_TREE_SEL_CHANGING, &CTreeCtrl_TeamsAndAdapters::OnSelChanging, this);
    Bind(wxEVT_TREE_ITEM_MENU, &CTreeCtrl_TeamsAndAdapters::OnItemMenu, this);
    Bind(wxEVT_CONTEXT_MENU, &CTreeCtrl_TeamsAndAdapters::OnContextMenu, this);
}

CTreeCtrl_TeamsAndAdapters::~CTreeCtrl_TeamsAndAdapters() = default;

const NodeEntry* CTreeCtrl_TeamsAndAdapters::NodeAt(std::size_t index) const {
    return index < nodes_.size() ? &nodes_[index] : nullptr;
}

const NodeEntry* CTreeCtrl_TeamsAndAdapters::CurrentNode() const { return NodeAt(currentNode_); }

std::optional<std::size_t> CTreeCtrl_TeamsAndAdapters::IndexOf(const wxTreeItemId& item) const {
    if (!item.IsOk()) return std::nullopt;
    auto* data = dynamic_cast<NodeIndexData*>(GetItemData(item));
    if (data == nullptr || data->index >= nodes_.size()) return std::nullopt;
    return data->index;
}

NodeKey CTreeCtrl_TeamsAndAdapters::KeyOf(const NodeEntry& node) {
    NodeKey key;
    key.kind = node.kind;
    switch (node.kind) {
        case kNodeFolder:
            key.folderIndex = node.folderIndex;
            if (node.team) key.teamId = node.team->id;
            break;
        case kNodeTeam:
            if (node.team) key.id = node.team->id;
            break;
        case kNodeAdapter:
            if (node.adapter) key.id = node.adapter->id;
            break;
        case kNodeVirtual:
            if (node.virtualAdapter) key.id = node.virtualAdapter->id;
            break;
    }
    return key;
}

const NodeEntry* CTreeCtrl_TeamsAndAdapters::FindNode(const NodeKey& key, bool sameTeam) const {
    // The table is filled depth first from the roots in order, so its order is the search order.
    for (const NodeEntry& node : nodes_) {
        if (node.kind != key.kind) continue;
        NodeKey k = KeyOf(node);
        bool match = key.kind == kNodeFolder ? k.folderIndex == key.folderIndex && (!sameTeam || k.teamId == key.teamId)
                                             : k.id == key.id;
        if (match) return &node;
    }
    return nullptr;
}

// --- Refresh ------------------------------------------------------------------------------------

tvvt::ResultCode CTreeCtrl_TeamsAndAdapters::RefreshGlobalLists() {
    std::lock_guard<std::mutex> lock(listsLock_);
    if (g_TheApp.pGlobalTeamsList == nullptr || g_TheApp.pGlobalAdaptersList == nullptr)
        return tvvt::TVVT_E_ALLOC_FAILED;
    std::memset(g_TheApp.pGlobalTeamsList, 0, sizeof(TeamsList));
    std::memset(g_TheApp.pGlobalAdaptersList, 0, tvvt::kShortAdaptersListBytes);
    return tvvt::tvvt_get_teams_and_adapters(g_TheApp.pGlobalTeamsList, g_TheApp.pGlobalAdaptersList);
}

bool CTreeCtrl_TeamsAndAdapters::SizeNodeTable(const TeamsList& teams, const AdaptersList& adapters) {
    std::size_t needed = 3 + AdapterCount(adapters);
    for (std::uint32_t t = 0; t < TeamCount(teams); ++t)
        needed += 3 + MemberCount(teams.teams[t]) + VirtualCount(teams.teams[t]);
    nodes_.clear();
    currentNode_ = 0;
    try {
        nodes_.reserve(needed);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

wxTreeItemId CTreeCtrl_TeamsAndAdapters::AddNode(const wxTreeItemId& parent, const std::u16string& text, int image,
                                                 const NodeEntry& entry) {
    // The table was sized for every node the lists can give; never grow it while items point in.
    if (nodes_.size() >= nodes_.capacity()) return {};
    std::size_t index = nodes_.size();
    wxTreeItemId item = AppendItem(parent, toolkit::ToWx(text), image, image, new NodeIndexData(index));
    nodes_.push_back(entry);
    nodes_.back().item = item;
    return item;
}

wxTreeItemId CTreeCtrl_TeamsAndAdapters::AddFolder(const wxTreeItemId& parent, std::uint32_t folderIndex,
                                                   std::uint32_t role, const TeamRecord* team) {
    NodeEntry entry;
    entry.kind = kNodeFolder;
    entry.role = role;
    entry.folderIndex = folderIndex;
    entry.team = team;
    return AddNode(parent, FolderName(folderIndex), res::IMG_FOLDER, entry);
}

void CTreeCtrl_TeamsAndAdapters::FillTeams(const wxTreeItemId& root, const TeamsList& teams) {
    for (std::uint32_t t = 0; t < TeamCount(teams); ++t) {
        const TeamRecord& team = teams.teams[t];
        if (team.type == tvvt::kTeamVlan) continue;
        NodeEntry teamEntry;
        teamEntry.kind = kNodeTeam;
        teamEntry.role = kRoleTeam;
        teamEntry.team = &team;
        wxTreeItemId teamItem = AddNode(root, Label(team.name), res::IMG_TEAM, teamEntry);
        if (!teamItem.IsOk()) return;
        // The driver's members of the team, asked once for all of them.
        std::vector<std::u16string> bound = views::TeamStatusMemberIds(team);
        wxTreeItemId virtuals = AddFolder(teamItem, kFolderVirtualAdapters, kRoleTeamFolder, &team);
        wxTreeItemId physical = AddFolder(teamItem, kFolderPhysicalAdapters, kRoleTeamFolder, &team);
        for (std::uint32_t m = 0; m < MemberCount(team); ++m) {
            const AdapterRecord& member = team.members[m];
            NodeEntry entry;
            entry.kind = kNodeAdapter;
            entry.role = kRoleMember;
            entry.team = &team;
            entry.adapter = &member;
            entry.connectionState = StateOf(member.id);
            std::u16string id = win::GuidToString(member.id);
            entry.inTeamStatus = std::find(bound.begin(), bound.end(), id) != bound.end() ? 1 : 0;
            std::uint32_t state = entry.inTeamStatus ? entry.connectionState : std::uint32_t{kAdapterNotBound};
            AddNode(physical, Label(member.name), StateImage(state), entry);
        }
        AddVirtualNodes(virtuals, team);
        Expand(teamItem);
        Expand(virtuals);
        Expand(physical);
    }
    Expand(root);
}

void CTreeCtrl_TeamsAndAdapters::AddVirtualNodes(const wxTreeItemId& parent, const TeamRecord& team) {
    for (std::uint32_t v = 0; v < VirtualCount(team); ++v) {
        const VirtualRecord& virt = team.virtuals[v];
        NodeEntry entry;
        entry.kind = kNodeVirtual;
        entry.role = kRoleVirtual;
        entry.team = &team;
        entry.virtualAdapter = &virt;
        entry.connectionState = StateOf(virt.id);
        AddNode(parent, Label(virt.name), StateImage(entry.connectionState), entry);
    }
}

void CTreeCtrl_TeamsAndAdapters::FillMakerAdapters(const wxTreeItemId& root, const TeamsList& teams,
                                                   const AdaptersList& adapters) {
    // A standalone adapter's VLANs live in its hidden Vlan team, shown here under the adapter's name.
    for (std::uint32_t t = 0; t < TeamCount(teams); ++t) {
        const TeamRecord& team = teams.teams[t];
        if (team.type != tvvt::kTeamVlan) continue;
        NodeEntry teamEntry;
        teamEntry.kind = kNodeTeam;
        teamEntry.role = kRoleTeam;
        teamEntry.team = &team;
        wxTreeItemId teamItem = AddNode(root, Label(team.name), res::IMG_TEAM, teamEntry);
        if (!teamItem.IsOk()) return;
        AddVirtualNodes(teamItem, team);
        Expand(teamItem);
    }
    for (std::uint32_t a = 0; a < AdapterCount(adapters); ++a) {
        const AdapterRecord& adapter = adapters.adapters[a];
        if (!tvvt::tvvt_is_maker_adapter(adapter)) continue;
        NodeEntry entry;
        entry.kind = kNodeAdapter;
        entry.role = kRoleFreeAdapter;
        entry.adapter = &adapter;
        entry.connectionState = StateOf(adapter.id);
        AddNode(root, Label(adapter.name), StateImage(entry.connectionState), entry);
    }
    Expand(root);
}

void CTreeCtrl_TeamsAndAdapters::FillOtherAdapters(const wxTreeItemId& root, const AdaptersList& adapters) {
    for (std::uint32_t a = 0; a < AdapterCount(adapters); ++a) {
        const AdapterRecord& adapter = adapters.adapters[a];
        if (tvvt::tvvt_is_maker_adapter(adapter)) continue;
        NodeEntry entry;
        entry.kind = kNodeAdapter;
        entry.role = kRoleFreeAdapter;
        entry.adapter = &adapter;
        entry.connectionState = StateOf(adapter.id);
        AddNode(root, Label(adapter.name), StateImage(entry.connectionState), entry);
    }
    Expand(root);
}

std::uint32_t CTreeCtrl_TeamsAndAdapters::StateOf(const win::GUID& id) const {
    return static_cast<std::uint32_t>(connectionStates_.Of(id));
}

void CTreeCtrl_TeamsAndAdapters::SelectItemInternally(const wxTreeItemId& item) {
    selectingInternally_ = true;
    SelectItem(item);
    selectingInternally_ = false;
}

void CTreeCtrl_TeamsAndAdapters::RestoreSelection(const std::optional<NodeKey>& remembered) {
    const NodeEntry* node = remembered ? FindNode(*remembered) : nullptr;
    if (node == nullptr) node = nodes_.empty() ? nullptr : &nodes_.front();  // "Teams"
    if (node == nullptr) return;
    currentNode_ = static_cast<std::size_t>(node - nodes_.data());
    SelectItemInternally(node->item);
    EnsureVisible(node->item);
}

void CTreeCtrl_TeamsAndAdapters::ShowFailure(const std::u16string& message) {
    if (statusBar_) statusBar_->Pause();
    toolkit::MessageRequest request;
    request.owner = this;
    request.text = message;
    request.caption = u"Mivora";
    request.icon = toolkit::MessageIcon::Error;
    toolkit::GetInteraction().ShowMessage(request);
}

void CTreeCtrl_TeamsAndAdapters::RefreshTree() {
    // A refresh shows what other programs changed, also at the end of a command.
    win::MachineCommand command;
    ++refreshesStarted_;
    if (statusBar_) {
        statusBar_->Begin();
        statusBar_->SetState(u"Refreshing");
    }
    std::optional<NodeKey> remembered;
    if (const NodeEntry* current = CurrentNode()) remembered = KeyOf(*current);

    // Laid out and drawn once, when the tree is whole again.
    Freeze();
    DeleteAllItems();
    tvvt::ResultCode result = RefreshGlobalLists();
    const TeamsList* teams = g_TheApp.pGlobalTeamsList;
    const AdaptersList* adapters = g_TheApp.pGlobalAdaptersList;
    static const TeamsList kNoTeams{};
    static const AdaptersList kNoAdapters{};
    bool haveLists = teams != nullptr && adapters != nullptr && result == tvvt::TVVT_SUCCESS;
    if (!SizeNodeTable(haveLists ? *teams : kNoTeams, haveLists ? *adapters : kNoAdapters)) {
        Thaw();
        ShowFailure(u"Not enough memory to perform the operation\n");
    } else {
        wxTreeItemId hidden = AddRoot(wxString());
        wxTreeItemId teamsRoot = AddFolder(hidden, kFolderTeams, kRoleTopFolder, nullptr);
        wxTreeItemId makerRoot = AddFolder(hidden, kFolderMakerAdapters, kRoleTopFolder, nullptr);
        wxTreeItemId otherRoot = AddFolder(hidden, kFolderOtherAdapters, kRoleTopFolder, nullptr);
        if (!haveLists) {
            Thaw();
            ShowFailure(std::u16string(tvvt::tvvt_get_result_text(result)) + u". Please try again\n");
        } else {
            // Every node's connection from one walk of the connections.
            connectionStates_ = views::ConnectionStates::Read(g_TheApp.hNetshell);
            FillTeams(teamsRoot, *teams);
            FillMakerAdapters(makerRoot, *teams, *adapters);
            FillOtherAdapters(otherRoot, *adapters);
            SetBackgroundColour(kBackground);
            Thaw();
            RestoreSelection(remembered);
            if (page_) page_->ShowSelectedNodeData();
        }
    }
    if (statusBar_) statusBar_->End();
    ++refreshesDone_;
}

void CTreeCtrl_TeamsAndAdapters::OnRefreshCommand() {
    BusyScope busy;
    if (!busy.Acquired()) return;
    RefreshTree();
}

// --- Context menu -------------------------------------------------------------------------------

std::unique_ptr<wxMenu> BuildNodeMenu(std::uint32_t role, const TeamsList* teams, win::GUID menuTeamIds[16]) {
    const toolkit::MenuTemplate* resource = res::FindMenu(res::IDR_TEAM_MENU);
    std::unique_ptr<wxMenu> menu = toolkit::BuildMenu(resource->popups.front());
    using namespace res;
    auto enable = [&](int id, bool on) {
        if (wxMenuItem* item = menu->FindItem(toolkit::ToWxId(id))) item->Enable(on);
    };
    static const int kAll[] = {ID_CREATE_TEAM, ID_SAVE_TO_FILE, ID_RESTORE_FROM_FILE, ID_DELETE_TEAM,
                               ID_MODIFY_TEAM, ID_RELOAD_TEAM,  ID_REMOVE_FROM_TEAM,  ID_ADD_VLAN,
                               ID_MODIFY_VLAN, ID_CUSTOM_SETTINGS};
    struct Row {
        std::uint32_t role;
        std::vector<int> enabled;
        bool addToTeam;
    };
    static const Row kRows[] = {
        {kRoleTopFolder, {ID_CREATE_TEAM, ID_SAVE_TO_FILE, ID_RESTORE_FROM_FILE, ID_CUSTOM_SETTINGS}, false},
        {kRoleTeam, {ID_DELETE_TEAM, ID_MODIFY_TEAM, ID_RELOAD_TEAM, ID_ADD_VLAN, ID_CUSTOM_SETTINGS}, false},
        {kRoleTeamFolder, {ID_CUSTOM_SETTINGS}, false},
        {kRoleFreeAdapter, {ID_ADD_VLAN, ID_CUSTOM_SETTINGS}, true},
        {kRoleMember, {ID_REMOVE_FROM_TEAM, ID_CUSTOM_SETTINGS}, false},
        {kRoleVirtual, {ID_REMOVE_FROM_TEAM, ID_MODIFY_VLAN, ID_CUSTOM_SETTINGS}, false},
    };
    enable(ID_REFRESH, true);
    const Row* row = nullptr;
    for (const Row& r : kRows)
        if (r.role == role) row = &r;
    constexpr std::size_t kAddToTeamPosition = 7;
    wxMenuItem* addToTeam = menu->FindItemByPosition(kAddToTeamPosition);
    if (row != nullptr) {
        for (int id : kAll) enable(id, std::find(row->enabled.begin(), row->enabled.end(), id) != row->enabled.end());
        addToTeam->Enable(row->addToTeam);
    }
    if (row != nullptr && row->addToTeam) {
        wxMenu* sub = addToTeam->GetSubMenu();
        std::uint32_t count = teams ? std::min(teams->count, tvvt::kMaxTeams) : 0;
        for (std::uint32_t slot = 0; slot < tvvt::kMaxTeams; ++slot) {
            int id = toolkit::ToWxId(ID_ADD_TO_TEAM_FIRST + static_cast<int>(slot));
            const TeamRecord* team = slot < count ? &teams->teams[slot] : nullptr;
            std::u16string name = team ? Label(team->name) : std::u16string();
            if (team != nullptr && !name.empty() && team->type != tvvt::kTeamVlan) {
                sub->SetLabel(id, wxControl::EscapeMnemonics(toolkit::ToWx(name)));
                menuTeamIds[slot] = team->id;
            } else {
                sub->Destroy(id);
                menuTeamIds[slot] = win::GUID{};
            }
        }
    }
    return menu;
}

void CTreeCtrl_TeamsAndAdapters::OpenContextMenu(const wxTreeItemId& item, const wxPoint& screenPoint) {
    std::optional<std::size_t> index = IndexOf(item);
    if (!index) return;
    NodeKey clicked;
    std::unique_ptr<wxMenu> menu;
    {
        BusyScope busy;
        if (!busy.Acquired()) return;
        currentNode_ = *index;
        clicked = KeyOf(nodes_[*index]);
        menu = BuildNodeMenu(nodes_[*index].role, g_TheApp.pGlobalTeamsList, menuTeamIds_);
    }
    // The right click selected the item already; from the keyboard it is the selection.
    if (GetSelection() != item) SelectItem(item);
    int chosen = toolkit::GetInteraction().PopupMenu(this, *menu, ScreenToClient(screenPoint));
    menu.reset();
    if (chosen == wxID_NONE || chosen == wxID_ANY) return;
    RunCommand(toolkit::FromWxId(chosen), clicked);
}

void CTreeCtrl_TeamsAndAdapters::RunCommand(int systemId, const NodeKey& clicked) {
    // A refresh may have run while the menu was open: act on the clicked node as it is now, or on
    // nothing when it is gone.
    const NodeEntry* node = FindNode(clicked, true);
    if (node == nullptr || page_ == nullptr) {
        toolkit::UiTrace(u"command %d: the node is gone\n", systemId);
        return;
    }
    currentNode_ = static_cast<std::size_t>(node - nodes_.data());
    CommandContext context{*page_, *this, *node, statusBar_, toolkit::GetInteraction(), systemId, nullptr};
    if (systemId >= res::ID_ADD_TO_TEAM_FIRST && systemId <= res::ID_ADD_TO_TEAM_LAST)
        context.menuTeamId = &menuTeamIds_[systemId - res::ID_ADD_TO_TEAM_FIRST];
    DispatchCommand(context);
}

void CTreeCtrl_TeamsAndAdapters::OnSelChanging(wxTreeEvent& event) {
    // While busy a click must not select what the Team Data view will not show.
    if (!selectingInternally_ && g_TheApp.dwIsBusy != 0) event.Veto();
}

void CTreeCtrl_TeamsAndAdapters::OnItemMenu(wxTreeEvent& event) {
    // A right click and the Menu key both end here (one path only, or the menu opens twice).
    wxPoint at = event.GetPoint();
    if (at == wxDefaultPosition) {
        wxRect rect;
        if (GetBoundingRect(event.GetItem(), rect, true)) at = rect.GetPosition() + wxPoint(4, rect.height / 2);
    }
    OpenContextMenu(event.GetItem(), ClientToScreen(at));
}

void CTreeCtrl_TeamsAndAdapters::OnContextMenu(wxContextMenuEvent& event) {
    // Only Shift+F10 (at -1,-1) comes this way alone; a right click came through OnItemMenu.
    if (event.GetPosition() != wxDefaultPosition) return;
    wxTreeItemId item = GetSelection();
    wxRect rect;
    if (!IndexOf(item) || !GetBoundingRect(item, rect, true)) return;
    OpenContextMenu(item, ClientToScreen(rect.GetPosition() + wxPoint(4, rect.height / 2)));
}
