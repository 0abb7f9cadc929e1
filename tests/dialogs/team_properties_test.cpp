// The Advanced Team Properties dialog and the value editor.
#include <gtest/gtest.h>

#include <wx/combobox.h>

#include "dialogs/dialog_edit_property.h"
#include "dialogs/dialog_team_properties.h"
#include "dialogs/listctrl_properties.h"
#include "forms/team_properties.h"
#include "page/zv_config_app.h"
#include "platform/text.h"
#include "resources/team_dialog_ids.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/dialog_checks.h"
#include "toolkit/dialog_driver.h"
#include "tvvtapi/tvvtapi.h"

namespace {

using namespace res;
using toolkit::CDialog;

// Works on the application's global property values, which the dialog edits and later openings
// start from. The property table read from the library supplies the descriptors and defaults to
// compare with.
class TeamPropertiesTest : public zvtest::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_EQ(tvvt::tvvt_get_property_table(table_.get()), tvvt::TVVT_SUCCESS);
        // TearDown releases the global values, so they must exist again before a dialog is given
        // the pointer.
        forms::EnsureTeamProperties(g_TheApp.pTeamProperties);
    }
    int Properties(std::uint32_t type, std::function<void(CDialog_TeamProperties&)> steps) {
        CDialog_TeamProperties dialog(nullptr, g_TheApp.pTeamProperties, type);
        return Run(dialog, [&](CDialog& d) { steps(static_cast<CDialog_TeamProperties&>(d)); });
    }
    // Answers the editor that a double click opens.
    void AnswerEditor(std::u16string typed, bool ok = true) {
        // Call this before activating a row: the editor opens modally inside the activation and
        // takes the next queued step. The text is captured by value because the step runs after
        // this function has returned.
        script_.modalRuns.push_back([typed, ok](wxDialog& editor) {
            EXPECT_TRUE(toolkit::SetControlText(editor, IDC_EP_VALUE, typed));
            toolkit::ClickControl(editor, ok ? IDC_EP_OK : IDC_EP_CANCEL);
            return 0;
        });
    }
    std::uint32_t Chosen(std::uint32_t id) const {
        const tvvt::PropertyValue* v = forms::FindValue(*g_TheApp.pTeamProperties, id);
        // The marker 0xDEAD stands for "no value stored" and differs from every value the tests
        // expect, so a missing property fails the comparison.
        return v ? v->value : 0xDEADu;
    }
    std::unique_ptr<tvvt::PropertyTable> table_ = std::make_unique<tvvt::PropertyTable>();
};

TEST_F(TeamPropertiesTest, ShowsDefaultsAndKeepsEdits) {
    int code = Properties(tvvt::kTeamFailsafe, [&](CDialog_TeamProperties& d) {
        CListCtrl_Properties& list = *d.List();
        // The list has one row per descriptor in the table. Row 1 is the jumbo packet size and row
        // 2 the IPv4 checksum offload.
        ASSERT_EQ(static_cast<std::uint32_t>(list.GetItemCount()), table_->count);
        EXPECT_EQ(list.GetItemText(1, 1), "1514");
        EXPECT_EQ(list.GetItemText(2, 1), "RX and TX Enabled");
        zvtest::ExpectCleanLayout(d);
        Screenshot(d, "team-properties");
        AnswerEditor(u"9014");
        ASSERT_TRUE(toolkit::ActivateRow(d, IDC_TP_LIST, u"Jumbo Packet"));
        EXPECT_EQ(list.GetItemText(1, 1), "9014");
        // This property offers fixed texts, so the step picks an entry instead of typing a number.
        script_.modalRuns.push_back([](wxDialog& editor) {
            EXPECT_TRUE(toolkit::ChooseEntry(editor, IDC_EP_VALUE, u"TX Enabled"));
            toolkit::ClickControl(editor, IDC_EP_OK);
            return 0;
        });
        ASSERT_TRUE(toolkit::ActivateRow(d, IDC_TP_LIST, u"IPv4 Checksum Offload"));
        // Control 1 is this dialog's OK button and control 2 its Cancel.
        toolkit::ClickControl(d, 1);
    });
    EXPECT_EQ(code, toolkit::IDOK);
    // OK stores a value for each property in the table, not just for the two that were edited.
    ASSERT_EQ(g_TheApp.pTeamProperties->count, table_->count);
    EXPECT_EQ(Chosen(forms::kJumboPacketId), 9014u);
    // Property 6 is the checksum offload: its value 1 is shown as "TX Enabled" and its default 3
    // as "RX and TX Enabled".
    EXPECT_EQ(Chosen(6), 1u);
    // The next opening starts from them; Reset and OK store the defaults.
    Properties(tvvt::kTeamFailsafe, [&](CDialog_TeamProperties& d) {
        EXPECT_EQ(d.List()->GetItemText(1, 1), "9014");
        toolkit::ClickControl(d, IDC_TP_RESET);
        EXPECT_EQ(d.List()->GetItemText(1, 1), "1514");
        toolkit::ClickControl(d, 1);
    });
    EXPECT_EQ(Chosen(forms::kJumboPacketId), 1514u);
}

TEST_F(TeamPropertiesTest, CancelGoesBackToTheStartingValues) {
    forms::FillDefaults(*table_, *g_TheApp.pTeamProperties);
    // Starts from 4088 instead of the default 1514, so that going back to the starting value can
    // be told from a reset to defaults.
    forms::SetValue(*g_TheApp.pTeamProperties, *forms::FindDescriptor(*table_, forms::kJumboPacketId), 4088);
    Properties(tvvt::kTeamFailsafe, [&](CDialog_TeamProperties& d) {
        AnswerEditor(u"9014");
        toolkit::ActivateRow(d, IDC_TP_LIST, u"Jumbo Packet");
        toolkit::ClickControl(d, 2);
    });
    EXPECT_EQ(Chosen(forms::kJumboPacketId), 4088u);
}

TEST_F(TeamPropertiesTest, EditorRefusesWhatIsOutOfRange) {
    // The smallest allowed size is 1514, so 1513 is just below it, and 10000 lies above the
    // largest. The last text is 2^32 + 1514: cut to 32 bits it would become a valid 1514, so it
    // has to be refused before any such cut.
    for (const char16_t* typed : {u"10000", u"1513", u"abc", u"", u"4294968810"}) {
        SCOPED_TRACE(win::Utf16ToUtf8(typed));
        CDialog_EditProperty editor(nullptr);
        editor.SetProperty(*forms::FindDescriptor(*table_, forms::kJumboPacketId), 1514);
        // Starts as true so that the check below fails if the steps never run.
        bool ended = true;
        Run(editor, [&](CDialog& d) {
            EXPECT_FALSE(d.GetDlgItem(IDC_EP_MIN)->IsShown() == false);
            toolkit::SetControlText(d, IDC_EP_VALUE, typed);
            toolkit::ClickControl(d, IDC_EP_OK);
            ended = d.HasEnded();
            toolkit::ClickControl(d, IDC_EP_CANCEL);
        });
        EXPECT_FALSE(ended);
        EXPECT_FALSE(editor.Chosen().has_value());
        EXPECT_EQ(TakeMessages(), std::vector<std::u16string>{forms::kValueOutOfRangeText});
    }
    // A listed property hides the range and offers each value by its text.
    CDialog_EditProperty editor(nullptr);
    // The current value 3 must come up selected by its text.
    editor.SetProperty(*forms::FindDescriptor(*table_, 6), 3);
    Run(editor, [&](CDialog& d) {
        EXPECT_FALSE(d.GetDlgItem(IDC_EP_MIN)->IsShown());
        auto* combo = d.Item<wxComboBox>(IDC_EP_VALUE);
        EXPECT_EQ(combo->GetCount(), 4u);
        EXPECT_EQ(combo->GetStringSelection(), "RX and TX Enabled");
        zvtest::ExpectCleanLayout(d);
        Screenshot(static_cast<CDialog&>(d), "edit-property-listed");
        // Enter ends the editor without a value.
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        // A valid entry is selected at this point, so the empty result below shows that Enter does
        // not act as the OK button.
        key.m_keyCode = WXK_RETURN;
        d.GetEventHandler()->ProcessEvent(key);
    });
    EXPECT_FALSE(editor.Chosen().has_value());
    CDialog_EditProperty jumbo(nullptr);
    jumbo.SetProperty(*forms::FindDescriptor(*table_, forms::kJumboPacketId), 4088);
    Run(jumbo, [&](CDialog& d) {
        auto* combo = d.Item<wxComboBox>(IDC_EP_VALUE);
        EXPECT_EQ(combo->GetCount(), 3u);  // min (the default too), max, current
        EXPECT_EQ(combo->GetValue(), "4088");
        zvtest::ExpectCleanLayout(d);
        Screenshot(static_cast<CDialog&>(d), "edit-property-jumbo");
        // OK on an untouched editor still counts as a choice and returns the current value.
        toolkit::ClickControl(d, IDC_EP_OK);
    });
    EXPECT_EQ(jumbo.Chosen(), 4088u);
}

// Both rounds choose 1 for the same property, starting from cleared values. On the dynamic team
// the dialog stores 0 and shows one message; on the failsafe team the 1 stays and nothing is said.
TEST_F(TeamPropertiesTest, TcpOffloadFallsBackOn8023adTeams) {
    for (std::uint32_t type : {tvvt::kTeam8023adDynamic, tvvt::kTeamFailsafe}) {
        SCOPED_TRACE(type);
        *g_TheApp.pTeamProperties = {};
        Properties(type, [&](CDialog_TeamProperties& d) {
            script_.modalRuns.push_back([](wxDialog& editor) {
                EXPECT_TRUE(toolkit::ChooseEntry(editor, IDC_EP_VALUE, u"1"));
                toolkit::ClickControl(editor, IDC_EP_OK);
                return 0;
            });
            toolkit::ActivateRow(d, IDC_TP_LIST, u"TCP Connection Offload (IPv4)");
            toolkit::ClickControl(d, 1);
        });
        bool refused = type != tvvt::kTeamFailsafe;
        EXPECT_EQ(Chosen(forms::kTcpConnectionOffloadId), refused ? 0u : 1u);
        std::vector<std::u16string> said = TakeMessages();
        EXPECT_EQ(said.size(), refused ? 1u : 0u);
        if (refused) {
            EXPECT_EQ(said[0], forms::kTcpOffloadRefusedText);
        }
    }
}

TEST_F(TeamPropertiesTest, DoubleClickWithoutASelectionDoesNothing) {
    Properties(tvvt::kTeamFailsafe, [&](CDialog_TeamProperties& d) {
        // The event is built by hand and names no row, which a real double click on an item would
        // do.
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, d.List()->GetId());
        event.SetEventObject(d.List());
        d.List()->GetEventHandler()->ProcessEvent(event);
        toolkit::ClickControl(d, 2);
    });
    // Only the properties dialog itself ran; an editor would have made it two.
    EXPECT_EQ(script_.modalsRun, 1);
}

TEST_F(TeamPropertiesTest, OutOfRangeRowsKeepTheDialogOpen) {
    Properties(tvvt::kTeamFailsafe, [&](CDialog_TeamProperties& d) {
        // Sets the row directly, because the editor would not let 20000 through. OK then has to
        // check the rows itself: it marks the bad one red and stays open.
        d.List()->SetRow(1, forms::kJumboPacketId, 20000);
        toolkit::ClickControl(d, 1);
        EXPECT_FALSE(d.HasEnded());
        EXPECT_TRUE(d.List()->IsRowInvalid(1));
        EXPECT_EQ(d.List()->GetItemTextColour(1), wxColour(255, 0, 0));
        EXPECT_EQ(d.List()->GetItemTextColour(0), wxColour(0, 0, 0));
        // Once the row is back in range, the same OK closes the dialog.
        d.List()->SetRow(1, forms::kJumboPacketId, 9014);
        toolkit::ClickControl(d, 1);
        EXPECT_TRUE(d.HasEnded());
    });
}

}  // namespace
