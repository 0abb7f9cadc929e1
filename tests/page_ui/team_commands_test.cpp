// The team commands of the tree's menu on the page: the busy rule, the node checks, the questions,
// the messages and the refresh that ends each.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/command_table.h"
#include "dialogs/dialog_modify_team.h"
#include "forms/messages.h"
#include "forms/removal.h"
#include "page/busy.h"
#include "page/progress_status_bar.h"
#include "page/zv_config_app.h"
#include "platform/module.h"
#include "resources/resource_ids.h"
#include "resources/team_dialog_ids.h"
#include "tests/page_ui/page_fixture.h"
#include "toolkit/dialog_driver.h"
#include "tvvtapi/tvvtapi.h"
#include "views/team_data_tree.h"
#include "views/teams_tree.h"

namespace {

using namespace res;

// Paths as PageTest::Path builds them, from the texts of the tree. They hold only while the
// adapter sits where the path says: a partition removed from Office has to be looked up elsewhere.
constexpr char kOffice[] = "Teams/Office";
constexpr char kStorage[] = "Teams/Storage";
constexpr char kOfficePrimary[] = "Teams/Office/Physical Adapters/Trevik Gigabit Server Adapter #1";
constexpr char kOfficePartition[] = "Teams/Office/Physical Adapters/Trevik Converged Adapter Partition 2";
constexpr char kFreePartition[] = "Trevik Adapters/Trevik Converged Adapter Partition 1";
constexpr char kFree10G[] = "Trevik Adapters/Trevik 10G Server Adapter";

// Builds an id from the three parts that differ between the adapters used here; the rest is fixed.
// Id(0x7E5A0001, 0xF00D, 1) gives 7E5A0001-F00D-4C0D-8E00-000000000001.
win::GUID Id(std::uint32_t first, std::uint16_t second, std::uint8_t last) {
    return {first, second, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, last}};
}

// The default machine with Office (Failsafe: #1 the preferred primary, Partition 2), Storage
// (802.3ad Dynamic: #2, #3) and a VLAN on the converged adapter (its Vlan team).
class TeamCommandsTest : public zvtest::PageTest {
protected:
    // The teams are made through the API before the page opens, so the refresh on activation
    // already lists them and no extra one is needed.
    void SetUp() override {
        PageTest::SetUp();
        // The connection manager of this machine: the dialogs' "enabled" test asks it.
        g_TheApp.hNetshell = win::LoadLibraryW(u"netshell.dll");
        win::GUID primary = Id(0x7E5A0001, 0xF00D, 1);
        // The preferred primary is named twice: it must be among the members as well as being
        // passed on its own.
        MakeTeam(u"Office", tvvt::kTeamFailsafe, {primary, Id(0x7E5A0006, 0xF00D, 6)}, &primary);
        MakeTeam(u"Storage", tvvt::kTeam8023adDynamic, {Id(0x7E5A0002, 0xF00D, 2), Id(0x7E5A0008, 0xF00D, 8)});
        win::GUID cna = Id(0x7E5A0004, 0xF00D, 4);
        ASSERT_EQ(tvvt::tvvt_add_vlan(&cna, 1, 7, nullptr, 0), tvvt::TVVT_SUCCESS);
        OpenPage();
    }
    void TearDown() override {
        // The page is closed first, while the library is still loaded. The handle is then set to
        // null so that the next LoadNetshell does not free it a second time.
        PageTest::TearDown();
        if (g_TheApp.hNetshell != nullptr) win::FreeLibrary(g_TheApp.hNetshell);
        g_TheApp.hNetshell = nullptr;
    }
    void MakeTeam(const std::u16string& name, std::uint32_t type, std::vector<win::GUID> members,
                  const win::GUID* primary = nullptr) {
        // Zeroed because the copy below brings no terminator: the name ends at the first zero left
        // in the array, so it must be shorter than the array.
        tvvt::TeamCreateParams params{};
        std::copy(name.begin(), name.end(), params.name);
        params.type = type;
        params.distributionType = tvvt::kDistributionAutoSelect;
        if (primary) params.preferredPrimary = *primary;
        for (const win::GUID& m : members) params.members[params.memberCount++] = m;
        // A failed ASSERT leaves only this helper; the caller carries on, so a team that was not
        // made also shows up later as a path not found.
        ASSERT_EQ(tvvt::tvvt_create_team(&params), tvvt::TVVT_SUCCESS);
    }
    // Runs a command on a node as the menu would; `team` names the Add to Team slot's team.
    void Command(int id, const std::string& path, const char16_t* team = nullptr) {
        wxTreeItemId item = Find(path);
        ASSERT_TRUE(item.IsOk()) << path;
        std::optional<std::size_t> index = Tree().IndexOf(item);
        ASSERT_TRUE(index);
        // A menu command acts on the current node, so the tree is told of it as well as the
        // context.
        Tree().SetCurrentNodeIndex(*index);
        win::GUID teamId{};
        // Copied into a local because TeamId returns a reference into the global list, and the
        // command ends with a refresh while the context points at this id.
        if (team) teamId = TeamId(team);
        CommandContext context{page_->Services(), *Tree().NodeAt(*index), id, team ? &teamId : nullptr};
        // True means that the id was recognised, not that the command succeeded: refusals return
        // true as well.
        ASSERT_TRUE(DispatchCommand(context));
        // With the flag held by the caller, a pending refresh could not run and the wait would
        // last its full ten seconds.
        if (g_TheApp.dwIsBusy == 0) WaitIdle(*page_);
    }
    // Hands over the messages and empties the list, so each check sees just what was said since
    // the last call.
    std::vector<std::u16string> Said() {
        std::vector<std::u16string> texts;
        for (const auto& m : script_.messages) texts.push_back(m.text);
        script_.messages.clear();
        return texts;
    }
    // What each finished command must leave behind, failed ones included: the flag free, no wait
    // open and the progress bar stopped.
    void ExpectIdle() {
        EXPECT_EQ(g_TheApp.dwIsBusy, 0u);
        EXPECT_EQ(script_.waitDepth, 0);
        EXPECT_FALSE(page_->StatusBar()->IsRunning());
        EXPECT_EQ(page_->StatusBar()->GetStatusText(2), "Ready");
    }
};

TEST_F(TeamCommandsTest, EveryCommandRefusesWhileBusy) {
    std::vector<int> ids = {ID_CREATE_TEAM, ID_DELETE_TEAM, ID_REMOVE_FROM_TEAM, ID_MODIFY_TEAM, ID_RELOAD_TEAM};
    // All sixteen Add to Team slots are tried, which with the five commands above makes 21 ids.
    for (int slot = 0; slot < 16; ++slot) ids.push_back(ID_ADD_TO_TEAM_FIRST + slot);
    for (int id : ids) {
        SCOPED_TRACE(id);
        unsigned refreshes = page_->RefreshesDone();
        int cursors = script_.waitCursorsBegun;
        {
            BusyScope busy;
            ASSERT_TRUE(busy.Acquired());
            // The node does not suit every id: removing the team node itself is an invalid
            // selection in NodeChecks. Here the busy text is the only answer, so the busy test has
            // to come before the node checks.
            Command(id, kOffice, u"Storage");
            // The flag belongs to the scope above, and a refused command must not release it.
            EXPECT_EQ(g_TheApp.dwIsBusy, 1u);
        }
        EXPECT_EQ(Said(), std::vector<std::u16string>{forms::kBusyText});
        // Unlike a refusal by a node check, a busy refusal asks for no refresh.
        EXPECT_EQ(page_->RefreshesDone(), refreshes);
        EXPECT_EQ(script_.modalsRun, 0);
        EXPECT_EQ(script_.waitCursorsBegun, cursors);
    }
}

TEST_F(TeamCommandsTest, NodeChecks) {
    struct Row {
        int id;
        std::string path;
        std::u16string message;
    } rows[] = {
        {ID_DELETE_TEAM, "Teams", u"Invalid team selection. Try again."},
        {ID_ADD_TO_TEAM_FIRST, kOfficePrimary, u"Invalid selection. Try again."},
        {ID_REMOVE_FROM_TEAM, kOffice, u"Invalid selection. Try again."},
        {ID_MODIFY_TEAM, "Teams/Office/Physical Adapters", u"Invalid selection. Please select valid team."},
        {ID_MODIFY_TEAM, "Trevik Adapters/Trevik Converged Network Adapter",
         u"It is not possible to modify a team of type 'vlan'"},
        {ID_RELOAD_TEAM, kFree10G, u"Reload is not allowed on this device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        unsigned refreshes = page_->RefreshesDone();
        // The team is passed for each row but matters to the Add to Team one, which is refused
        // because its node is already a team member.
        Command(row.id, row.path, u"Storage");
        EXPECT_EQ(Said(), std::vector<std::u16string>{row.message});
        EXPECT_EQ(page_->RefreshesDone(), refreshes + 1) << "every command ends with a refresh";
        EXPECT_EQ(script_.modalsRun, 0);
        ExpectIdle();
    }
}

TEST_F(TeamCommandsTest, RemovalChecksQuestionsAndTheLastMember) {
    // The preferred primary cannot leave while the team has another member; this is a plain
    // refusal and not a question.
    Command(ID_REMOVE_FROM_TEAM, kOfficePrimary);
    EXPECT_EQ(Said(), std::vector<std::u16string>{forms::kPrimaryRemovalText});
    // A member beside another maker adapter goes.
    Command(ID_REMOVE_FROM_TEAM, kOfficePartition);
    EXPECT_TRUE(Said().empty());
    EXPECT_FALSE(Find(kOfficePartition).IsOk());
    // The last member: the team goes only after Yes.
    Command(ID_REMOVE_FROM_TEAM, kOfficePrimary);
    EXPECT_EQ(Said(), std::vector<std::u16string>{forms::kDeleteTeamForMemberQuestion});
    EXPECT_TRUE(Find(kOffice).IsOk());
    script_.answers.push_back(toolkit::MessageAnswer::Yes);
    Command(ID_REMOVE_FROM_TEAM, kOfficePrimary);
    EXPECT_EQ(Said(), std::vector<std::u16string>{forms::kDeleteTeamForMemberQuestion});
    EXPECT_FALSE(Find(kOffice).IsOk());
    ExpectIdle();
}

TEST_F(TeamCommandsTest, TheOnlyMakerAdapterStays) {
    MakeTeam(u"Mixed", tvvt::kTeamFailsafe, {Id(0x7E5A0003, 0xF00D, 3), Id(0x7E5A0009, 0x0BE0, 9)});
    // The team was made through the API behind the page's back, so the tree does not show it until
    // a refresh.
    Refresh(*page_);
    // Two members are present, so this is not the last-member case: what counts is that no other
    // adapter of the maker would remain. The other vendor's adapter may go, even though one member
    // is then left.
    Command(ID_REMOVE_FROM_TEAM, "Teams/Mixed/Physical Adapters/Trevik 10G Server Adapter");
    EXPECT_EQ(Said(), std::vector<std::u16string>{forms::kLastMakerAdapterText});
    Command(ID_REMOVE_FROM_TEAM, "Teams/Mixed/Physical Adapters/Oxbend Fast Ethernet Controller");
    EXPECT_TRUE(Said().empty());
    EXPECT_TRUE(Find("Other Vendor Adapters/Oxbend Fast Ethernet Controller").IsOk());
}

TEST_F(TeamCommandsTest, DeleteAsksFirst) {
    // With no answer scripted the question is not confirmed, and nothing is deleted.
    Command(ID_DELETE_TEAM, kStorage);
    EXPECT_EQ(Said(), std::vector<std::u16string>{u"This operation cannot be undone. Proceed?"});
    EXPECT_TRUE(Find(kStorage).IsOk());
    script_.answers.push_back(toolkit::MessageAnswer::Yes);
    Command(ID_DELETE_TEAM, kStorage);
    // Drops the messages of the confirmed run unchecked; the wording was compared above.
    Said();
    EXPECT_FALSE(Find(kStorage).IsOk());
    ExpectIdle();
}

TEST_F(TeamCommandsTest, AddToTeamAndItsRefusals) {
    // The other partition is a member of Office and not of Storage, so the refusal does not depend
    // on both being in the same team.
    Command(ID_ADD_TO_TEAM_FIRST + 1, kFreePartition, u"Storage");
    EXPECT_EQ(Said(), std::vector<std::u16string>{u"NIC Partitions from same physical NIC can not be teamed"});
    Command(ID_ADD_TO_TEAM_FIRST, kFree10G, u"Office");
    EXPECT_TRUE(Said().empty());
    EXPECT_TRUE(Find("Teams/Office/Physical Adapters/Trevik 10G Server Adapter").IsOk());
    // The top bit of this HRESULT is clear, so it is a success code that still carries news: the
    // user gets a warning, and the adapter must be in the team all the same. The fault applies to
    // one call.
    machine().AddFault({"NotifyObject::ZvUiAddAdapters", 0x0004A020, win::FaultKind::HResult, 1, 0});
    Command(ID_ADD_TO_TEAM_FIRST, "Trevik Adapters/Trevik Gigabit Desktop Adapter", u"Office");
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].icon, toolkit::MessageIcon::Warning);
    Said();
    EXPECT_TRUE(Find("Teams/Office/Physical Adapters/Trevik Gigabit Desktop Adapter").IsOk());
    ExpectIdle();
}

TEST_F(TeamCommandsTest, AFailedReloadSaysWhy) {
    Command(ID_RELOAD_TEAM, kOffice);
    EXPECT_TRUE(Said().empty());
    // The reload above succeeded in silence on the same node, so the message that follows comes
    // from this fault alone.
    machine().InjectFault("NotifyObject::ZvUiReloadAdaptersBegin", 0x80004005, 1);
    Command(ID_RELOAD_TEAM, kOffice);
    EXPECT_EQ(Said(), std::vector<std::u16string>{u"Error while enabling or disabling team"});
    // A reload that fails as it begins must still release the flag and stop the progress bar.
    ExpectIdle();
}

TEST_F(TeamCommandsTest, CreateAndModifyOpenTheirDialogs) {
    // Queued before the command, because the dialog is run inside Command and the script has to be
    // there to work it.
    script_.modalRuns.push_back([](wxDialog& d) {
        EXPECT_EQ(static_cast<toolkit::CDialog&>(d).TemplateId(), IDD_CREATE_TEAM);
        EXPECT_TRUE(toolkit::CheckRow(d, IDC_CT_ADAPTERS, u"Trevik 10G Server Adapter", true));
        EXPECT_TRUE(toolkit::ClickControl(d, 1));
        return 0;
    });
    Command(ID_CREATE_TEAM, "Teams");
    EXPECT_TRUE(Said().empty());
    // The script types no name, so this is the one the dialog offers by itself.
    EXPECT_TRUE(Find("Teams/Team - 4").IsOk());
    // Recording starts after the team is created, so the calls counted below are those of the
    // modify command.
    machine().StartRecording();
    script_.modalRuns.push_back([](wxDialog& d) {
        EXPECT_TRUE(toolkit::ClickControl(d, IDC_MT_OK));
        return 0;
    });
    Command(ID_MODIFY_TEAM, kOffice);
    machine().StopRecording();
    auto calls = machine().RecordedCalls();
    // OK with nothing changed must not reach the driver side at all.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "NotifyObject::ZvUiModifyTeam"), 0);
    EXPECT_EQ(script_.modalsRun, 2);
    ExpectIdle();
}

// A double click on a team's property line in the Team Data tree edits it; other lines do nothing.
TEST_F(TeamCommandsTest, TeamDataPropertyLineIsEdited) {
    Tree().SelectItem(Find(kOffice));
    WaitIdle(*page_);
    CTreeCtrl_TeamData& data = *page_->TeamDataTree();
    // Finds the first child of root whose text begins with start. With none it returns an invalid
    // item, which activate reports as a failure.
    auto line = [&](wxTreeItemId root, const wxString& start) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId i = data.GetFirstChild(root, cookie); i.IsOk(); i = data.GetNextChild(root, cookie))
            if (data.GetItemText(i).StartsWith(start)) return i;
        return wxTreeItemId();
    };
    auto activate = [&](const wxTreeItemId& item) {
        ASSERT_TRUE(item.IsOk());
        // The event is sent to the handler directly, and the editor runs before ProcessEvent
        // returns, so its script must be queued beforehand.
        wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, &data, item);
        data.GetEventHandler()->ProcessEvent(event);
        WaitIdle(*page_);
    };
    wxTreeItemIdValue cookie;
    activate(data.GetFirstChild(data.InformationRoot(), cookie));
    // The line activated was one of the information lines, which have no editor.
    EXPECT_EQ(script_.modalsRun, 0);
    script_.modalRuns.push_back([](wxDialog& editor) {
        EXPECT_TRUE(toolkit::SetControlText(editor, IDC_EP_VALUE, u"9014"));
        EXPECT_TRUE(toolkit::ClickControl(editor, IDC_EP_OK));
        return 0;
    });
    wxTreeItemId jumbo = line(data.PropertiesRoot(), "Jumbo Packet");
    activate(jumbo);
    EXPECT_EQ(script_.modalsRun, 1);
    // The item found before the edit is still valid and shows the new value, so the line must be
    // updated in place and not rebuilt.
    EXPECT_EQ(data.GetItemText(jumbo), "Jumbo Packet : 9014");
    EXPECT_TRUE(Said().empty());
    // Looked up after the edit has finished, since a pointer taken earlier could refer to a list
    // that has been filled again.
    const tvvt::TeamRecord* office = nullptr;
    for (std::uint32_t t = 0; t < g_TheApp.pGlobalTeamsList->count; ++t)
        if (std::u16string(g_TheApp.pGlobalTeamsList->teams[t].name) == u"Office")
            office = &g_TheApp.pGlobalTeamsList->teams[t];
    ASSERT_NE(office, nullptr);
    tvvt::PropertyValues values{};
    // Reads the value back through the API, so a tree line that changed without the setting being
    // stored would be caught.
    ASSERT_EQ(tvvt::tvvt_get_team_properties(office, &values, nullptr), tvvt::TVVT_SUCCESS);
    bool found = false;
    // The flag stays false both when the property is missing and when it holds another value.
    for (std::uint32_t i = 0; i < values.count; ++i)
        if (values.values[i].id == 5) found = values.values[i].value == 9014;
    EXPECT_TRUE(found);
    ExpectIdle();
}

}  // namespace
