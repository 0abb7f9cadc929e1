/*
 * Shows the teams and adapters as a tree under three top folders and runs the context menu on its
 * nodes. A refresh rereads the global lists, fills the node table and a plan parallel to it,
 * changes the tree items to match the plan, then finds the earlier selection again. An item holds
 * just an index into the table, and table entries point into the host's lists, so both go stale at
 * a refresh; what must survive one is kept as a NodeKey. The host's busy flag keeps refresh
 * commands, menus and the user's selections from running into other work.
 */
#include "views/teams_tree.h"

#include <algorithm>
#include <cstring>

#include <wx/menu.h>

#include "platform/guid.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "resources/images.h"
#include "resources/menus.h"
#include "resources/resource_ids.h"
#include "toolkit/ids.h"
#include "toolkit/interaction.h"
#include "toolkit/light_box.h"
#include "toolkit/message.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"
#include "views/driver_status.h"
#include "views/ui_trace.h"

namespace {

using tvvt::AdapterRecord;
using tvvt::AdaptersList;
using tvvt::TeamRecord;
using tvvt::TeamsList;
using tvvt::VirtualRecord;
using views::kAdapterConnected;
using views::kAdapterMediaDisconnected;
using views::kAdapterNotBound;

// The item's data: its entry's index in the node table (0 is a valid index).
class NodeIndexData : public wxTreeItemData {
public:
    explicit NodeIndexData(std::size_t index) : index(index) {}
    std::size_t index;
};

// Pairs old items with new nodes in SyncChildren. The team id matters for folders: the "Virtual
// Adapters" folders of two teams have the same kind and folder index and differ in nothing else.
bool SameNodeKey(const NodeKey& a, const NodeKey& b) {
    return a.kind == b.kind && a.folderIndex == b.folderIndex && a.id == b.id && a.teamId == b.teamId;
}

// Counts as the records allow them, so the table is sized and filled alike.
using tvvt::MemberCount;
using tvvt::TeamCount;
using tvvt::VirtualCount;
std::uint32_t AdapterCount(const AdaptersList& adapters) {
    return std::min(adapters.count, tvvt::kMaxAdapters);
}

template <std::size_t N>
std::u16string Label(const char16_t (&field)[N]) {
    return std::u16string(tvvt::FieldText(field));
}

}  // namespace

// The folder index is the position in the array: 0 gives "Teams", 4 "Other Vendor Adapters", and 5
// or more an empty text.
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

CTreeCtrl_TeamsAndAdapters::CTreeCtrl_TeamsAndAdapters(wxWindow* parent, int id, const wxPoint& at, const wxSize& size,
                                                       long style)
    : wxTreeCtrl(parent, id, at, size, style) {
    Bind(wxEVT_TREE_SEL_CHANGING, &CTreeCtrl_TeamsAndAdapters::OnSelChanging, this);
    Bind(wxEVT_TREE_ITEM_MENU, &CTreeCtrl_TeamsAndAdapters::OnItemMenu, this);
    Bind(wxEVT_CONTEXT_MENU, &CTreeCtrl_TeamsAndAdapters::OnContextMenu, this);
}

CTreeCtrl_TeamsAndAdapters::~CTreeCtrl_TeamsAndAdapters() = default;

// An index outside the table gives null, which is how callers learn that there is no current node.
const NodeEntry* CTreeCtrl_TeamsAndAdapters::NodeAt(std::size_t index) const {
    return index < nodes_.size() ? &nodes_[index] : nullptr;
}

const NodeEntry* CTreeCtrl_TeamsAndAdapters::CurrentNode() const {
    return NodeAt(currentNode_);
}

// Gives nothing for an invalid item and for the hidden root, which is added without data.
std::optional<std::size_t> CTreeCtrl_TeamsAndAdapters::IndexOf(const wxTreeItemId& item) const {
    if (!item.IsOk()) return std::nullopt;
    auto* data = dynamic_cast<NodeIndexData*>(GetItemData(item));
    if (data == nullptr || data->index >= nodes_.size()) return std::nullopt;
    return data->index;
}

// Reads the ids through the entry's record pointers, so it must run while the lists still hold
// what the table was filled from. Top folders have no team and keep an empty teamId; a member's
// key does not name its team.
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

// With `sameTeam` false a folder matches by its index alone, so the first team's folder answers
// for any team's key. RunCommand passes true, so that a command cannot land on another team's
// folder. Other kinds match by id, so an adapter is still found after it joined or left a team.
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
    TeamsList* teams = host_ ? host_->Teams() : nullptr;
    AdaptersList* adapters = host_ ? host_->Adapters() : nullptr;
    if (teams == nullptr || adapters == nullptr) return tvvt::TVVT_E_ALLOC_FAILED;
    // From here on the entries of the old node table point at cleared records; RefreshTree has
    // taken their keys by now.
    std::memset(teams, 0, sizeof(TeamsList));
    std::memset(adapters, 0, tvvt::kShortAdaptersListBytes);
    return tvvt::tvvt_get_teams_and_adapters(teams, adapters);
}

bool CTreeCtrl_TeamsAndAdapters::SizeNodeTable(const TeamsList& teams, const AdaptersList& adapters) {
    // Three top folders plus the adapters, then for a team its own node, its two folders, its
    // members and its virtual adapters. Four adapters and one team with two members and one
    // virtual adapter need 3 + 4 + 3 + 2 + 1 = 13. It is an upper bound: a Vlan team gets no
    // folders, and its members get no nodes.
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

std::size_t CTreeCtrl_TeamsAndAdapters::AddNode(std::size_t parent, const std::u16string& text, int image,
                                                const NodeEntry& entry) {
    // The table was sized for every node the lists can give; never grow it while items point in.
    if (nodes_.size() >= nodes_.capacity()) return kNoNode;
    nodes_.push_back(entry);
    // Pushed together with the entry, so one index names the same node in `nodes_` and `planned_`.
    // The parent is given by that index too, as no tree item need exist yet.
    planned_.push_back({parent, toolkit::ToWx(text), image, false});
    return nodes_.size() - 1;
}

std::size_t CTreeCtrl_TeamsAndAdapters::AddFolder(std::size_t parent, std::uint32_t folderIndex, std::uint32_t role,
                                                  const TeamRecord* team) {
    NodeEntry entry;
    entry.kind = kNodeFolder;
    entry.role = role;
    entry.folderIndex = folderIndex;
    entry.team = team;
    return AddNode(parent, FolderName(folderIndex), res::IMG_FOLDER, entry);
}

// Leaves out the Vlan teams, which FillMakerAdapters shows. The tree order of siblings is the
// order in which they are added under one parent, so the virtual folder stands above the physical
// one although the members are added before the virtual adapters.
void CTreeCtrl_TeamsAndAdapters::FillTeams(std::size_t root, const TeamsList& teams) {
    for (std::uint32_t t = 0; t < TeamCount(teams); ++t) {
        const TeamRecord& team = teams.teams[t];
        if (team.type == tvvt::kTeamVlan) continue;
        NodeEntry teamEntry;
        teamEntry.kind = kNodeTeam;
        teamEntry.role = kRoleTeam;
        teamEntry.team = &team;
        std::size_t teamItem = AddNode(root, Label(team.name), res::IMG_TEAM, teamEntry);
        if (teamItem == kNoNode) return;
        // The driver's members of the team, asked once for all of them.
        std::vector<std::u16string> bound = views::TeamStatusMemberIds(team);
        std::size_t virtuals = AddFolder(teamItem, kFolderVirtualAdapters, kRoleTeamFolder, &team);
        std::size_t physical = AddFolder(teamItem, kFolderPhysicalAdapters, kRoleTeamFolder, &team);
        for (std::uint32_t m = 0; m < MemberCount(team); ++m) {
            const AdapterRecord& member = team.members[m];
            NodeEntry entry;
            entry.kind = kNodeAdapter;
            entry.role = kRoleMember;
            entry.team = &team;
            entry.adapter = &member;
            entry.connectionState = StateOf(member.id);
            // TeamStatusMemberIds gives the ids as text, so the member's id is turned into text to
            // be compared.
            std::u16string id = win::GuidToString(member.id);
            entry.inTeamStatus = std::find(bound.begin(), bound.end(), id) != bound.end() ? 1 : 0;
            // A member the driver does not list is drawn as not bound, whatever its connection
            // says. The entry keeps the real connection state beside `inTeamStatus`.
            std::uint32_t state = entry.inTeamStatus ? entry.connectionState : std::uint32_t{kAdapterNotBound};
            AddNode(physical, Label(member.name), StateImage(state), entry);
        }
        AddVirtualNodes(virtuals, team);
        PlanExpanded(teamItem);
        PlanExpanded(virtuals);
        PlanExpanded(physical);
    }
    PlanExpanded(root);
}

// Serves both kinds of team: an ordinary one passes its "Virtual Adapters" folder as the parent, a
// Vlan team its own node.
void CTreeCtrl_TeamsAndAdapters::AddVirtualNodes(std::size_t parent, const TeamRecord& team) {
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

void CTreeCtrl_TeamsAndAdapters::FillMakerAdapters(std::size_t root, const TeamsList& teams,
                                                   const AdaptersList& adapters) {
    // A standalone adapter's VLANs live in its hidden Vlan team, shown here under the adapter's name.
    for (std::uint32_t t = 0; t < TeamCount(teams); ++t) {
        const TeamRecord& team = teams.teams[t];
        if (team.type != tvvt::kTeamVlan) continue;
        NodeEntry teamEntry;
        teamEntry.kind = kNodeTeam;
        teamEntry.role = kRoleTeam;
        teamEntry.team = &team;
        std::size_t teamItem = AddNode(root, Label(team.name), res::IMG_TEAM, teamEntry);
        if (teamItem == kNoNode) return;
        AddVirtualNodes(teamItem, team);
        PlanExpanded(teamItem);
    }
    // Second pass, so the Vlan teams stand above the adapters. These entries have no team, unlike
    // those of team members.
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
    PlanExpanded(root);
}

void CTreeCtrl_TeamsAndAdapters::FillOtherAdapters(std::size_t root, const AdaptersList& adapters) {
    for (std::uint32_t a = 0; a < AdapterCount(adapters); ++a) {
        const AdapterRecord& adapter = adapters.adapters[a];
        // The reverse of the test in FillMakerAdapters, so an adapter of the list belongs to one
        // of the two folders and not to both.
        if (tvvt::tvvt_is_maker_adapter(adapter)) continue;
        NodeEntry entry;
        entry.kind = kNodeAdapter;
        entry.role = kRoleFreeAdapter;
        entry.adapter = &adapter;
        entry.connectionState = StateOf(adapter.id);
        AddNode(root, Label(adapter.name), StateImage(entry.connectionState), entry);
    }
    PlanExpanded(root);
}

// Looks into the states RefreshTree read before the fills, so it asks the system nothing per node.
std::uint32_t CTreeCtrl_TeamsAndAdapters::StateOf(const win::GUID& id) const {
    return static_cast<std::uint32_t>(connectionStates_.Of(id));
}

// The flag lets this selection past OnSelChanging, which would veto it while the host is busy, as
// it is during a refresh command.
void CTreeCtrl_TeamsAndAdapters::SelectItemInternally(const wxTreeItemId& item) {
    selectingInternally_ = true;
    SelectItem(item);
    selectingInternally_ = false;
}

void CTreeCtrl_TeamsAndAdapters::RestoreSelection(const std::optional<NodeKey>& remembered) {
    const NodeEntry* node = remembered ? FindNode(*remembered) : nullptr;
    // When the remembered node is gone the first table entry is taken, which is the "Teams" folder
    // because RefreshTree adds it first.
    if (node == nullptr) node = nodes_.empty() ? nullptr : &nodes_.front();  // "Teams"
    if (node == nullptr) return;
    // Set before the item is selected, so a selection handler that asks for the current node gets
    // the new one. The subtraction works because `node` points into `nodes_`.
    currentNode_ = static_cast<std::size_t>(node - nodes_.data());
    SelectItemInternally(node->item);
    EnsureVisible(node->item);
}

void CTreeCtrl_TeamsAndAdapters::ShowFailure(const std::u16string& message) {
    if (progress_) progress_->Pause();
    toolkit::Message(this, message, toolkit::MessageIcon::Error);
}

// Just notes the wish; the tree is expanded later, and only where the node has children. An index
// past the plan, as for a folder that found no room, is ignored.
void CTreeCtrl_TeamsAndAdapters::PlanExpanded(std::size_t node) {
    if (node < planned_.size()) planned_[node].expanded = true;
}

// Must be called before any change to the items. The first call of a refresh freezes the tree and
// later ones do nothing, so one Thaw in RefreshTree balances it; a refresh that finds nothing to
// change never freezes at all.
void CTreeCtrl_TeamsAndAdapters::ChangeTree() {
    if (changing_) return;
    changing_ = true;
    // Laid out and drawn once, when the tree is whole again.
    Freeze();
}

wxTreeItemId CTreeCtrl_TeamsAndAdapters::InsertPlanned(const wxTreeItemId& parent, std::size_t position,
                                                       std::size_t node) {
    ChangeTree();
    const PlannedNode& plan = planned_[node];
    // The tree owns the NodeIndexData and deletes it with the item.
    wxTreeItemId item = InsertItem(parent, position, plan.text, plan.image, plan.image, new NodeIndexData(node));
    nodes_[node].item = item;
    std::size_t at = 0;
    // Inserts the whole subtree, and does so before Expand, which needs children to open.
    for (std::size_t child : children_[node]) InsertPlanned(item, at++, child);
    if (plan.expanded && !children_[node].empty()) Expand(item);
    return item;
}

// Turns the existing children into `wanted` in one forward pass. After a round the first position
// + 1 children are the wanted ones, and the old ones not yet looked at follow them, so `position`
// is the right place to insert. With A, B, C in the tree and A, C, B wanted, A stays, B is deleted
// to reach C, and B is inserted anew at position 2.
void CTreeCtrl_TeamsAndAdapters::SyncChildren(const wxTreeItemId& parent, const std::vector<std::size_t>& wanted,
                                              const std::vector<NodeKey>& oldKeys) {
    // Collected beforehand, since deleting and inserting while walking with the cookie would upset
    // the walk.
    std::vector<wxTreeItemId> existing;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = GetFirstChild(parent, cookie); item.IsOk(); item = GetNextChild(parent, cookie))
        existing.push_back(item);
    // An item not yet handled still carries its index in the old table, so it is looked up in
    // `oldKeys`, not in `nodes_`. Kept items get their new index below, but the search starts at
    // `next` and does not come back to them.
    auto keyOf = [&](const wxTreeItemId& item) -> const NodeKey* {
        auto* data = dynamic_cast<NodeIndexData*>(GetItemData(item));
        return data != nullptr && data->index < oldKeys.size() ? &oldKeys[data->index] : nullptr;
    };
    auto remove = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            ChangeTree();
            Delete(existing[k]);
        }
    };
    std::size_t next = 0;  // the first existing child not yet kept or removed
    for (std::size_t position = 0; position < wanted.size(); ++position) {
        std::size_t node = wanted[position];
        NodeKey key = KeyOf(nodes_[node]);
        std::size_t found = next;
        while (found < existing.size()) {
            const NodeKey* old = keyOf(existing[found]);
            if (old != nullptr && SameNodeKey(*old, key)) break;
            ++found;
        }
        if (found == existing.size()) {
            InsertPlanned(parent, position, node);
            continue;
        }
        // Those before it are gone or come later in a new place: made again there.
        remove(next, found);
        next = found + 1;
        wxTreeItemId item = existing[found];
        const PlannedNode& plan = planned_[node];
        nodes_[node].item = item;
        // Points the kept item at its entry in the new table; with the old index, a click would
        // find another node.
        static_cast<NodeIndexData*>(GetItemData(item))->index = node;
        // Text and images are compared first so that an unchanged item causes neither a freeze nor
        // a redraw.
        if (GetItemText(item) != plan.text) {
            ChangeTree();
            SetItemText(item, plan.text);
        }
        if (GetItemImage(item) != plan.image || GetItemImage(item, wxTreeItemIcon_Selected) != plan.image) {
            ChangeTree();
            SetItemImage(item, plan.image);
            SetItemImage(item, plan.image, wxTreeItemIcon_Selected);
        }
        // Children come before the expansion, as an item that has just gained its first child
        // could not be opened without it. The planned state wins over the user's: a collapsed team
        // opens again.
        SyncChildren(item, children_[node], oldKeys);
        bool expanded = plan.expanded && !children_[node].empty();
        if (expanded != IsExpanded(item)) {
            ChangeTree();
            if (expanded) {
                Expand(item);
            } else {
                Collapse(item);
            }
        }
    }
    // What is left was matched by no wanted node.
    remove(next, existing.size());
}

void CTreeCtrl_TeamsAndAdapters::ApplyPlan(const std::vector<NodeKey>& oldKeys) {
    // The extra last slot collects the nodes without a parent: with 13 planned nodes,
    // children_[13] holds the three top folders.
    children_.assign(planned_.size() + 1, {});
    for (std::size_t node = 0; node < planned_.size(); ++node) {
        std::size_t parent = planned_[node].parent == kNoNode ? planned_.size() : planned_[node].parent;
        children_[parent].push_back(node);
    }
    wxTreeItemId hidden = GetRootItem();
    // The root is missing on the first refresh and after DeleteAllItems on the out of memory path.
    if (!hidden.IsOk()) {
        ChangeTree();
        hidden = AddRoot(wxString());
    }
    SyncChildren(hidden, children_.back(), oldKeys);
    planned_.clear();
    children_.clear();
}

void CTreeCtrl_TeamsAndAdapters::RefreshTree() {
    // A refresh shows what other programs changed, also at the end of a command.
    win::MachineCommand command;
    ++refreshesStarted_;
    if (progress_) {
        progress_->Begin();
        progress_->SetState(u"Refreshing");
    }
    // Stays empty when there is no current node, as after a failed refresh; the held selection is
    // used then.
    std::optional<NodeKey> remembered;
    if (const NodeEntry* current = CurrentNode()) remembered = KeyOf(*current);
    // What each item stands for, taken before the lists its entry points into are rewritten.
    std::vector<NodeKey> oldKeys;
    oldKeys.reserve(nodes_.size());
    for (const NodeEntry& node : nodes_) oldKeys.push_back(KeyOf(node));

    // The new tree is planned whole, then the items change only where they differ from it: the
    // result is the tree a rebuild from nothing gives, at the cost of what changed.
    planned_.clear();
    tvvt::ResultCode result = RefreshGlobalLists();
    const TeamsList* teams = host_ ? host_->Teams() : nullptr;
    const AdaptersList* adapters = host_ ? host_->Adapters() : nullptr;
    static const TeamsList kNoTeams{};
    static const AdaptersList kNoAdapters{};
    // A missing host list and a failed read are treated alike: the tree is planned from empty
    // lists and shows the three top folders with nothing in them.
    bool haveLists = teams != nullptr && adapters != nullptr && result == tvvt::TVVT_SUCCESS;
    if (!SizeNodeTable(haveLists ? *teams : kNoTeams, haveLists ? *adapters : kNoAdapters)) {
        // Written only when there is something to remember, so a second failure in a row does not
        // wipe the node held since the first.
        if (remembered) heldSelection_ = remembered;
        // Makes sure the tree is frozen, so that the Thaw below has its counterpart.
        ChangeTree();
        DeleteAllItems();
        Thaw();
        changing_ = false;
        ShowFailure(u"Not enough memory to perform the operation\n");
    } else {
        planned_.reserve(nodes_.capacity());
        // The three roots take the indices 0, 1 and 2 before anything else is added;
        // RestoreSelection relies on "Teams" being first.
        std::size_t teamsRoot = AddFolder(kNoNode, kFolderTeams, kRoleTopFolder, nullptr);
        std::size_t makerRoot = AddFolder(kNoNode, kFolderMakerAdapters, kRoleTopFolder, nullptr);
        std::size_t otherRoot = AddFolder(kNoNode, kFolderOtherAdapters, kRoleTopFolder, nullptr);
        if (haveLists) {
            // Every node's connection from one walk of the connections.
            connectionStates_ = views::ConnectionStates::Read(host_ ? host_->Netshell() : nullptr);
            FillTeams(teamsRoot, *teams);
            FillMakerAdapters(makerRoot, *teams, *adapters);
            FillOtherAdapters(otherRoot, *adapters);
        }
        ApplyPlan(oldKeys);
        if (!haveLists) {
            // As after a rebuild, no node is selected and the Team Data view keeps what it shows.
            // The hidden root holds the selection, or the tree would pick a neighbour of a
            // deleted item at idle and show its data; the node the user was on is kept for the
            // next refresh.
            currentNode_ = kNoNode;
            if (remembered) heldSelection_ = remembered;
            if (GetSelection() != GetRootItem()) SelectItemInternally(GetRootItem());
            // Thawed before the message, so the tree is not left frozen while the user reads it.
            if (changing_) Thaw();
            changing_ = false;
            ShowFailure(std::u16string(tvvt::tvvt_get_result_text(result)) + u". Please try again\n");
        } else {
            toolkit::PaintLight(*this);
            if (changing_) Thaw();
            changing_ = false;
            // The node current at the start comes first, then the one held since a failed refresh.
            // The held one is dropped after this success, or it could return much later.
            RestoreSelection(remembered ? remembered : heldSelection_);
            heldSelection_.reset();
            if (host_) host_->SelectionRestored();
        }
    }
    if (progress_) progress_->End();
    // Reached on the failure paths too, so the two counters are equal again after any refresh that
    // returns.
    ++refreshesDone_;
}

// When something else holds the busy flag the command is dropped, not queued. RefreshTree does not
// take the flag itself.
void CTreeCtrl_TeamsAndAdapters::OnRefreshCommand() {
    if (host_ == nullptr) return;
    toolkit::BusyHold busy(host_->Busy());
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
    static const int kAll[] = {ID_CREATE_TEAM, ID_SAVE_TO_FILE,   ID_RESTORE_FROM_FILE, ID_DELETE_TEAM,
                               ID_MODIFY_TEAM, ID_RELOAD_TEAM,    ID_REMOVE_FROM_TEAM,  ID_ADD_VLAN,
                               ID_MODIFY_VLAN, ID_CUSTOM_SETTINGS};
    struct Row {
        std::uint32_t role;
        std::vector<int> enabled;
        bool addToTeam;
    };
    // One row per role: commands of `kAll` missing from its list are grayed. Refresh is enabled
    // for all roles, outside the table.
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
    // Counted from 0, so the submenu must be the eighth entry of the menu template; moving entries
    // there means changing this number.
    constexpr std::size_t kAddToTeamPosition = 7;
    wxMenuItem* addToTeam = menu->FindItemByPosition(kAddToTeamPosition);
    if (row != nullptr) {
        for (int id : kAll) enable(id, std::find(row->enabled.begin(), row->enabled.end(), id) != row->enabled.end());
        addToTeam->Enable(row->addToTeam);
    }
    // Only a free adapter lists the teams; grayed elsewhere, the submenu has no placeholder names.
    {
        wxMenu* sub = addToTeam->GetSubMenu();
        std::uint32_t count = teams ? std::min(teams->count, tvvt::kMaxTeams) : 0;
        // The slot is the position in the team list, in the submenu ids and in `menuTeamIds`
        // alike, also when entries before it were removed. Slot 2 has the id ID_ADD_TO_TEAM_FIRST
        // + 2, and RunCommand finds its team in menuTeamIds[2].
        for (std::uint32_t slot = 0; slot < tvvt::kMaxTeams; ++slot) {
            int id = toolkit::ToWxId(ID_ADD_TO_TEAM_FIRST + static_cast<int>(slot));
            const TeamRecord* team = slot < count ? &teams->teams[slot] : nullptr;
            std::u16string name = team ? Label(team->name) : std::u16string();
            if (row != nullptr && row->addToTeam && team != nullptr && !name.empty() && team->type != tvvt::kTeamVlan) {
                // Escaped because a "&" in a team name would otherwise be taken as a shortcut
                // mark.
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
    // A key and not a pointer or index, because a refresh while the menu is open refills the node
    // table.
    NodeKey clicked;
    std::unique_ptr<wxMenu> menu;
    if (host_ == nullptr) return;
    {
        // Held just while the table and the lists are read. It must be released before the item is
        // selected below, or OnSelChanging would veto that selection.
        toolkit::BusyHold busy(host_->Busy());
        if (!busy.Acquired()) return;
        currentNode_ = *index;
        clicked = KeyOf(nodes_[*index]);
        menu = BuildNodeMenu(nodes_[*index].role, host_->Teams(), menuTeamIds_);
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
    if (node == nullptr || host_ == nullptr) {
        views::UiTrace(u"command %d: the node is gone\n", systemId);
        return;
    }
    // The index may differ from the one set when the menu opened, if a refresh ran in between.
    currentNode_ = static_cast<std::size_t>(node - nodes_.data());
    const win::GUID* menuTeamId = nullptr;
    // Passes the team id stored when the menu was built, so the choice means the team the user saw
    // even if the list has been reordered since. Other commands get null.
    if (systemId >= res::ID_ADD_TO_TEAM_FIRST && systemId <= res::ID_ADD_TO_TEAM_LAST)
        menuTeamId = &menuTeamIds_[systemId - res::ID_ADD_TO_TEAM_FIRST];
    host_->RunCommand(systemId, *node, menuTeamId);
}

void CTreeCtrl_TeamsAndAdapters::OnSelChanging(wxTreeEvent& event) {
    // While busy a click must not select what the Team Data view will not show.
    if (!selectingInternally_ && host_ && host_->Busy().IsSet()) event.Veto();
}

void CTreeCtrl_TeamsAndAdapters::OnItemMenu(wxTreeEvent& event) {
    // A right click and the Menu key both end here (one path only, or the menu opens twice).
    wxPoint at = event.GetPoint();
    // Without a mouse position the menu opens 4 pixels into the item's text, at half its height: a
    // rectangle at (20, 40) with height 18 gives (24, 49).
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
    // No menu opens when the selection is the hidden root, as after a failed refresh, or when the
    // item has no rectangle on screen.
    if (!IndexOf(item) || !GetBoundingRect(item, rect, true)) return;
    OpenContextMenu(item, ClientToScreen(rect.GetPosition() + wxPoint(4, rect.height / 2)));
}
