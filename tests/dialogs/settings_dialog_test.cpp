// The teaming custom settings dialog: what it shows, what OK takes, what it refuses.
#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include "dialogs/settings_dialog.h"
#include "forms/custom_settings_form.h"
#include "resources/resource_ids.h"
#include "tests/dialogs/ui_fixture.h"

namespace {

using namespace zvtest;

class SettingsDialogTest : public UiTest {};

bool Ticked(CSettings& d) {
    return d.Item<wxCheckBox>(res::IDC_ALLOW_8023AD_OVER_CNA)->GetValue();
}

TEST_F(SettingsDialogTest, ShowsTheStoredValuesAndReturnsTheChosenOnes) {
    CSettings dialog(frame_);
    // The steps are registered before DoModal, which runs them while the dialog is open.
    OnNextDialog<CSettings>([&](CSettings& d) {
        EXPECT_EQ(Text(d, res::IDC_LOCK_RETRY_COUNT), u"60");
        EXPECT_FALSE(Ticked(d));
        Set(d, res::IDC_LOCK_RETRY_COUNT, u"0");
        Click(d, res::IDC_ALLOW_8023AD_OVER_CNA);
        Click(d, toolkit::IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), toolkit::IDOK);
    // Zero is an accepted retry count.
    EXPECT_EQ(dialog.m_settings.lockRetryCount, 0u);
    EXPECT_EQ(dialog.m_settings.allow8023adOverCna, 1u);
    // The dialog itself writes nothing.
    tvvt::CustomSettings stored{};
    // Reads the stored record back: it still has the old values, so whoever opens the dialog has
    // to write m_settings after an OK.
    tvvt::tvvt_get_custom_settings(&stored);
    EXPECT_EQ(stored.lockRetryCount, 60u);
    EXPECT_EQ(stored.allow8023adOverCna, 0u);
}

TEST_F(SettingsDialogTest, RefusesWhatIsNotACountOrPastTheBoundAndStaysOpen) {
    // A retry count of 25 with the box ticked; both differ from the defaults, so the dialog must
    // have read them from the store.
    tvvt::CustomSettings stored{25, 1};
    ASSERT_EQ(tvvt::tvvt_set_custom_settings(&stored), tvvt::TVVT_SUCCESS);
    CSettings dialog(frame_);
    std::vector<std::optional<int>> ends;
    OnNextDialog<CSettings>([&](CSettings& d) {
        EXPECT_EQ(Text(d, res::IDC_LOCK_RETRY_COUNT), u"25");
        EXPECT_TRUE(Ticked(d));
        // The bound is 3600: 3601 is refused and 3600 is taken. The accepted text has to come last
        // because it ends the dialog.
        for (const char16_t* text : {u"", u"ten", u"-1", u"3601", u"3600"}) {
            Set(d, res::IDC_LOCK_RETRY_COUNT, text);
            Click(d, toolkit::IDOK);
            ends.push_back(Ended(d));
        }
    });
    EXPECT_EQ(dialog.DoModal(), toolkit::IDOK);
    // An empty optional means the dialog was still open after that OK, so four refusals are
    // followed by one IDOK.
    EXPECT_EQ(ends,
              (std::vector<std::optional<int>>{std::nullopt, std::nullopt, std::nullopt, std::nullopt, toolkit::IDOK}));
    // One message per refusal, in order: the first three texts are not counts, and the fourth is a
    // count past the bound with a text of its own.
    ASSERT_EQ(ui_.messages.size(), 4u);
    EXPECT_EQ(ui_.messages[0].text, u"Please enter a positive integer.");
    EXPECT_EQ(ui_.messages[2].text, u"Please enter a positive integer.");
    EXPECT_EQ(ui_.messages[3].text, forms::RetryCountErrorText(forms::RetryCountError::TooLarge));
    EXPECT_EQ(dialog.m_settings.lockRetryCount, 3600u);
}

TEST_F(SettingsDialogTest, CancelKeepsTheRecordAsRead) {
    CSettings dialog(frame_);
    OnNextDialog<CSettings>([&](CSettings& d) {
        Set(d, res::IDC_LOCK_RETRY_COUNT, u"5");
        Click(d, toolkit::IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), toolkit::IDCANCEL);
    // The typed 5 never reaches the record; only OK copies the controls into it.
    EXPECT_EQ(dialog.m_settings.lockRetryCount, 60u);
}

TEST_F(SettingsDialogTest, Layout) {
    CSettings dialog(frame_);
    // The layout is checked on the dialog as constructed, without running it.
    ExpectCleanLayout(dialog);
}

}  // namespace
