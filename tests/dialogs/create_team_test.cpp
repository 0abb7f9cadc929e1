// The Create Team dialog on the simulated machine, driven as a user would.
#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/uiaction.h>

#include "dialogs/dialog_create_team.h"
#include "dialogs/dialog_team_properties.h"
#include "dialogs/listctrl_adapters.h"
#include "forms/eligibility.h"
#include "forms/numbers.h"
#include "forms/team_choices.h"
#include "forms/team_name.h"
#include "forms/team_properties.h"
#include "page/zv_config_app.h"
#include "platform/text.h"
#include "resources/team_dialog_ids.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/default_machine_ids.h"
#include "tests/support/dialog_checks.h"
#include "toolkit/dialog_driver.h"
#include "toolkit/rtf_text.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/tvvtapi.h"

namespace {

using namespace res;
using toolkit::CDialog;
using toolkit::ChooseEntry;
using toolkit::ClickControl;
using toolkit::SetControlText;

// Tests look rows up by these texts, so they must match the adapter names in the simulated
// machine's default profile.
constexpr char16_t kServer1[] = u"Trevik Gigabit Server Adapter #1";
constexpr char16_t kServer2[] = u"Trevik Gigabit Server Adapter #2";
constexpr char16_t kTenGig[] = u"Trevik 10G Server Adapter";
constexpr char16_t kCna[] = u"Trevik Converged Network Adapter";
constexpr char16_t kPartition1[] = u"Trevik Converged Adapter Partition 1";
constexpr char16_t kPartition2[] = u"Trevik Converged Adapter Partition 2";
// This adapter is disabled in the default profile. It can be checked in the list, but does not
// satisfy the check for an enabled adapter when OK is pressed.
constexpr char16_t kDesktop[] = u"Trevik Gigabit Desktop Adapter";
constexpr char16_t kOther[] = u"Oxbend Fast Ethernet Controller";

// A style can come back without a font weight, so its presence is tested before the value is
// compared.
bool BoldAt(wxRichTextCtrl& box, long position) {
    wxRichTextAttr attr;
    box.GetStyle(position, attr);
    return attr.HasFontWeight() && attr.GetFontWeight() == wxFONTWEIGHT_BOLD;
}

class CreateTeamTest : public zvtest::DialogTest {
protected:
    // One run of the dialog; `steps` act on it while it is open.
    int Create(std::function<void(CDialog_CreateTeam&)> steps) {
        CDialog_CreateTeam dialog(nullptr, g_TheApp.DialogData(), &progress_);
        // Run hands over the base type. The cast is valid because the object is the
        // CDialog_CreateTeam built just above.
        int code = Run(dialog, [&](CDialog& d) { steps(static_cast<CDialog_CreateTeam&>(d)); });
        // The lists are read again once the dialog's run is over, so TeamCount and direct looks at
        // the global list after Create see its outcome.
        ReadLists();
        return code;
    }
    // The result tells whether the row took the requested state. It is false when the dialog
    // refuses the adapter, and several tests rely on that.
    static bool Check(CDialog& d, const char16_t* row, bool on = true) {
        return static_cast<bool>(toolkit::CheckRow(d, IDC_CT_ADAPTERS, row, on));
    }
    // Returns a snapshot, so it must be called again after an action to see the effect. An unknown
    // id fails the test and gives a default state, which lets the remaining checks run.
    static toolkit::ControlState State(CDialog& d, int id) {
        for (const toolkit::ControlState& s : toolkit::DescribeControls(d))
            if (s.id == id) return s;
        ADD_FAILURE() << "no control " << id;
        return {};
    }
    std::uint32_t TeamCount() const { return g_TheApp.pGlobalTeamsList->count; }
};

TEST_F(CreateTeamTest, OpensWithTheDefaults) {
    // One team named "Team - 2" makes the dialog offer "Team - 3", although "Team - 1" is free. On
    // a machine without teams the offer is "Team - 1", which the TCP offload test uses.
    CreateTeam(u"Team - 2", tvvt::kTeamFailsafe, {zvtest::ids::kServer1});
    Create([&](CDialog_CreateTeam& d) {
        EXPECT_EQ(State(d, IDC_CT_NAME).text, u"Team - 3");
        EXPECT_TRUE(State(d, IDC_CT_FAILSAFE).checked.value());
        // Ids 1 and 2 are the OK and Cancel buttons throughout these tests. OK is disabled here
        // because no adapter is checked yet.
        EXPECT_FALSE(State(d, 1).enabled);
        EXPECT_FALSE(State(d, IDC_CT_LACP_ACTIVE).enabled);
        // The LACP mode already has a choice while disabled, so switching to the dynamic type
        // finds one of the two buttons set.
        EXPECT_TRUE(State(d, IDC_CT_LACP_ACTIVE).checked.value());
        EXPECT_TRUE(State(d, IDC_CT_DEFAULT_MAC).checked.value());
        EXPECT_FALSE(State(d, IDC_CT_MAC).enabled);
        EXPECT_EQ(State(d, IDC_CT_DELAY).text, u"0");
        EXPECT_FALSE(State(d, IDC_CT_DELAY).enabled);
        EXPECT_FALSE(State(d, IDC_CT_PRIMARY).enabled);
        for (int id : {IDC_CT_CHOICE_1, IDC_CT_CHOICE_2, IDC_CT_CHOICE_3}) EXPECT_FALSE(State(d, id).enabled);
        EXPECT_TRUE(State(d, IDC_CT_CHOICE_3).checked.value());
        EXPECT_EQ(State(d, IDC_CT_CHOICE_GROUP).text, u"Failback type");
        // The adapters in no team, one unchecked row each.
        toolkit::ControlState list = State(d, IDC_CT_ADAPTERS);
        EXPECT_EQ(list.items.size(), g_TheApp.pGlobalAdaptersList->count);
        EXPECT_EQ(std::count(list.checkedRows.begin(), list.checkedRows.end(), true), 0);
        auto* help = d.Item<wxRichTextCtrl>(IDC_CT_HELP);
        EXPECT_EQ(help->GetBackgroundColour(), wxColour(255, 255, 235));
        EXPECT_TRUE(toolkit::FromWx(help->GetValue()).starts_with(u"Create Team "));
        // Clicking the type already chosen keeps the Create Team help.
        ASSERT_TRUE(ChooseEntry(d, IDC_CT_FAILSAFE, u"on"));
        EXPECT_TRUE(toolkit::FromWx(help->GetValue()).starts_with(u"Create Team "));
        ClickControl(d, 2);
    });
}

TEST_F(CreateTeamTest, LayoutHoldsInEveryType) {
    for (int type : {IDC_CT_FAILSAFE, IDC_CT_STATIC, IDC_CT_DYNAMIC, IDC_CT_SLB}) {
        SCOPED_TRACE(type);
        CDialog_CreateTeam dialog(nullptr, g_TheApp.DialogData());
        Run(dialog, [&](CDialog& d) {
            ASSERT_TRUE(ChooseEntry(d, type, u"on"));
            // Both server adapters are accepted by each of the four types. Checking them fills the
            // controls that depend on the checked adapters before the layout is measured.
            Check(d, kServer1);
            Check(d, kServer2);
            zvtest::ExpectCleanLayout(d);
            Screenshot(static_cast<CDialog&>(d), "create-team-" + std::to_string(type));
            ClickControl(d, 2);
        });
    }
}

TEST_F(CreateTeamTest, TheAdapterListShowsEveryRowWhole) {
    Create([&](CDialog_CreateTeam& d) {
        auto* list = d.Item<wxListCtrl>(IDC_CT_ADAPTERS);
        ASSERT_NE(list, nullptr);
        ASSERT_GE(list->GetItemCount(), 10);
        // As many whole rows as the template's height holds, whatever the number of adapters: the
        // list ends at a row's bottom (the rest scroll into view), so none shows cut in half.
        wxRect first;
        ASSERT_TRUE(list->GetItemRect(0, first));
        // The remainder is the strip left under the last whole row. With rows of 20 px, a client
        // height of 122 leaves 2 px and passes, while 130 leaves 10 px and fails as a half row.
        int below = list->GetClientSize().y % first.height;
        EXPECT_LE(below, 3) << "a part row of " << below << " px of " << first.height;
        EXPECT_GE(list->GetClientSize().y / first.height, 6);
    });
}

TEST_F(CreateTeamTest, TypeChangesRelabelAndEnable) {
    Create([&](CDialog_CreateTeam& d) {
        // The adapters are checked first because the primary box, used further down, offers the
        // checked ones.
        Check(d, kServer1);
        Check(d, kServer2);
        ASSERT_TRUE(ChooseEntry(d, IDC_CT_DYNAMIC, u"on"));
        EXPECT_TRUE(State(d, IDC_CT_LACP_PASSIVE).enabled);
        // One group of three radio buttons serves both purposes: distribution for the aggregating
        // types and failback for Failsafe. A type change therefore has to replace the labels, the
        // selection and the enabled state together.
        EXPECT_EQ(State(d, IDC_CT_CHOICE_GROUP).text, u"Distribution Type");
        EXPECT_EQ(State(d, IDC_CT_CHOICE_1).text, u"Auto Select");
        EXPECT_TRUE(State(d, IDC_CT_CHOICE_1).checked.value());
        EXPECT_TRUE(State(d, IDC_CT_CHOICE_3).enabled);
        EXPECT_FALSE(State(d, IDC_CT_DELAY).enabled);
        EXPECT_TRUE(toolkit::FromWx(d.Item<wxRichTextCtrl>(IDC_CT_HELP)->GetValue()).starts_with(u"Link Aggregation"));
        // The help's title is its one bold run, also when the help is shown again.
        auto* help = d.Item<wxRichTextCtrl>(IDC_CT_HELP);
        wxString shown = help->GetValue();
        // Position 0 lies in the title, and the other two positions lie in the middle and near the
        // end of the body. Bold there would mean that the title's formatting ran on into the text.
        EXPECT_TRUE(BoldAt(*help, 0));
        EXPECT_FALSE(BoldAt(*help, shown.Find("- 1 to N")));
        EXPECT_FALSE(BoldAt(*help, shown.Length() - 2));
        ASSERT_TRUE(ChooseEntry(d, IDC_CT_SLB, u"on"));
        EXPECT_FALSE(State(d, IDC_CT_LACP_PASSIVE).enabled);
        EXPECT_FALSE(State(d, IDC_CT_CHOICE_3).enabled);  // no "None" distribution
        ASSERT_TRUE(ChooseEntry(d, IDC_CT_FAILSAFE, u"on"));
        EXPECT_EQ(State(d, IDC_CT_CHOICE_GROUP).text, u"Failback Type");
        // A preferred primary enables the failback buttons and the delay.
        ASSERT_TRUE(ChooseEntry(d, IDC_CT_PRIMARY, kServer2));
        // The delay depends on two things: a preferred primary has to be chosen, and the failback
        // type must not be None. Either one missing disables the box.
        EXPECT_TRUE(State(d, IDC_CT_CHOICE_1).enabled);
        EXPECT_TRUE(State(d, IDC_CT_DELAY).enabled);
        ASSERT_TRUE(ChooseEntry(d, IDC_CT_CHOICE_1, u"on"));  // failback None
        EXPECT_FALSE(State(d, IDC_CT_DELAY).enabled);
        ClickControl(d, 2);
    });
}

TEST_F(CreateTeamTest, EligibilityOfACheckedRow) {
    struct Row {
        const char* quirk;
        int type;
        const char16_t* adapter;
        bool allowCna;
        const char16_t* refusal;  // null: accepted
    } rows[] = {
        {"CNA on Failsafe", IDC_CT_FAILSAFE, kCna, false, nullptr},
        {"CNA on 802.3ad Static", IDC_CT_STATIC, kCna, false, forms::kLacpNoCnaText},
        {"CNA on 802.3ad Dynamic", IDC_CT_DYNAMIC, kCna, false, forms::kLacpNoCnaText},
        {"CNA on 802.3ad allowed", IDC_CT_DYNAMIC, kCna, true, nullptr},
        {"partition on SLB", IDC_CT_SLB, kPartition1, false, nullptr},
        {"partition on 802.3ad", IDC_CT_STATIC, kPartition1, true, forms::kLacpNoPartitionText},
        {"other vendor", IDC_CT_DYNAMIC, kOther, false, nullptr},
        {"disabled adapter", IDC_CT_FAILSAFE, kDesktop, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        // Set again for each row, so the permission given to one row does not carry over to the
        // next. The partition row has it switched on to show that it does not extend to
        // partitions.
        tvvt::CustomSettings settings{60, row.allowCna ? 1u : 0u};
        ASSERT_EQ(tvvt::tvvt_set_custom_settings(&settings), tvvt::TVVT_SUCCESS);
        Create([&](CDialog_CreateTeam& d) {
            ASSERT_TRUE(ChooseEntry(d, row.type, u"on"));
            // A refused row must also end up unchecked, which is why the count is 0 and OK stays
            // disabled. An accepted one enables OK even if it is disabled or from another vendor;
            // whether the team has a usable adapter is judged when OK is pressed.
            EXPECT_EQ(Check(d, row.adapter), row.refusal == nullptr);
            EXPECT_EQ(d.CheckedCount(), row.refusal ? 0u : 1u);
            EXPECT_EQ(State(d, 1).enabled, row.refusal == nullptr);
            ClickControl(d, 2);
        });
        std::vector<std::u16string> said = TakeMessages();
        if (row.refusal) {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0], row.refusal);
            // TakeMessages also empties the script's list, so the next row starts without old
            // messages.
            EXPECT_EQ(script_.messages.size(), 0u);
        } else {
            EXPECT_TRUE(said.empty());
        }
    }
}

TEST_F(CreateTeamTest, OldDriverRefusesTheMakersPrefixForEveryType) {
    BootWith([](core::Profile& p) {
        for (auto& f : p.files)
            if (f.path == u"drivers\\tvge.sys") f.version = std::array<std::uint16_t, 4>{1, 0, 0, 9};
    });
    Create([&](CDialog_CreateTeam& d) {
        EXPECT_FALSE(Check(d, kServer1));
        EXPECT_TRUE(Check(d, kOther));
        ClickControl(d, 2);
    });
    EXPECT_EQ(TakeMessages(), std::vector<std::u16string>{forms::kAdapterNotSupportedText});
}

TEST_F(CreateTeamTest, SwitchingTo8023adDropsPartitionsSilently) {
    Create([&](CDialog_CreateTeam& d) {
        // Allowed because the dialog opens on Failsafe. Checking the same partition by hand under
        // 802.3ad would bring up a message.
        ASSERT_TRUE(Check(d, kPartition1));
        EXPECT_TRUE(State(d, 1).enabled);
        ASSERT_TRUE(ChooseEntry(d, IDC_CT_DYNAMIC, u"on"));
        // The type change itself takes the tick away, so the count drops from 1 to 0 and OK goes
        // back to disabled, as when the dialog opens.
        EXPECT_EQ(d.CheckedCount(), 0u);
        EXPECT_FALSE(State(d, IDC_CT_ADAPTERS).checkedRows[4]);
        EXPECT_FALSE(State(d, 1).enabled);
        ClickControl(d, 2);
    });
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(CreateTeamTest, SeventeenthAdapterIsRefused) {
    BootWith([](core::Profile& p) {
        // Twenty adapters are copied from the first one, enough to go past the limit of 16. The
        // copies get their own id, name and last MAC byte, so they count as different adapters.
        core::AdapterProfile base = p.adapters[0];
        p.adapters.clear();
        for (int i = 1; i <= 20; ++i) {
            core::AdapterProfile a = base;
            // Gives the ids 0x7E5A1001 to 0x7E5A1014.
            a.id.Data1 = 0x7E5A1000u + static_cast<std::uint32_t>(i);
            a.name = u"Port " + win::Utf8ToUtf16(std::to_string(i));
            a.permanentMac[5] = static_cast<std::uint8_t>(i);
            a.switchPort.reset();
            p.adapters.push_back(a);
        }
    });
    Create([&](CDialog_CreateTeam& d) {
        for (int i = 1; i <= 16; ++i) ASSERT_TRUE(Check(d, (u"Port " + win::Utf8ToUtf16(std::to_string(i))).c_str()));
        EXPECT_FALSE(Check(d, u"Port 17"));
        EXPECT_EQ(d.CheckedCount(), 16u);
        // Another one goes in once one comes out.
        ASSERT_TRUE(Check(d, u"Port 3", false));
        // Taking out Port 3 leaves 15, so Port 17 brings the team back to 16. The expected
        // messages below hold one refusal, which shows that this second attempt raised none.
        EXPECT_TRUE(Check(d, u"Port 17"));
        ClickControl(d, 1);
    });
    EXPECT_EQ(TakeMessages(), std::vector<std::u16string>{forms::kTeamFullText});
    ASSERT_EQ(TeamCount(), 1u);
    EXPECT_EQ(g_TheApp.pGlobalTeamsList->teams[0].memberCount, 16u);
}

// The OK checks in their order: each row is stopped by one check, with its message, the dialog
// still open and the focus where the user has to correct.
TEST_F(CreateTeamTest, OkChecksInOrder) {
    // This team supplies the name for the duplicate case and takes the first server adapter, so
    // the rows below work with the second one.
    CreateTeam(u"Office", tvvt::kTeamFailsafe, {zvtest::ids::kServer1});
    struct Row {
        const char* quirk;
        // Called when the second server adapter is already checked and the other controls hold
        // their defaults. It therefore has to spoil just the one thing its row is about.
        std::function<void(CDialog&)> fill;
        std::u16string message;
        // The control that FocusedItem must report after the refusal, or 0 for the checks that do
        // not send the user to a particular box.
        int focus;
    } rows[] = {
        {"duplicate name", [](CDialog& d) { SetControlText(d, IDC_CT_NAME, u"Office"); }, forms::kDuplicateTeamNameText,
         0},
        {"no maker adapter",
         [](CDialog& d) {
             // The other vendor's adapter takes the place of the server adapter, so one row stays
             // checked and OK can still be pressed.
             Check(d, kServer2, false);
             Check(d, kOther);
         },
         u"Please select at least one enabled Trevik Adapter.", 0},
        {"only a disabled maker adapter",
         [](CDialog& d) {
             Check(d, kServer2, false);
             Check(d, kDesktop);
         },
         u"Please select at least one enabled Trevik Adapter.", 0},
        {"bad name", [](CDialog& d) { SetControlText(d, IDC_CT_NAME, u"Team#1"); }, forms::kInvalidNameText,
         IDC_CT_NAME},
        {"delay out of range",
         [](CDialog& d) {
             // The primary has to be chosen first. Without one the delay box is disabled and its
             // contents are not judged.
             ChooseEntry(d, IDC_CT_PRIMARY, kServer2);
             SetControlText(d, IDC_CT_DELAY, u"300");
         },
         forms::kFailbackDelayRangeText, IDC_CT_DELAY},
        {"delay not a number",
         [](CDialog& d) {
             ChooseEntry(d, IDC_CT_PRIMARY, kServer2);
             SetControlText(d, IDC_CT_DELAY, u"abc");
         },
         forms::kFailbackDelayRangeText, IDC_CT_DELAY},
        {"delay empty",
         [](CDialog& d) {
             ChooseEntry(d, IDC_CT_PRIMARY, kServer2);
             SetControlText(d, IDC_CT_DELAY, u"");
         },
         forms::kFailbackDelayRangeText, IDC_CT_DELAY},
        {"delay overflowing to 5",
         [](CDialog& d) {
             // 4294967301 is 2 to the power of 32 plus 5. Cut to 32 bits it would become 5, an
             // acceptable delay, so the parser has to notice the overflow.
             ChooseEntry(d, IDC_CT_PRIMARY, kServer2);
             SetControlText(d, IDC_CT_DELAY, u"4294967301");
         },
         forms::kFailbackDelayRangeText, IDC_CT_DELAY},
        {"library: bad MAC",
         [](CDialog& d) {
             // Clears the default-address box so that the address field is used. The first byte,
             // 01, has its lowest bit set, which marks a multicast address.
             ClickControl(d, IDC_CT_DEFAULT_MAC);
             SetControlText(d, IDC_CT_MAC, u"01-00-5e-00-00-01");
         },
         u"Invalid MAC: Multicast address not allowed", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        std::uint32_t teams = TeamCount();
        // These starting values fail the checks below, so a fatal assertion that leaves the steps
        // early cannot pass unnoticed.
        bool ended = true;
        int focus = -1;
        toolkit::ControlState ok;
        Create([&](CDialog_CreateTeam& d) {
            ASSERT_TRUE(Check(d, kServer2));
            row.fill(d);
            ASSERT_TRUE(ClickControl(d, 1));
            // Read before Cancel is pressed, because Cancel ends the dialog and would hide whether
            // the refused OK had ended it.
            ended = d.HasEnded();
            focus = d.FocusedItem();
            ok = State(d, 1);
            EXPECT_TRUE(State(d, IDC_CT_ADAPTERS).enabled);
            ClickControl(d, 2);
        });
        EXPECT_FALSE(ended);
        EXPECT_EQ(focus, row.focus);
        EXPECT_TRUE(ok.enabled) << "OK stays usable after a refusal";
        EXPECT_EQ(TeamCount(), teams);
        // Exactly one message shows that the checks stop at the first one that fails.
        ASSERT_EQ(script_.messages.size(), 1u);
        EXPECT_EQ(script_.messages[0].text, row.message);
        // The duplicate name is reported under the dialog's own title and without an icon, unlike
        // the other refusals.
        if (row.message == forms::kDuplicateTeamNameText) {
            EXPECT_EQ(script_.messages[0].caption, u"Create Team");
            EXPECT_EQ(script_.messages[0].icon, toolkit::MessageIcon::None);
        } else {
            EXPECT_EQ(script_.messages[0].caption, u"Mivora");
            EXPECT_EQ(script_.messages[0].icon, toolkit::MessageIcon::Error);
        }
        // Emptied by hand because this loop reads the messages directly and does not call
        // TakeMessages.
        script_.messages.clear();
    }
}

TEST_F(CreateTeamTest, FailsafeWithPrimaryDelayAndJumboPacket) {
    int code = Create([&](CDialog_CreateTeam& d) {
        SetControlText(d, IDC_CT_NAME, u"Uplink");
        Check(d, kServer1);
        Check(d, kServer2);
        ASSERT_TRUE(ChooseEntry(d, IDC_CT_PRIMARY, kServer1));
        ASSERT_TRUE(ChooseEntry(d, IDC_CT_CHOICE_2, u"on"));  // failback to the preferred primary
        ASSERT_TRUE(SetControlText(d, IDC_CT_DELAY, u"30"));
        // Modal runs are queued before the button is pressed, since the click does not return
        // until the nested dialog has closed. They are used in the order they were added, so
        // Advanced comes before the editor.
        script_.modalRuns.push_back([](wxDialog& advanced) {
            EXPECT_TRUE(toolkit::ActivateRow(advanced, IDC_TP_LIST, u"Jumbo Packet"));
            toolkit::ClickControl(advanced, 1);
            return 0;
        });
        // The editor opens inside the Advanced dialog's run.
        script_.modalRuns.push_back([](wxDialog& editor) {
            EXPECT_TRUE(toolkit::SetControlText(editor, IDC_EP_VALUE, u"9014"));
            toolkit::ClickControl(editor, IDC_EP_OK);
            return 0;
        });
        // This click uses both queued runs. The chosen packet size is held by the application
        // until OK creates the team with it.
        ASSERT_TRUE(ClickControl(d, IDC_CT_ADVANCED));
        ASSERT_TRUE(ClickControl(d, 1));
    });
    EXPECT_EQ(code, toolkit::IDOK);
    EXPECT_TRUE(TakeMessages().empty());
    const tvvt::TeamRecord* team = Team(u"Uplink");
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->type, tvvt::kTeamFailsafe);
    EXPECT_EQ(team->memberCount, 2u);
    EXPECT_TRUE(team->hasPreferredPrimary);
    EXPECT_EQ(team->preferredPrimary.id, zvtest::ids::kServer1);
    EXPECT_EQ(team->failbackType, tvvt::kFailbackPreferredPrimary);
    EXPECT_EQ(team->failbackDelay, 30u);
    EXPECT_FALSE(team->hasStaticMac);
    // The value is read back through the library, which shows that it reached the created team and
    // not just the dialog's pending choices.
    auto values = std::make_unique<tvvt::PropertyValues>();
    ASSERT_EQ(tvvt::tvvt_get_team_properties(team, values.get(), nullptr), tvvt::TVVT_SUCCESS);
    ASSERT_NE(forms::FindValue(*values, forms::kJumboPacketId), nullptr);
    EXPECT_EQ(forms::FindValue(*values, forms::kJumboPacketId)->value, 9014u);
    EXPECT_EQ(g_TheApp.pTeamProperties, nullptr) << "released once the team is made";
    EXPECT_EQ(progress_.texts.back(), u"Team created successfully");
    // Equal counts mean that each progress display that was started was also ended.
    EXPECT_EQ(progress_.begins, progress_.ends);
}

TEST_F(CreateTeamTest, AdvancedChoicesSurviveARefusal) {
    Create([&](CDialog_CreateTeam& d) {
        Check(d, kServer1);
        // Puts the choices where the Advanced dialog would leave them. The test does not delete
        // them, because the dialog releases them when the team is made or the user cancels.
        g_TheApp.pTeamProperties = new tvvt::PropertyValues{};
        auto table = std::make_unique<tvvt::PropertyTable>();
        ASSERT_EQ(tvvt::tvvt_get_property_table(table.get()), tvvt::TVVT_SUCCESS);
        // The defaults are filled in first so that the set is complete, and then the packet size
        // is changed.
        forms::FillDefaults(*table, *g_TheApp.pTeamProperties);
        forms::SetValue(*g_TheApp.pTeamProperties, *forms::FindDescriptor(*table, forms::kJumboPacketId), 4088);
        SetControlText(d, IDC_CT_NAME, u"Bad#Name");
        ClickControl(d, 1);
        EXPECT_FALSE(d.HasEnded());
        // The refused name must not release the choices. Otherwise the second OK would create the
        // team without the 4088 set above.
        EXPECT_NE(g_TheApp.pTeamProperties, nullptr);
        SetControlText(d, IDC_CT_NAME, u"Good Name");
        ClickControl(d, 1);
        EXPECT_TRUE(d.HasEnded());
    });
    const tvvt::TeamRecord* team = Team(u"Good Name");
    ASSERT_NE(team, nullptr);
    auto values = std::make_unique<tvvt::PropertyValues>();
    ASSERT_EQ(tvvt::tvvt_get_team_properties(team, values.get(), nullptr), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(forms::FindValue(*values, forms::kJumboPacketId)->value, 4088u);
}

TEST_F(CreateTeamTest, TcpOffloadQuestionOnAn8023adTeam) {
    // Cancel goes first because it creates no team. Both rounds can then use the same adapter and
    // the same default name, which "Team - 1" below relies on.
    for (toolkit::MessageAnswer answer : {toolkit::MessageAnswer::Cancel, toolkit::MessageAnswer::Ok}) {
        SCOPED_TRACE(static_cast<int>(answer));
        // The answer has to be queued before the dialog runs, since the question comes up inside
        // the click on OK.
        script_.answers.push_back(answer);
        bool ended = false, okEnabled = false;
        Create([&](CDialog_CreateTeam& d) {
            ChooseEntry(d, IDC_CT_STATIC, u"on");
            Check(d, kServer1);
            auto table = std::make_unique<tvvt::PropertyTable>();
            ASSERT_EQ(tvvt::tvvt_get_property_table(table.get()), tvvt::TVVT_SUCCESS);
            // Made anew in each round, because closing the dialog releases the earlier values
            // whichever way it ends.
            g_TheApp.pTeamProperties = new tvvt::PropertyValues{};
            forms::FillDefaults(*table, *g_TheApp.pTeamProperties);
            forms::SetValue(*g_TheApp.pTeamProperties, *forms::FindDescriptor(*table, forms::kTcpConnectionOffloadId),
                            1);
            ClickControl(d, 1);
            ended = d.HasEnded();
            okEnabled = State(d, 1).enabled;
            // After the Ok answer the dialog has already ended. After Cancel it stays open and has
            // to be closed here.
            if (!ended) ClickControl(d, 2);
        });
        ASSERT_EQ(script_.messages.size(), 1u);
        EXPECT_EQ(script_.messages[0].text, forms::kTcpOffloadCreateQuestion);
        EXPECT_EQ(script_.messages[0].buttons, toolkit::MessageButtons::OkCancel);
        EXPECT_EQ(ended, answer == toolkit::MessageAnswer::Ok);
        if (!ended) {
            EXPECT_TRUE(okEnabled);
        }
        script_.messages.clear();
    }
    const tvvt::TeamRecord* team = Team(u"Team - 1");
    ASSERT_NE(team, nullptr);
    auto values = std::make_unique<tvvt::PropertyValues>();
    ASSERT_EQ(tvvt::tvvt_get_team_properties(team, values.get(), nullptr), tvvt::TVVT_SUCCESS);
    // The choices asked for 1 and the team has 0, so agreeing to the question creates the team
    // with the offload turned off.
    EXPECT_EQ(forms::FindValue(*values, forms::kTcpConnectionOffloadId)->value, 0u);
}

TEST_F(CreateTeamTest, LibraryAnswers) {
    // Two partitions of one NIC, and a reboot that still makes the team.
    int code = Create([&](CDialog_CreateTeam& d) {
        // The list accepts both partitions of the NIC. The refusal comes from the library when OK
        // is pressed, and the dialog stays open so that one of them can be taken out.
        Check(d, kPartition1);
        Check(d, kPartition2);
        ClickControl(d, 1);
        EXPECT_FALSE(d.HasEnded());
        Check(d, kPartition2, false);
        // The top bit of 0x0004A020 is clear, so it is a success code. The team must be created
        // and the dialog must end with OK, although the user is told to reboot.
        machine().AddFault({"NotifyObject::ZvUiCreateTeam", 0x0004A020, win::FaultKind::HResult, 1, 0});
        ClickControl(d, 1);
    });
    EXPECT_EQ(code, toolkit::IDOK);
    EXPECT_EQ(TakeMessages(), (std::vector<std::u16string>{u"NIC partitions from same physical NIC can not be teamed",
                                                           u"Another application is using the teamed adapter. System "
                                                           u"reboot is required to complete the operation.\n"}));
    EXPECT_EQ(TeamCount(), 1u);
}

TEST_F(CreateTeamTest, PrimaryIsTheChosenRowEvenWithADuplicateName) {
    // Gives the second adapter the first one's name, so the name alone no longer tells which is
    // meant.
    BootWith([](core::Profile& p) { p.adapters[1].name = p.adapters[0].name; });
    Create([&](CDialog_CreateTeam& d) {
        // A lookup by name reaches the first of the two rows, so the second has to be checked by
        // its index.
        ASSERT_TRUE(toolkit::CheckRow(d, IDC_CT_ADAPTERS, kServer1, true));
        // The second row of that name.
        d.Item<CListCtrl_Adapters>(IDC_CT_ADAPTERS)->CheckItem(1, true);
        auto* primary = d.Item<wxComboBox>(IDC_CT_PRIMARY);
        // Three entries for two checked adapters: the first is not an adapter, so index 2 is the
        // second adapter.
        ASSERT_EQ(primary->GetCount(), 3u);
        primary->SetSelection(2);
        // SetSelection changes the box without sending an event. The test sends the event itself
        // so that the dialog learns of the choice as it would from a user.
        wxCommandEvent chosen(wxEVT_COMBOBOX, primary->GetId());
        primary->GetEventHandler()->ProcessEvent(chosen);
        ClickControl(d, 1);
    });
    ASSERT_EQ(TeamCount(), 1u);
    // The id has to be the second adapter's. A lookup by the shared name would have given the
    // first.
    EXPECT_EQ(g_TheApp.pGlobalTeamsList->teams[0].preferredPrimary.id, zvtest::ids::kServer2);
}

TEST_F(CreateTeamTest, FailsafeWithoutPrimarySendsNoFailback) {
    Create([&](CDialog_CreateTeam& d) {
        Check(d, kServer1);
        Check(d, kTenGig);
        // The delay box is disabled, whatever it holds.
        ClickControl(d, 1);
    });
    ASSERT_EQ(TeamCount(), 1u);
    const tvvt::TeamRecord& team = g_TheApp.pGlobalTeamsList->teams[0];
    // The dialog opens with its third failback button set, but without a preferred primary neither
    // that choice nor a delay may reach the team.
    EXPECT_EQ(team.failbackType, tvvt::kFailbackNone);
    EXPECT_EQ(team.failbackDelay, 0u);
    EXPECT_FALSE(team.hasPreferredPrimary);
}

TEST_F(CreateTeamTest, MacListFollowsTheCheckedAdapters) {
    Create([&](CDialog_CreateTeam& d) {
        Check(d, kServer1);
        Check(d, kServer2);
        // The box starts checked, so this click clears it and enables the address list.
        ASSERT_TRUE(ClickControl(d, IDC_CT_DEFAULT_MAC));
        toolkit::ControlState mac = State(d, IDC_CT_MAC);
        EXPECT_TRUE(mac.enabled);
        // One address per checked adapter, in the order of the rows.
        EXPECT_EQ(mac.items, (std::vector<std::u16string>{u"00-0E-1E-10-00-01", u"00-0E-1E-10-00-02"}));
        EXPECT_EQ(mac.selected, 1);  // the last enabled maker adapter
        // Typing keeps capitals; checking the default again sends no address.
        ASSERT_TRUE(SetControlText(d, IDC_CT_MAC, u"02-00-00-00-00-0a"));
        // The final 0a is shown as 0A, because the field turns typed letters into capitals.
        EXPECT_EQ(State(d, IDC_CT_MAC).text, u"02-00-00-00-00-0A");
        ASSERT_TRUE(ClickControl(d, IDC_CT_DEFAULT_MAC));
        EXPECT_FALSE(State(d, IDC_CT_MAC).enabled);
        ClickControl(d, 1);
    });
    ASSERT_EQ(TeamCount(), 1u);
    // The address typed earlier must be left out once the default is checked again.
    EXPECT_FALSE(g_TheApp.pGlobalTeamsList->teams[0].hasStaticMac);
}

// A real click on a row's check box reaches the dialog as the scripted check does.
TEST_F(CreateTeamTest, ARealClickChecksARow) {
    CDialog_CreateTeam dialog(nullptr, g_TheApp.DialogData());
    Run(dialog, [&](CDialog& d) {
        auto& create = static_cast<CDialog_CreateTeam&>(d);
        // The simulated mouse works in screen coordinates, so the dialog has to be visible and in
        // front of other windows.
        d.Show();
        d.Raise();
        // Handles events for about 200 ms, which gives the window system time to place the dialog
        // before its coordinates are read.
        for (int i = 0; i < 20; ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        auto* list = d.Item<CListCtrl_Adapters>(IDC_CT_ADAPTERS);
        wxRect row;
        ASSERT_TRUE(list->GetItemRect(0, row));
        // The check box stands at the row's left end.
        wxPoint at = list->ClientToScreen(wxPoint(row.x + row.height / 2 + 2, row.y + row.height / 2));
        wxUIActionSimulator mouse;
        mouse.MouseMove(at);
        // Lets the move be processed first, so that the click arrives at the new position.
        wxTheApp->Yield(true);
        mouse.MouseClick();
        // The click arrives through the event queue, so its effect is waited for. The loop ends as
        // soon as a row counts as checked, or after about half a second.
        for (int i = 0; i < 50 && create.CheckedCount() == 0; ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        EXPECT_EQ(create.CheckedCount(), 1u);
        // The dialog's own count and the tick in the control are kept apart, so both are compared.
        EXPECT_TRUE(list->IsItemChecked(0));
        ClickControl(d, 2);
    });
}

TEST_F(CreateTeamTest, CancelReleasesTheAdvancedChoices) {
    // Ownership passes to the dialog, whose Cancel has to free the values and set the pointer to
    // null; the test does not delete them.
    g_TheApp.pTeamProperties = new tvvt::PropertyValues{};
    EXPECT_EQ(Create([&](CDialog_CreateTeam& d) { ClickControl(d, 2); }), toolkit::IDCANCEL);
    EXPECT_EQ(g_TheApp.pTeamProperties, nullptr);
}

}  // namespace

namespace {

// The name box holds what a team record stores, so the name shown is the name the team gets: a
// longer one is cut to fit, never dropped for the default name.
TEST_F(CreateTeamTest, TheNameBoxHoldsWhatTheRecordStores) {
    // One unit of the record is left for the terminator. The letter takes one UTF-16 unit but two
    // bytes in UTF-8, so a limit counted in bytes would cut this name short.
    const std::u16string longest(tvvt::kTeamNameUnits - 1, u'\u00C5');
    int code = Create([&](CDialog_CreateTeam& d) {
        SetControlText(d, IDC_CT_NAME, longest);
        EXPECT_EQ(State(d, IDC_CT_NAME).text, longest);
        // Longer than is stored, as a paste brings it: the box shows what fits.
        SetControlText(d, IDC_CT_NAME, longest + u"BBBBBBBBBB");
        // The ten extra letters are dropped from the end and the first part stays unchanged, so
        // the box again shows the longest name.
        EXPECT_EQ(State(d, IDC_CT_NAME).text, longest);
        Check(d, kServer1);
        ASSERT_TRUE(ClickControl(d, 1));
    });
    EXPECT_EQ(code, toolkit::IDOK);
    EXPECT_TRUE(TakeMessages().empty());
    // OK was pressed after the overlong text was entered, so finding the team under this name
    // shows that the shortened text was stored as displayed.
    EXPECT_NE(Team(longest), nullptr);
    EXPECT_EQ(Team(u"Team - 3"), nullptr);
}

}  // namespace
