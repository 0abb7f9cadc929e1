// The Teams and Adapters tree (control 1001): every team with its member and virtual adapters,
// the maker's adapters and the other vendors' adapters, refreshed from fresh lists, with a context
// menu whose items follow the role of the clicked node.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <wx/treectrl.h>

#include "platform/guid.h"
#include "platform/types.h"
#include "toolkit/busy.h"
#include "toolkit/progress_indicator.h"
#include "tvvtapi/records.h"
#include "tvvtapi/result_codes.h"
#include "views/connection_state.h"

class wxMenu;

// Node kinds and roles.
enum NodeKindValue : std::uint32_t { kNodeFolder = 0, kNodeTeam = 1, kNodeAdapter = 2, kNodeVirtual = 3 };
enum NodeRole : std::uint32_t {
    kRoleTopFolder = 0,
    kRoleTeam = 1,
    kRoleTeamFolder = 2,
    kRoleFreeAdapter = 3,
    kRoleMember = 4,
    kRoleVirtual = 5,
};
// Folder indexes; 0, 3 and 4 are the roots, 1 and 2 hang under each team.
enum FolderIndex : std::uint32_t {
    kFolderTeams = 0,
    kFolderVirtualAdapters = 1,
    kFolderPhysicalAdapters = 2,
    kFolderMakerAdapters = 3,
    kFolderOtherAdapters = 4,
};
const char16_t* FolderName(std::uint32_t folderIndex);

// One per tree item; the item's data is the entry's index. Record pointers point into the global
// lists and are valid until the next refresh rewrites them.
struct NodeEntry {
    wxTreeItemId item;
    std::uint32_t kind = kNodeFolder;
    std::uint32_t role = kRoleTopFolder;
    const tvvt::TeamRecord* team = nullptr;  // the node's team; null for folders at the root and free adapters
    std::uint32_t folderIndex = 0;           // folders only
    const tvvt::AdapterRecord* adapter = nullptr;
    const tvvt::VirtualRecord* virtualAdapter = nullptr;
    std::uint32_t connectionState = 0;
    std::uint32_t inTeamStatus = 0;
};

// What identifies a node across refreshes: its kind and folder index, its own id (team, adapter
// or virtual adapter) and, for a folder under a team, the team's id.
struct NodeKey {
    std::uint32_t kind = kNodeFolder;
    std::uint32_t folderIndex = 0;
    win::GUID id{};
    win::GUID teamId{};
};

// The image of an adapter or virtual adapter node by its state (5: a member the driver did not bind).
int StateImage(std::uint32_t state);

// Menu 134's popup with the items the role allows enabled and the others grayed. For role 3 the
// "Add to Team" submenu lists the teams of `teams` (Vlan teams left out) under their names, and
// `menuTeamIds` gets each listed team's id by slot.
std::unique_ptr<wxMenu> BuildNodeMenu(std::uint32_t role, const tvvt::TeamsList* teams, win::GUID menuTeamIds[16]);

// What the page hands the tree: the shared lists it shows, the busy flag, the progress indicator,
// and where a restored selection and a chosen command go.
class TeamsTreeHost {
public:
    virtual ~TeamsTreeHost() = default;
    virtual toolkit::BusyFlag& Busy() = 0;
    // The global lists, rewritten by every refresh; null when they could not be made.
    virtual tvvt::TeamsList* Teams() = 0;
    virtual tvvt::AdaptersList* Adapters() = 0;
    // The network-connections module the connection states come from.
    virtual win::HMODULE Netshell() = 0;
    // A refresh rebuilt the tree and selected its node again.
    virtual void SelectionRestored() = 0;
    // The command chosen from the menu of `node` (as the tree has it now); `menuTeamId` is the
    // team of an "Add to Team" slot, otherwise null.
    virtual void RunCommand(int systemId, const NodeEntry& node, const win::GUID* menuTeamId) = 0;
};

class CTreeCtrl_TeamsAndAdapters : public wxTreeCtrl {
public:
    CTreeCtrl_TeamsAndAdapters(wxWindow* parent, int id, const wxPoint& at, const wxSize& size, long style);
    ~CTreeCtrl_TeamsAndAdapters() override;

    void SetHost(TeamsTreeHost* host) { host_ = host; }
    void SetProgress(ProgressIndicator* progress) { progress_ = progress; }

    // Rebuilds the global lists and brings the tree to what they give: the items that stay are
    // kept, only what differs is changed, and the result is the tree a rebuild from nothing gives
    // (items, order, images, expansion, selection). The outcome is shown to the user. The caller
    // holds the busy flag.
    void RefreshTree();
    // Refreshes begun and ended (one runs at a time).
    unsigned RefreshesStarted() const { return refreshesStarted_; }
    unsigned RefreshesDone() const { return refreshesDone_; }
    // The Refresh command: the refresh under the busy flag, nothing when busy.
    void OnRefreshCommand();

    // Opens the context menu of `item` at `screenPoint` as a right click does, and runs the chosen
    // command on that node.
    void OpenContextMenu(const wxTreeItemId& item, const wxPoint& screenPoint);

    const NodeEntry* CurrentNode() const;
    const NodeEntry* NodeAt(std::size_t index) const;
    std::size_t NodeCount() const { return nodes_.size(); }
    std::size_t NodeCapacity() const { return nodes_.capacity(); }
    void SetCurrentNodeIndex(std::size_t index) { currentNode_ = index; }
    // The node's index from its item, if the item is one of ours.
    std::optional<std::size_t> IndexOf(const wxTreeItemId& item) const;
    // The first node, depth first from the roots, that `key` names; a folder by its index alone
    // unless `sameTeam` asks for the folder of the key's team.
    const NodeEntry* FindNode(const NodeKey& key, bool sameTeam = false) const;
    static NodeKey KeyOf(const NodeEntry& node);
    const win::GUID& MenuTeamId(int slot) const { return menuTeamIds_[slot]; }

    // Selects an item from our own code: never vetoed by the busy rule.
    void SelectItemInternally(const wxTreeItemId& item);

private:
    tvvt::ResultCode RefreshGlobalLists();
    bool SizeNodeTable(const tvvt::TeamsList& teams, const tvvt::AdaptersList& adapters);
    // The refresh plans the new tree first: a node entry per item and what its item shows, each
    // after its parent (kNoNode: a root).
    static constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);
    struct PlannedNode {
        std::size_t parent;
        wxString text;
        int image;
        bool expanded;
    };
    // The node's index in the table, or kNoNode when the table is full.
    std::size_t AddNode(std::size_t parent, const std::u16string& text, int image, const NodeEntry& entry);
    std::size_t AddFolder(std::size_t parent, std::uint32_t folderIndex, std::uint32_t role,
                          const tvvt::TeamRecord* team);
    void PlanExpanded(std::size_t node);
    void FillTeams(std::size_t root, const tvvt::TeamsList& teams);
    // A node for each virtual adapter of `team`, under `parent`.
    void AddVirtualNodes(std::size_t parent, const tvvt::TeamRecord& team);
    void FillMakerAdapters(std::size_t root, const tvvt::TeamsList& teams, const tvvt::AdaptersList& adapters);
    void FillOtherAdapters(std::size_t root, const tvvt::AdaptersList& adapters);
    // Makes the items the plan: keeps an item whose node is still there (its text and image set
    // when they changed), removes the others and inserts the new ones in their places. `oldKeys`
    // says what each item's former entry stood for.
    void ApplyPlan(const std::vector<NodeKey>& oldKeys);
    void SyncChildren(const wxTreeItemId& parent, const std::vector<std::size_t>& wanted,
                      const std::vector<NodeKey>& oldKeys);
    wxTreeItemId InsertPlanned(const wxTreeItemId& parent, std::size_t position, std::size_t node);
    // Freezes the tree before its first change of a refresh.
    void ChangeTree();
    void RestoreSelection(const std::optional<NodeKey>& remembered);
    void ShowFailure(const std::u16string& message);
    void RunCommand(int systemId, const NodeKey& clicked);
    std::uint32_t StateOf(const win::GUID& id) const;

    void OnSelChanging(wxTreeEvent& event);
    void OnItemMenu(wxTreeEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    TeamsTreeHost* host_ = nullptr;
    ProgressIndicator* progress_ = nullptr;
    std::vector<NodeEntry> nodes_;  // its capacity is the table's size: grown when needed, never shrunk
    std::size_t currentNode_ = 0;
    // The node selected before a failed refresh, for the next one to select again.
    std::optional<NodeKey> heldSelection_;
    win::GUID menuTeamIds_[16]{};
    std::mutex listsLock_;  // guards the rewriting of the global lists
    bool selectingInternally_ = false;
    views::ConnectionStates connectionStates_;
    std::vector<PlannedNode> planned_;                // the refresh's plan, by node index
    std::vector<std::vector<std::size_t>> children_;  // the plan's children of each node; roots last
    bool changing_ = false;                           // the refresh changed the items (frozen)
    unsigned refreshesStarted_ = 0;
    unsigned refreshesDone_ = 0;
};
