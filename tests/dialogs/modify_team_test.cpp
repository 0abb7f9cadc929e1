// The Modify Team Properties dialog on the simulated machine.
#include <gtest/gtest.h>

#include <algorithm>

#include <wx/combobox.h>

#include "dialogs/dialog_modify_team.h"
#include "forms/modify_changes.h"
#include "forms/numbers.h"
#include "forms/team_name.h"
#include "page/zv_config_app.h"
#include "resources/team_dialog_ids.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/default_machine_ids.h"
#include "tests/support/dialog_checks.h"
#include "toolkit/dialog_driver.h"
#include "tvvtapi/tvvtapi.h"

namespace {

using namespace res;
using toolkit::CDialog;
using toolkit::ChooseEntry;
using toolkit::ClickControl;
using toolkit::SetControlText;

// Drives the real CDialog_ModifyTeam against the simulated machine and checks both what it shows
// and what it writes back. Each test opens the dialog through Modify, which plays the test's steps
// as the user's actions, records the machine's calls and then rereads the lists. Inside the steps
// State reads single controls; afterwards Team looks up the stored record and ModifyCalled tells
// whether the change call was made. An ASSERT inside the steps leaves just that lambda, so the
// checks after Modify still run.
class ModifyTeamTest : public zvtest::DialogTest {
protected:
    // Gives every test the two-member Failsafe team Office. Its preferred primary, kServer1,
    // matters: without one the dialog grays the failback choices and the delay.
    void SetUp() override {
        DialogTest::SetUp();
        CreateTeam(u"Office", tvvt::kTeamFailsafe, {zvtest::ids::kServer1, zvtest::ids::kServer2},
                   &zvtest::ids::kServer1);
    }
    // Returns the code the dialog ended with. Recording starts after construction, so calls made
    // by the constructor don't count for ModifyCalled. ReadLists comes last so that Team finds the
    // new record: look a team up again after this call instead of keeping an earlier pointer. The
    // steps finish by clicking OK or Cancel.
    int Modify(const std::u16string& team, std::function<void(CDialog_ModifyTeam&)> steps) {
        CDialog_ModifyTeam dialog(nullptr, Team(team), g_TheApp.DialogData(), &progress_);
        machine().StartRecording();
        int code = Run(dialog, [&](CDialog& d) { steps(static_cast<CDialog_ModifyTeam&>(d)); });
        machine().StopRecording();
        ReadLists();
        return code;
    }
    bool ModifyCalled() {
        auto calls = machine().RecordedCalls();
        return std::find(calls.begin(), calls.end(), "NotifyObject::ZvUiModifyTeam") != calls.end();
    }
    // The result is a snapshot, so read it again after each action: a click can gray or relabel
    // other controls. An unknown id records a failure and yields an empty state, and the test
    // carries on.
    static toolkit::ControlState State(CDialog& d, int id) {
        for (const toolkit::ControlState& s : toolkit::DescribeControls(d))
            if (s.id == id) return s;
        ADD_FAILURE() << "no control " << id;
        return {};
    }
};

TEST_F(ModifyTeamTest, OpensWithTheTeamAndAnUntouchedOkCallsNothing) {
    int code = Modify(u"Office", [&](CDialog_ModifyTeam& d) {
        EXPECT_EQ(State(d, IDC_MT_NAME).text, u"Office");
        EXPECT_TRUE(State(d, IDC_MT_FAILSAFE).checked.value());
        EXPECT_FALSE(State(d, IDC_MT_LACP_ACTIVE).enabled);
        EXPECT_EQ(State(d, IDC_MT_PRIMARY).text, u"Trevik Gigabit Server Adapter #1");
        EXPECT_EQ(State(d, IDC_MT_CHOICE_GROUP).text, u"Failback Type");
        EXPECT_EQ(State(d, IDC_MT_CHOICE_3).text, u"Auto Select");
        EXPECT_TRUE(State(d, IDC_MT_CHOICE_3).checked.value());
        EXPECT_TRUE(State(d, IDC_MT_DELAY).enabled);
        EXPECT_EQ(State(d, IDC_MT_DELAY).text, u"0");
        EXPECT_TRUE(State(d, IDC_MT_DEFAULT_MAC).checked.value());
        EXPECT_FALSE(State(d, IDC_MT_MAC).enabled);
        EXPECT_EQ(State(d, IDC_MT_MAC).items.size(), 2u);
        EXPECT_EQ(d.CountChanges(), 0);
        zvtest::ExpectCleanLayout(d);
        Screenshot(d, "modify-team-failsafe");
        ASSERT_TRUE(ClickControl(d, IDC_MT_OK));
        EXPECT_TRUE(d.HasEnded());
    });
    // With no changes, OK still closes the dialog, but with a code other than IDOK, so a caller
    // can tell that nothing was modified.
    EXPECT_NE(code, toolkit::IDOK);
    EXPECT_FALSE(ModifyCalled());
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(progress_.begins, 1);
}

// Walks one open dialog through the team types. The CHOICE buttons are shared between two
// settings, so their caption has to follow the type: "Distribution Type" for the dynamic team,
// "Failback Type" once Failsafe is chosen.
TEST_F(ModifyTeamTest, EachTypeLaysOutAndRelabels) {
    CreateTeam(u"Trunk", tvvt::kTeam8023adDynamic, {zvtest::ids::k10G});
    Modify(u"Trunk", [&](CDialog_ModifyTeam& d) {
        EXPECT_TRUE(State(d, IDC_MT_LACP_ACTIVE).enabled);
        EXPECT_EQ(State(d, IDC_MT_CHOICE_GROUP).text, u"Distribution Type");
        EXPECT_TRUE(State(d, IDC_MT_CHOICE_1).checked.value());
        zvtest::ExpectCleanLayout(d);
        Screenshot(d, "modify-team-dynamic");
        ASSERT_TRUE(ChooseEntry(d, IDC_MT_SLB, u"on"));
        EXPECT_FALSE(State(d, IDC_MT_CHOICE_3).enabled);
        EXPECT_FALSE(State(d, IDC_MT_LACP_ACTIVE).enabled);
        zvtest::ExpectCleanLayout(d);
        Screenshot(d, "modify-team-slb");
        ASSERT_TRUE(ChooseEntry(d, IDC_MT_STATIC, u"on"));
        Screenshot(d, "modify-team-static");
        ASSERT_TRUE(ChooseEntry(d, IDC_MT_FAILSAFE, u"on"));
        EXPECT_EQ(State(d, IDC_MT_CHOICE_GROUP).text, u"Failback Type");
        zvtest::ExpectCleanLayout(d);
        ClickControl(d, IDC_MT_CANCEL);
    });
    EXPECT_FALSE(ModifyCalled());
}

TEST_F(ModifyTeamTest, ChangesAreSentAndCheckedInOrder) {
    struct Row {
        const char* quirk;
        std::function<void(CDialog&)> change;
        std::u16string message;  // empty: the team is changed and the dialog closes
        // What FocusedItem() gives after a refused OK: the field to correct, or 0. It isn't
        // compared when the message is empty.
        int focus;
    } rows[] = {
        {"name case only", [](CDialog& d) { SetControlText(d, IDC_MT_NAME, u"office"); }, u"", 0},
        {"bad name", [](CDialog& d) { SetControlText(d, IDC_MT_NAME, u"Off#ce"); }, forms::kInvalidNameText,
         IDC_MT_NAME},
        {"typed primary", [](CDialog& d) { SetControlText(d, IDC_MT_PRIMARY, u"Somebody"); },
         forms::kPrimaryNotEnabledText, 0},
        {"delay emptied", [](CDialog& d) { SetControlText(d, IDC_MT_DELAY, u""); }, forms::kFailbackDelayRangeText,
         IDC_MT_DELAY},
        {"delay abc", [](CDialog& d) { SetControlText(d, IDC_MT_DELAY, u"abc"); }, forms::kFailbackDelayRangeText,
         IDC_MT_DELAY},
        {"delay 300", [](CDialog& d) { SetControlText(d, IDC_MT_DELAY, u"300"); }, forms::kFailbackDelayRangeText,
         IDC_MT_DELAY},
        {"library refuses a bad MAC",
         [](CDialog& d) {
             // The address field is grayed while the default box is checked, so the box is cleared
             // first. The refusal and its text come from the library, unlike the forms:: texts
             // above.
             ClickControl(d, IDC_MT_DEFAULT_MAC);
             SetControlText(d, IDC_MT_MAC, u"FF-FF-FF-FF-FF-FF");
         },
         u"Error:50061 Invalid MAC: Broadcast address not allowed \n", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        bool ended = false;
        int focus = -1;
        // The rows share one machine and their order matters: the first renames the team to
        // "office", so the later ones open it under that spelling.
        std::u16string name = Team(u"Office") ? u"Office" : u"office";
        int code = Modify(name, [&](CDialog_ModifyTeam& d) {
            row.change(d);
            // An untouched dialog closes on OK without a message, so the edit must count as a
            // change before the row can test anything.
            EXPECT_GT(d.CountChanges(), 0);
            ClickControl(d, IDC_MT_OK);
            ended = d.HasEnded();
            focus = d.FocusedItem();
            if (!ended) {
                EXPECT_TRUE(State(d, IDC_MT_OK).enabled);
                ClickControl(d, IDC_MT_CANCEL);
            }
        });
        // Taken on each row, so that one row's message doesn't turn up in the comparison of the
        // next.
        std::vector<std::u16string> said = TakeMessages();
        if (row.message.empty()) {
            EXPECT_TRUE(ended);
            EXPECT_EQ(code, toolkit::IDOK);
            EXPECT_TRUE(said.empty());
            EXPECT_TRUE(ModifyCalled());
        } else {
            EXPECT_FALSE(ended) << "the dialog stays open with the edits";
            EXPECT_EQ(focus, row.focus);
            EXPECT_EQ(said, std::vector<std::u16string>{row.message});
        }
    }
    EXPECT_NE(Team(u"office"), nullptr);
}

TEST_F(ModifyTeamTest, SwitchToLoadBalancingSendsDistributionOnly) {
    Modify(u"Office", [&](CDialog_ModifyTeam& d) {
        ASSERT_TRUE(ChooseEntry(d, IDC_MT_SLB, u"on"));
        EXPECT_FALSE(ChooseEntry(d, IDC_MT_CHOICE_3, u"on"));  // "None" is disabled
        ClickControl(d, IDC_MT_OK);
    });
    const tvvt::TeamRecord* team = Team(u"Office");
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->type, tvvt::kTeamSwitchIndependent);
    EXPECT_EQ(team->distributionType, tvvt::kDistributionAutoSelect);
    EXPECT_EQ(team->failbackDelay, 0u);
}

TEST_F(ModifyTeamTest, ToDynamicProposesActiveLacp) {
    Modify(u"Office", [&](CDialog_ModifyTeam& d) {
        ASSERT_TRUE(ChooseEntry(d, IDC_MT_DYNAMIC, u"on"));
        // The Failsafe team had its LACP buttons grayed, so choosing Dynamic has to check Active
        // by itself. Passive is picked next to show that the stored mode is the user's choice and
        // not the proposal.
        EXPECT_TRUE(State(d, IDC_MT_LACP_ACTIVE).checked.value());
        ASSERT_TRUE(ChooseEntry(d, IDC_MT_LACP_PASSIVE, u"on"));
        ClickControl(d, IDC_MT_OK);
    });
    const tvvt::TeamRecord* team = Team(u"Office");
    EXPECT_EQ(team->type, tvvt::kTeam8023adDynamic);
    EXPECT_EQ(team->lacpMode, tvvt::kLacpPassive);
}

TEST_F(ModifyTeamTest, NoPrimaryMeansNoFailback) {
    Modify(u"Office", [&](CDialog_ModifyTeam& d) {
        ASSERT_TRUE(ChooseEntry(d, IDC_MT_PRIMARY, u"None"));
        EXPECT_FALSE(State(d, IDC_MT_CHOICE_1).enabled);
        EXPECT_FALSE(State(d, IDC_MT_DELAY).enabled);
        ClickControl(d, IDC_MT_OK);
    });
    const tvvt::TeamRecord* team = Team(u"Office");
    EXPECT_FALSE(team->hasPreferredPrimary);
    // The dialog opened with Auto Select checked, yet the record must say kFailbackNone: with no
    // primary to return to, the grayed button's earlier state isn't what gets stored.
    EXPECT_EQ(team->failbackType, tvvt::kFailbackNone);
    EXPECT_EQ(team->failbackDelay, 0u);
}

TEST_F(ModifyTeamTest, StaticAddressFromTheListOrTyped) {
    Modify(u"Office", [&](CDialog_ModifyTeam& d) {
        ASSERT_TRUE(ClickControl(d, IDC_MT_DEFAULT_MAC));
        EXPECT_TRUE(State(d, IDC_MT_MAC).enabled);
        // Clearing the box is one change in itself. The address stays as the list proposes it, and
        // the record must then hold that entry, 00-0E-1E-10-00-01.
        EXPECT_EQ(d.CountChanges(), 1);
        ClickControl(d, IDC_MT_OK);
    });
    const tvvt::TeamRecord* team = Team(u"Office");
    ASSERT_TRUE(team->hasStaticMac);
    const std::uint8_t first[6] = {0x00, 0x0E, 0x1E, 0x10, 0x00, 0x01};
    EXPECT_TRUE(std::equal(first, first + 6, team->staticMac));
    // A typed address that no member has shows as an extra entry, selected.
    Modify(u"Office", [&](CDialog_ModifyTeam& d) {
        SetControlText(d, IDC_MT_MAC, u"02-00-00-00-00-07");
        ClickControl(d, IDC_MT_OK);
    });
    Modify(u"Office", [&](CDialog_ModifyTeam& d) {
        toolkit::ControlState mac = State(d, IDC_MT_MAC);
        ASSERT_EQ(mac.items.size(), 3u);
        // Indexes start at 0: the two member addresses are 0 and 1, the typed one is 2. Showing it
        // must not count as an edit, hence no changes below.
        EXPECT_EQ(mac.selected, 2);
        EXPECT_EQ(mac.text, u"02-00-00-00-00-07");
        EXPECT_EQ(d.CountChanges(), 0);
        ClickControl(d, IDC_MT_CANCEL);
    });
}

// One partition among the members is enough to gray both 802.3ad types, while load balancing stays
// available.
TEST_F(ModifyTeamTest, PartitionMemberKeepsTheTeamOutOf8023ad) {
    CreateTeam(u"Parts", tvvt::kTeamFailsafe, {zvtest::ids::kPartition1, zvtest::ids::k10G});
    Modify(u"Parts", [&](CDialog_ModifyTeam& d) {
        EXPECT_FALSE(State(d, IDC_MT_STATIC).enabled);
        EXPECT_FALSE(State(d, IDC_MT_DYNAMIC).enabled);
        EXPECT_TRUE(State(d, IDC_MT_SLB).enabled);
        ClickControl(d, IDC_MT_CANCEL);
    });
}

TEST_F(ModifyTeamTest, DisabledPrimaryIsListedAndKept) {
    // This changes the machine behind the lists, so ReadLists must follow: Modify builds the
    // dialog from the lists as they stand and rereads them after it closes.
    machine().UpdateAdapter(zvtest::ids::kServer1, [](core::AdapterProfile& a) { a.enabled = false; });
    ReadLists();
    Modify(u"Office", [&](CDialog_ModifyTeam& d) {
        EXPECT_EQ(State(d, IDC_MT_PRIMARY).text, u"Trevik Gigabit Server Adapter #1");
        EXPECT_EQ(d.CountChanges(), 0);
        // Another change still keeps the primary it has.
        SetControlText(d, IDC_MT_DELAY, u"45");
        ClickControl(d, IDC_MT_OK);
        EXPECT_TRUE(d.HasEnded());
    });
    const tvvt::TeamRecord* team = Team(u"Office");
    EXPECT_TRUE(team->hasPreferredPrimary);
    EXPECT_EQ(team->preferredPrimary.id, zvtest::ids::kServer1);
    EXPECT_EQ(team->failbackDelay, 45u);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ModifyTeamTest, RebootAnswerIsAWarningAndSuccess) {
    // The top bit of 0x0004A020 is clear, which makes it a success code as an HRESULT: the rename
    // is applied and the dialog ends with IDOK, with one warning shown on the way.
    machine().AddFault({"NotifyObject::ZvUiModifyTeam", 0x0004A020, win::FaultKind::HResult, 1, 0});
    int code = Modify(u"Office", [&](CDialog_ModifyTeam& d) {
        SetControlText(d, IDC_MT_NAME, u"Office 2");
        ClickControl(d, IDC_MT_OK);
    });
    EXPECT_EQ(code, toolkit::IDOK);
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0].icon, toolkit::MessageIcon::Warning);
    EXPECT_NE(Team(u"Office 2"), nullptr);
}

}  // namespace
