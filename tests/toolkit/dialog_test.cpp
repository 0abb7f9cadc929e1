/*
 * Drives one sample dialog through layout, radio groups and modal runs. kSample describes the
 * controls and their arrangement, and SampleDialog counts how often it is initialised and
 * cancelled. Some tests queue a callback in a ScriptedInteraction that acts on the dialog during
 * DoModal, while one leaves the run to wx's own loop. The modal tests then compare DoModal's
 * result with those counts.
 */
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/uiaction.h>

#include "tests/support/dialog_checks.h"
#include "toolkit/dialog.h"
#include "toolkit/dialog_driver.h"
#include "toolkit/scripted_interaction.h"

namespace {

using namespace toolkit::layout;
using K = toolkit::ControlKind;
namespace s = toolkit::style;

// kGroup on 11 and 21 starts a new radio set, giving 11 with 12 and 21 with 22. The tree at the
// end places the controls by the ids listed above it.
const toolkit::DialogTemplate kSample{
    900,
    u"Sample",
    200,
    120,
    u"MS Shell Dlg",
    8,
    {
        {10, K::GroupBox, u"Type:", {}, s::kNone},
        {11, K::RadioButton, u"A rather long label that a Windows rectangle would clip", {0, 0, 60, 10}, s::kGroup},
        {12, K::RadioButton, u"B", {0, 0, 60, 10}, s::kNone},
        {20, K::GroupBox, u"Mode", {}, s::kNone},
        {21, K::RadioButton, u"Active", {}, s::kGroup},
        {22, K::RadioButton, u"Passive", {}, s::kNone},
        {30, K::ComboBox, u"", {0, 0, 80, 12}, s::kEditable},
        {31, K::ComboBox, u"", {0, 0, 80, 12}, s::kDisabled},
        {1, K::PushButton, u"OK", {0, 0, 50, 14}, s::kDefaultButton},
        {2, K::PushButton, u"Cancel", {0, 0, 50, 14}, s::kNone},
    },
    Column({
        Row({Group(10, {Item(11), Item(12)}, 1), Group(20, {Item(21), Item(22)})}),
        Row({Item(30, 1), Item(31, 1)}),
        Row({Stretch(), Item(1), Item(2)}),
    }),
};

class SampleDialog : public toolkit::CDialog {
public:
    explicit SampleDialog(wxWindow* parent = nullptr) : CDialog(parent, kSample) {}
    int inits = 0;
    int cancels = 0;

protected:
    // Both overrides count and then call the base class, so the dialog still behaves as a plain
    // CDialog.
    bool OnInitDialog() override {
        ++inits;
        return CDialog::OnInitDialog();
    }
    void OnCancel() override {
        ++cancels;
        CDialog::OnCancel();
    }
};

TEST(Dialog, LaysOutTheTemplateWithoutClipping) {
    SampleDialog dialog;
    zvtest::ExpectCleanLayout(dialog);
    auto* combo = dialog.Item<wxComboBox>(30);
    ASSERT_NE(combo, nullptr);
    // Control 30 has kEditable and accepts typing; 31 lacks it and becomes a read-only pick list.
    EXPECT_FALSE(combo->HasFlag(wxCB_READONLY));
    EXPECT_TRUE(dialog.Item<wxComboBox>(31)->HasFlag(wxCB_READONLY));
    EXPECT_FALSE(dialog.GetDlgItem(31)->IsEnabled());
}

TEST(Dialog, RadioGroupsAreIndependent) {
    SampleDialog dialog;
    ASSERT_TRUE(toolkit::ChooseEntry(dialog, 12, u"on"));
    // If all four buttons formed one set, this choice would clear 12.
    ASSERT_TRUE(toolkit::ChooseEntry(dialog, 22, u"on"));
    EXPECT_TRUE(dialog.Item<wxRadioButton>(12)->GetValue());
    EXPECT_TRUE(dialog.Item<wxRadioButton>(22)->GetValue());
    EXPECT_FALSE(dialog.Item<wxRadioButton>(21)->GetValue());
}

TEST(Dialog, ScriptedRunEndsThroughTheButtons) {
    toolkit::ScriptedInteraction script;
    toolkit::ScopedInteraction scope(script);
    SampleDialog dialog;
    // The callback's 0 does not decide the result: the click on OK does, and the second run
    // returns the same 0 yet ends in IDCANCEL.
    script.modalRuns.push_back([](wxDialog& d) {
        EXPECT_FALSE(toolkit::ClickControl(d, 31));  // disabled controls refuse
        EXPECT_TRUE(toolkit::ClickControl(d, 1));
        return 0;
    });
    EXPECT_EQ(dialog.DoModal(), toolkit::IDOK);
    EXPECT_EQ(dialog.inits, 1);
    EXPECT_EQ(dialog.cancels, 0);
    // A run that leaves the dialog open closes it as the close box does.
    script.modalRuns.push_back([](wxDialog&) { return 0; });
    EXPECT_EQ(dialog.DoModal(), toolkit::IDCANCEL);
    // The same object runs twice, and each DoModal initialises it again.
    EXPECT_EQ(dialog.inits, 2);
    EXPECT_EQ(dialog.cancels, 1);
    EXPECT_TRUE(toolkit::CDialog::Running().empty());
}

// With no ScriptedInteraction in scope, DoModal blocks in a real loop, so the click has to be
// queued before the call.
TEST(Dialog, RealModalRunEndsWithTheButtonsCode) {
    SampleDialog dialog;
    // Shown by wx itself: the click arrives inside the modal loop.
    dialog.CallAfter([&dialog] { EXPECT_TRUE(toolkit::ClickControl(dialog, 1)); });
    EXPECT_EQ(dialog.DoModal(), toolkit::IDOK);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.inits, 1);
}

TEST(Dialog, EscapeCancels) {
    toolkit::ScriptedInteraction script;
    toolkit::ScopedInteraction scope(script);
    SampleDialog dialog;
    script.modalRuns.push_back([](wxDialog& d) {
        // wx sends this event for a key before the focused control sees it; building it by hand
        // needs no keyboard focus.
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        d.GetEventHandler()->ProcessEvent(key);
        return 0;
    });
    EXPECT_EQ(dialog.DoModal(), toolkit::IDCANCEL);
    EXPECT_EQ(dialog.cancels, 1);
}

}  // namespace
