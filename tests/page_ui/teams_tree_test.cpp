// The Teams and Adapters tree: its menu by role, selection across refreshes, refresh failures,
// and the progress indicator around them.
#include <gtest/gtest.h>

#include <dirent.h>

#include <functional>
#include <optional>
#include <set>
#include <stdexcept>

#include <wx/app.h>
#include <wx/menu.h>

#include "page/busy.h"
#include "page/progress_status_bar.h"
#include "page/zv_config_app.h"
#include "platform/text.h"
#include "resources/resource_ids.h"
#include "tests/page_ui/page_fixture.h"
#include "tests/support/process.h"
#include "toolkit/ids.h"
#include "tvvtapi/tvvtapi.h"
#include "views/team_data_tree.h"
#include "views/teams_tree.h"

namespace {

using namespace res;
using zvtest::PageTest;

// Gives the commands as the resource ids the tests use. Separators are passed over. A submenu
// counts as 0 when it is enabled, and its own items are not looked at.
std::set<int> EnabledCommands(const wxMenu& menu) {
    std::set<int> enabled;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) continue;
        if (item->GetSubMenu()) {
            if (item->IsEnabled()) enabled.insert(0);  // the "Add to Team" submenu
            continue;
        }
        // The menu carries wx ids, which are turned back into resource ids here.
        if (item->IsEnabled()) enabled.insert(toolkit::FromWxId(item->GetId()));
    }
    return enabled;
}

// Compares whole sets, so an item that is enabled but should be gray fails the row just as a
// missing one does. The menus are built without a list of teams, as only the state of the items
// matters here.
TEST(NodeMenu, EachRoleEnablesItsItemsAndGraysTheRest) {
    struct Row {
        const char* role;
        std::uint32_t value;
        std::set<int> enabled;  // 0: the "Add to Team" submenu
    } rows[] = {
        {"top-level folder",
         kRoleTopFolder,
         {ID_CREATE_TEAM, ID_SAVE_TO_FILE, ID_RESTORE_FROM_FILE, ID_CUSTOM_SETTINGS, ID_REFRESH}},
        {"team",
         kRoleTeam,
         {ID_DELETE_TEAM, ID_MODIFY_TEAM, ID_RELOAD_TEAM, ID_ADD_VLAN, ID_CUSTOM_SETTINGS, ID_REFRESH}},
        {"folder under a team", kRoleTeamFolder, {ID_CUSTOM_SETTINGS, ID_REFRESH}},
        {"adapter in no team", kRoleFreeAdapter, {0, ID_ADD_VLAN, ID_CUSTOM_SETTINGS, ID_REFRESH}},
        {"member adapter", kRoleMember, {ID_REMOVE_FROM_TEAM, ID_CUSTOM_SETTINGS, ID_REFRESH}},
        {"virtual adapter", kRoleVirtual, {ID_REMOVE_FROM_TEAM, ID_MODIFY_VLAN, ID_CUSTOM_SETTINGS, ID_REFRESH}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.role);
        win::GUID ids[16]{};
        auto menu = BuildNodeMenu(row.value, nullptr, ids);
        EXPECT_EQ(EnabledCommands(*menu), row.enabled);
        // The menu's shape is the resource's: 15 positions, the submenu at 7, Refresh last.
        ASSERT_EQ(menu->GetMenuItemCount(), 15u);
        // Whatever the role, the submenu is there: a role that can't join a team has it grayed,
        // not removed.
        EXPECT_NE(menu->FindItemByPosition(7)->GetSubMenu(), nullptr);
        EXPECT_EQ(toolkit::FromWxId(menu->FindItemByPosition(14)->GetId()), ID_REFRESH);
    }
}

TEST(NodeMenu, AddToTeamListsTheTeamsThatExistUnderTheirNames) {
    // Four teams in slots 0 to 3. The one in slot 2 is of the Vlan type, which adapters are not
    // offered to join, so it leaves a gap between slots and menu lines.
    auto teams = std::make_unique<tvvt::TeamsList>();
    const char16_t* names[] = {u"Office", u"Storage", u"Trevik Converged Network Adapter", u"Backup"};
    std::uint32_t types[] = {tvvt::kTeamFailsafe, tvvt::kTeam8023adDynamic, tvvt::kTeamVlan,
                             tvvt::kTeamSwitchIndependent};
    teams->count = 4;
    for (int t = 0; t < 4; ++t) {
        std::u16string name = names[t];
        // copy writes no terminating zero. The name ends properly because make_unique has
        // value-initialized the list.
        name.copy(teams->teams[t].name, name.size());
        teams->teams[t].type = types[t];
        // The ids run from 0x100 to 0x103, so an id found in the result names the slot it came
        // from.
        teams->teams[t].id.Data1 = 0x100 + t;
    }
    // A stale slot past the count is no team.
    std::u16string(u"Gone").copy(teams->teams[5].name, 4);
    win::GUID ids[16]{};
    auto menu = BuildNodeMenu(kRoleFreeAdapter, teams.get(), ids);
    wxMenu* sub = menu->FindItemByPosition(7)->GetSubMenu();
    std::vector<std::string> labels;
    for (const wxMenuItem* item : sub->GetMenuItems())
        labels.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().utf8_string());
    // Storage is followed directly by Backup: neither the Vlan team nor the slot past the count
    // gets a line.
    EXPECT_EQ(labels, (std::vector<std::string>{"Select Team", "-", "Office", "Storage", "Backup"}));
    // Backup is at menu position 4 after the heading, the separator and two teams, but its command
    // is the first id plus 3, its slot in the list. The command must index ids by slot, so
    // counting menu lines instead would pick the wrong team.
    EXPECT_EQ(toolkit::FromWxId(sub->FindItemByPosition(4)->GetId()), ID_ADD_TO_TEAM_FIRST + 3);
    EXPECT_EQ(ids[0].Data1, 0x100u);
    EXPECT_EQ(ids[3].Data1, 0x103u);
    // The slot of the Vlan team stays zero rather than being closed up, so the ids after it keep
    // their places.
    EXPECT_EQ(ids[2], win::GUID{});
    EXPECT_EQ(ids[5], win::GUID{});
}

// Boots the profile but leaves opening the page to the test, so a test can boot a changed profile
// first.
class TreeTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        Boot(zvtest::TestProfile("teams.json"));
    }
    // The ASSERT leaves only this helper. When the path isn't found the failure is recorded and
    // the test goes on with the selection it had.
    void Select(const std::string& path) {
        wxTreeItemId item = Find(path);
        ASSERT_TRUE(item.IsOk()) << path;
        Tree().SelectItem(item);
    }
    // Looks the id up by name in the machine's present state. The result refers to one static,
    // which the next successful call overwrites, so copy it if two ids are needed at once.
    const win::GUID& AdapterId(const char16_t* name) {
        static win::GUID none{};
        for (auto& a : machine().Snapshot().adapters)
            if (a.name == name) {
                static win::GUID id;
                id = a.id;
                return id;
            }
        ADD_FAILURE();
        return none;
    }
};

TEST_F(TreeTest, SelectionComesBackAfterARefresh) {
    // A driver new enough that adapters may join teams.
    core::Profile profile = zvtest::TestProfile("teams.json");
    // Changes only the driver file's version in the profile. The second Boot then replaces the
    // machine that SetUp started.
    for (auto& f : profile.files)
        if (f.path == u"drivers\\tvge.sys") f.version = std::array<std::uint16_t, 4>{1, 0, 1, 0};
    Boot(profile);
    CPropertyPage4& page = OpenPage();
    // Where the selection stands before anything is chosen, and also where it falls back to when
    // the selected team is gone.
    EXPECT_EQ(SelectedPath(), "Teams");

    Select("Teams/Office");
    Refresh(page);
    EXPECT_EQ(SelectedPath(), "Teams/Office");

    // A folder under a team comes back as the first folder of its kind.
    Select("Teams/Storage/Physical Adapters");
    Refresh(page);
    // Storage's folder was selected, but Office is the first team, so its folder is the one found.
    // A folder does not remember its team.
    EXPECT_EQ(SelectedPath(), "Teams/Office/Physical Adapters");

    // An adapter that joined a team is found there.
    Select("Trevik Adapters/Trevik Gigabit Server Adapter #6");
    // Changes the team through the library and not through the page, so the tree learns of it only
    // from the refresh.
    ASSERT_EQ(tvvt::tvvt_add_adapter(&TeamId(u"Office"), &AdapterId(u"Trevik Gigabit Server Adapter #6")),
              tvvt::TVVT_SUCCESS);
    Refresh(page);
    EXPECT_EQ(SelectedPath(), "Teams/Office/Physical Adapters/Trevik Gigabit Server Adapter #6");

    // The selected team deleted: "Teams".
    Select("Teams/Storage");
    // A copy, taken while the team still exists.
    win::GUID storage = TeamId(u"Storage");
    ASSERT_EQ(tvvt::tvvt_destroy_team(&storage, 1), tvvt::TVVT_SUCCESS);
    Refresh(page);
    EXPECT_EQ(SelectedPath(), "Teams");
    EXPECT_FALSE(Find("Teams/Storage").IsOk());
    // No refresh above may have failed, as each failure would show a message.
    EXPECT_TRUE(script_.messages.empty());
}

TEST_F(TreeTest, TheNodeTableHoldsEveryNodeAndIsReusedWhenLargeEnough) {
    CPropertyPage4& page = OpenPage();
    // 3 roots, 2 teams with 2 folders each, 2 + 4 members, 1 + 2 virtuals, a Vlan team with 1,
    // and the 6 adapters in no team.
    EXPECT_EQ(Tree().NodeCount(), 3u + 2 * 3 + 6 + 3 + 1 + 1 + 6);
    std::size_t capacity = Tree().NodeCapacity();
    EXPECT_GE(capacity, Tree().NodeCount());
    win::GUID office = TeamId(u"Office");
    ASSERT_EQ(tvvt::tvvt_destroy_team(&office, 1), tvvt::TVVT_SUCCESS);
    Refresh(page);
    // The tree has fewer nodes without Office, so the table is large enough and must not be
    // allocated again.
    EXPECT_EQ(Tree().NodeCapacity(), capacity);
    // The table and the items must point at each other for each entry, also after the refresh has
    // moved nodes to other places.
    for (std::size_t i = 0; i < Tree().NodeCount(); ++i) EXPECT_EQ(Tree().IndexOf(Tree().NodeAt(i)->item), i);
}

// Everything the tree shows and the node table behind it, item by item, depth first.
std::string TreeState(CTreeCtrl_TeamsAndAdapters& tree) {
    std::string out;
    // A std::function, so that the lambda can call itself for the children.
    std::function<void(const wxTreeItemId&, int)> walk = [&](const wxTreeItemId& parent, int depth) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId i = tree.GetFirstChild(parent, cookie); i.IsOk(); i = tree.GetNextChild(parent, cookie)) {
            std::optional<std::size_t> index = tree.IndexOf(i);
            // An item without an entry in the table is written as "node none" and no entry is read
            // for it.
            const NodeEntry* node = index ? tree.NodeAt(*index) : nullptr;
            out += std::string(2 * depth, ' ') + tree.GetItemText(i).utf8_string() + " image " +
                   std::to_string(tree.GetItemImage(i)) + "/" +
                   std::to_string(tree.GetItemImage(i, wxTreeItemIcon_Selected)) +
                   (tree.IsExpanded(i) ? " expanded" : "") + (tree.IsSelected(i) ? " selected" : "") + " node " +
                   (index ? std::to_string(*index) : "none");
            // Also checks the way back: when the entry found for an item names a different item,
            // "(another item)" appears in the text and the comparison fails.
            if (node != nullptr)
                out += " kind " + std::to_string(node->kind) + " role " + std::to_string(node->role) + " state " +
                       std::to_string(node->connectionState) + "/" + std::to_string(node->inTeamStatus) +
                       (node->item == i ? "" : " (another item)");
            out += "\n";
            walk(i, depth + 1);
        }
    };
    walk(tree.GetRootItem(), 0);
    // Written as the text of the node's item, so it stays comparable between two trees whose items
    // differ. With no current node it is "none", as after a failed refresh.
    out += "current " + (tree.CurrentNode() ? tree.GetItemText(tree.CurrentNode()->item).utf8_string() : "none");
    return out;
}

// The Team Data view: its caption and every line.
std::string TeamDataState(CPropertyPage4& page) {
    std::string out = page.GetDlgItem(IDC_TEAM_DATA_GROUP)->GetLabel().utf8_string() + "\n";
    wxTreeCtrl& tree = *page.TeamDataTree();
    std::function<void(const wxTreeItemId&, int)> walk = [&](const wxTreeItemId& parent, int depth) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId i = tree.GetFirstChild(parent, cookie); i.IsOk(); i = tree.GetNextChild(parent, cookie)) {
            // A line beginning with "Packets " or "Bytes " is cut before its first "=" or ":", so
            // the name of the counter is still compared but its number is not. With neither sign
            // in it the line stays whole.
            std::string line = tree.GetItemText(i).utf8_string();
            // Traffic counters move between two reads.
            if (line.rfind("Packets ", 0) == 0 || line.rfind("Bytes ", 0) == 0)
                line = line.substr(0, line.find_first_of("=:"));
            out += std::string(2 * depth, ' ') + line + "\n";
            walk(i, depth + 1);
        }
    };
    // The view has no root item when a folder is selected. The result is then the caption alone.
    if (tree.GetRootItem().IsOk()) walk(tree.GetRootItem(), 0);
    return out;
}

// Lets the trees do what they do at idle (a tree whose selected item went picks another).
void Settle() {
    // Several rounds, as an idle handler may post events that only the next round handles.
    for (int i = 0; i < 3; ++i) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
    }
}

// A refresh changes only the items that differ, and ends with the tree a build from nothing gives.
TEST_F(TreeTest, ARefreshAfterChangesGivesTheTreeOfAFreshBuild) {
    CPropertyPage4& page = OpenPage();
    // Takes the machine's present state, edits it and puts it back, so the changes add up from row
    // to row. A later row may count on an earlier one.
    auto change = [&](const std::function<void(core::Profile&)>& edit) {
        core::Profile p = machine().Snapshot();
        edit(p);
        machine().Reset(p);
    };
    // Returns a reference into the profile passed in, so an edit through it changes that profile.
    // A wrong name throws, as there is nothing to refer to.
    auto team = [](core::Profile& p, const char16_t* name) -> core::TeamProfile& {
        for (auto& t : p.teams)
            if (t.name == name) return t;
        throw std::runtime_error("no team");
    };
    auto adapter = [](core::Profile& p, const char16_t* name) -> core::AdapterProfile& {
        for (auto& a : p.adapters)
            if (a.name == name) return a;
        throw std::runtime_error("no adapter");
    };
    // A failed refresh: the roots alone, and the Team Data view as it was.
    core::FaultProfile teamsQueryFails{"NotifyObject::ZvUiGetTeamsList", 0x80004005, win::FaultKind::HResult, 1, 0};
    // The rows run in order on one page and one machine, so they can't be moved freely: "Front
    // Office", for one, exists only after the row that renames Office.
    struct Row {
        const char* name;
        const char* select;  // selected before the change, or null
        std::function<void(core::Profile&)> edit;
        std::optional<core::FaultProfile> fault = std::nullopt;
        // Null leaves the path unchecked. The selection is still compared, as part of the tree's
        // state, with that of the fresh build.
        const char* selectedAfter = nullptr;
    } rows[] = {
        {"nothing changed", "Teams/Office", [](core::Profile&) {}},
        {"a member's cable pulled", "Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #1",
         [&](core::Profile& p) { adapter(p, u"Trevik Gigabit Server Adapter #1").cable = core::Cable::Unplugged; }},
        {"the selected member left its team", "Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #1",
         [&](core::Profile& p) {
             // The adapter itself stays in the profile and only its membership ends, so the
             // refresh has to find the selected adapter outside the team.
             std::erase(team(p, u"Storage").members, adapter(p, u"Trevik Gigabit Server Adapter #1").id);
         }},
        {"the teams query fails on a team", "Teams/Storage", [](core::Profile&) {}, teamsQueryFails},
        {"back after a failure: the team selected before it", nullptr, [](core::Profile&) {}, {}, "Teams/Storage"},
        {"the teams query fails on a member", "Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #2",
         [](core::Profile&) {}, teamsQueryFails},
        {"back after a failure: the member selected before it",
         nullptr,
         [](core::Profile&) {},
         {},
         "Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #2"},
        {"a team renamed", nullptr, [&](core::Profile& p) { team(p, u"Office").name = u"Front Office"; }},
        {"teams in another order", "Teams/Storage/Virtual Adapters/Vlan20",
         [](core::Profile& p) { std::swap(p.teams[0], p.teams[1]); }},
        {"a VLAN added and one renamed", nullptr,
         [&](core::Profile& p) {
             auto& storage = team(p, u"Storage");
             storage.virtuals[1].name = u"Vlan20 renamed";
             // The new VLAN gets an id of its own, while the renamed one keeps its id and changes
             // only its name.
             storage.virtuals.push_back({win::GUID{0x7E5A7199, 0, 0, {0x8E, 0, 0, 0, 0, 0, 0, 9}}, u"Vlan30", 1, 30});
         }},
        {"a member moved to the other team", "Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #2",
         [&](core::Profile& p) {
             auto& storage = team(p, u"Storage");
             // The id is copied before the member lists change, as it is needed for both of them.
             win::GUID moved = adapter(p, u"Trevik Gigabit Server Adapter #2").id;
             std::erase(storage.members, moved);
             // Goes in at the front, so the members already there move down by one and the tree
             // must insert before them rather than append.
             team(p, u"Front Office").members.insert(team(p, u"Front Office").members.begin(), moved);
         }},
        {"the selected team deleted", "Teams/Storage",
         [](core::Profile& p) { std::erase_if(p.teams, [](auto& t) { return t.name == u"Storage"; }); }},
        {"an adapter gone and one added", "Other Vendor Adapters/Oxbend Fast Ethernet Controller",
         [&](core::Profile& p) {
             // Copied out first: adapter() returns a reference into the list from which the
             // adapter is erased next.
             core::AdapterProfile added = adapter(p, u"Oxbend Fast Ethernet Controller");
             std::erase_if(p.adapters, [](auto& a) { return a.name == u"Oxbend Fast Ethernet Controller"; });
             // Flips bits of the id, so the copy counts as another adapter and not as the old one
             // under a new name.
             added.id.Data1 ^= 0x00FF0000;
             added.name = u"Oxbend Fast Ethernet Controller #2";
             p.adapters.insert(p.adapters.begin(), added);
         }},
        {"the last VLAN of the Vlan team gone", "Trevik Adapters/Trevik Converged Network Adapter/Vlan7",
         [&](core::Profile& p) { team(p, u"Trevik Converged Network Adapter").virtuals.clear(); }},
        {"every team gone", "Teams/Front Office/Physical Adapters", [](core::Profile& p) { p.teams.clear(); }},
    };
    std::size_t failures = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A null keeps the selection the row before ended with. The rows after a failure need
        // this, as they test what comes back by itself.
        if (row.select) Select(row.select);
        Settle();
        // Read before the change, since a failed refresh has to leave the Team Data exactly like
        // this.
        std::string shown = TeamDataState(page);
        // What the user collapsed comes back expanded, as a rebuild has it.
        if (wxTreeItemId office = Find("Teams/Front Office"); office.IsOk()) Tree().Collapse(office);
        change(row.edit);
        if (row.fault) machine().AddFault(*row.fault);
        // One answer for each refresh that may fail in a row: the first one and the rebuild below.
        // Setting the list anew drops answers a row without a failure didn't use.
        script_.answers = {toolkit::MessageAnswer::Ok, toolkit::MessageAnswer::Ok};
        Refresh(page);
        Settle();
        std::string refreshed = TreeState(Tree()) + "\n" + TeamDataState(page);
        if (row.fault) {
            EXPECT_EQ(TeamDataState(page), shown);
            // The selected node went with the items under the roots, and the failed refresh must
            // not put another in its place.
            EXPECT_EQ(Tree().CurrentNode(), nullptr);
            ++failures;
        }
        if (row.fault) {
            // The rebuild from nothing, failing the same way, over the same Team Data.
            Refresh(page);
            // The refresh before this one succeeds, as the fault is used up. The node is selected
            // again so that the rebuild fails from the same start. A row with a fault must
            // therefore name a node to select.
            Select(row.select);
            Settle();
            machine().AddFault(*row.fault);
        }
        // Leaves the next refresh no items to keep, so it has to build the whole tree.
        Tree().DeleteAllItems();
        Refresh(page);
        Settle();
        // The updated tree, read before the rebuild, against the one built from nothing.
        EXPECT_EQ(refreshed, TreeState(Tree()) + "\n" + TeamDataState(page));
        if (row.fault) {
            EXPECT_EQ(SelectedPath(), "");
        }
        if (row.selectedAfter) {
            EXPECT_EQ(SelectedPath(), row.selectedAfter);
        }
    }
    // Each row with a fault fails twice, once in the refresh and once in the rebuild: two such
    // rows make 4 messages. A message from any other row would break the count.
    EXPECT_EQ(script_.messages.size(), 2 * failures);
}

// Fails the refresh at three different queries. Each has its own message, made of the library's
// text for the result and the request to try again, but the tree and the progress must end the
// same way.
TEST_F(TreeTest, ARefreshThatFailsShowsTheMessageAndOnlyTheRoots) {
    struct Row {
        const char* name;
        core::FaultProfile fault;
        std::u16string message;
    } rows[] = {
        {"teams query",
         {"NotifyObject::ZvUiGetTeamsList", 0x80004005, win::FaultKind::HResult, -1, 0},
         std::u16string(tvvt::tvvt_get_result_text(tvvt::TVVT_E_TEAMS_LIST)) + u". Please try again\n"},
        {"adapters query",
         {"NotifyObject::ZvUiGetAdaptersList", 0x80004005, win::FaultKind::HResult, -1, 0},
         std::u16string(tvvt::tvvt_get_result_text(tvvt::TVVT_E_ADAPTERS_LIST)) + u". Please try again\n"},
        {"component missing",
         {"INetCfg::FindComponent", 1, win::FaultKind::HResult, -1, 0},
         std::u16string(tvvt::tvvt_get_result_text(tvvt::TVVT_E_NOT_INSTALLED)) + u". Please try again\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row boots anew, so the lasting fault of the row before doesn't reach this one. The
        // pages are closed at the end of the loop for the same reason.
        Boot(zvtest::TestProfile("teams.json"));
        CPropertyPage4& page = OpenPage();
        Select("Teams/Office");
        // Only what the refresh itself shows is to be counted.
        script_.messages.clear();
        machine().AddFault(row.fault);
        script_.answers = {toolkit::MessageAnswer::Ok};
        Refresh(page);
        // Stops here when there is no message, before the checks below read the first one.
        ASSERT_EQ(script_.messages.size(), 1u);
        EXPECT_EQ(script_.messages[0].text, row.message);
        EXPECT_EQ(script_.messages[0].caption, u"Mivora");
        EXPECT_EQ(script_.messages[0].icon, toolkit::MessageIcon::Error);
        std::vector<std::string> roots;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId i = Tree().GetFirstChild(Tree().GetRootItem(), cookie); i.IsOk();
             i = Tree().GetNextChild(Tree().GetRootItem(), cookie)) {
            roots.push_back(Tree().GetItemText(i).utf8_string());
            // The roots stay, but nothing from before the failure may remain under them.
            EXPECT_EQ(Tree().GetChildrenCount(i), 0u);
        }
        EXPECT_EQ(roots, (std::vector<std::string>{"Teams", "Trevik Adapters", "Other Vendor Adapters"}));
        // A failed refresh ends the progress all the same.
        ProgressStatusBar& bar = *page.StatusBar();
        EXPECT_EQ(bar.GetStatusText(1), "Done");
        EXPECT_EQ(bar.GetStatusText(2), "Ready");
        EXPECT_FALSE(bar.HasWorker());
        ClosePages();
    }
}

TEST_F(TreeTest, ACommandActsOnTheNodeThatWasRightClickedOrOnNothingWhenItIsGone) {
    CPropertyPage4& page = OpenPage();
    Select("Teams/Office");
    // The menu stays open while a refresh runs that deletes the team: the command is not run.
    win::GUID office = TeamId(u"Office");
    int refreshesInMenu = 0;
    // Runs whileOpen before it gives the scripted choice, so the refresh happens when the node has
    // already been clicked but the command has not been chosen.
    struct Picker : toolkit::ScriptedInteraction {
        std::function<void()> whileOpen;
        int PopupMenu(wxWindow* owner, wxMenu& menu, const wxPoint& at) override {
            if (whileOpen) whileOpen();
            return toolkit::ScriptedInteraction::PopupMenu(owner, menu, at);
        }
    } picker;
    picker.whileOpen = [&] {
        ASSERT_EQ(tvvt::tvvt_destroy_team(&office, 1), tvvt::TVVT_SUCCESS);
        // Only posts the request. WaitIdle lets it finish before the menu returns, so the team's
        // node is already gone when the choice arrives.
        page.PostRefreshRequest();
        WaitIdle(page);
        ++refreshesInMenu;
    };
    picker.menuPicks = {toolkit::ToWxId(ID_REFRESH)};
    // Stands in for script_ until the end of the test, so the menus are counted in picker.
    toolkit::ScopedInteraction use(picker);
    // The test tells whether the command ran by how far this count moves: by 1 for the refresh
    // inside the menu, by 2 if the chosen Refresh had run as well.
    unsigned before = page.RefreshesDone();
    wxTreeItemId item = Find("Teams/Office");
    Tree().OpenContextMenu(item, Tree().ClientToScreen(wxPoint(10, 10)));
    EXPECT_EQ(refreshesInMenu, 1);
    EXPECT_EQ(picker.menusShown, 1);
    // The refresh in the menu ran; the chosen Refresh did not, as its node is gone.
    EXPECT_EQ(page.RefreshesDone(), before + 1);

    // On a node that is still there the command runs.
    picker.whileOpen = nullptr;
    picker.menuPicks = {toolkit::ToWxId(ID_REFRESH)};
    Tree().OpenContextMenu(Find("Teams/Storage"), Tree().ClientToScreen(wxPoint(10, 10)));
    EXPECT_EQ(page.RefreshesDone(), before + 2);
    // Nothing here selects Storage except the menu, so opening it on a node also selects that
    // node.
    EXPECT_EQ(SelectedPath(), "Teams/Storage");
}

TEST_F(TreeTest, NoMenuAndNoSelectionChangeWhileBusy) {
    OpenPage();
    BusyScope busy;
    // If the scope had not taken the busy state, the checks below would say nothing about it.
    ASSERT_TRUE(busy.Acquired());
    Tree().OpenContextMenu(Find("Teams/Office"), wxPoint(10, 10));
    EXPECT_EQ(script_.menusShown, 0);
    Tree().SelectItem(Find("Teams/Office"));
    // Still the node selected when the page opened.
    EXPECT_EQ(SelectedPath(), "Teams");
}

using zvtest::ThreadCount;

TEST_F(PageTest, ProgressBeginAndEndLeaveOneOrNoWorker) {
    CPropertyPage4& page = OpenPage();
    ProgressStatusBar& bar = *page.StatusBar();
    // Counted before Begin(), so that the worker shows as a difference of one whatever else the
    // process runs.
    int threads = ThreadCount();
    bar.SetText(u"Creating team");
    EXPECT_EQ(bar.GetStatusText(1), "Creating team");
    EXPECT_EQ(bar.GetStatusText(2), "Processing ...");
    bar.Begin();
    // A second Begin() while the bar runs starts no further worker and no further wait cursor, so
    // the two calls don't nest.
    bar.Begin();
    EXPECT_EQ(ThreadCount(), threads + 1);
    EXPECT_TRUE(bar.IsRunning());
    EXPECT_EQ(script_.waitDepth, 1);
    // The bar steps while events are handled.
    int start = bar.Gauge()->GetValue();
    // Waits at most 50 rounds of 10 ms, about half a second, and stops at the first step. The
    // Yield is needed, as the gauge moves only when events are handled.
    for (int i = 0; i < 50 && bar.Gauge()->GetValue() == start; ++i) {
        wxMilliSleep(10);
        wxTheApp->Yield(true);
    }
    EXPECT_NE(bar.Gauge()->GetValue(), start);
    bar.Pause();
    EXPECT_TRUE(bar.IsHeld());
    bar.Resume();
    // A single End() undoes both Begin() calls, and the worker's thread has gone by the time it
    // returns.
    bar.End();
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_FALSE(bar.HasWorker());
    EXPECT_EQ(bar.GetStatusText(1), "Done");
    EXPECT_EQ(bar.GetStatusText(2), "Ready");
    EXPECT_EQ(bar.Gauge()->GetValue(), 100);
    // Full for a moment: the worker's last act puts it back at the start.
    for (int i = 0; i < 50 && bar.Gauge()->GetValue() != 0; ++i) wxTheApp->Yield(true);
    EXPECT_EQ(bar.Gauge()->GetValue(), 0);
    EXPECT_EQ(script_.waitDepth, 0);
    // An End() with nothing running must not end a wait cursor that was never begun, which the
    // counts below would show.
    bar.End();
    EXPECT_EQ(script_.waitCursorsEnded, script_.waitCursorsBegun);
}

}  // namespace
