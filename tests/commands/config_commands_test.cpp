// Save To File, Restore From File and Custom Settings on a fresh machine, with files in a private
// folder: the questions and messages in order, the restore loop and its bound, the refreshes.
#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/config_commands.h"
#include "dialogs/settings_dialog.h"
#include "forms/custom_settings_form.h"
#include "forms/restore_form.h"
#include "resources/resource_ids.h"
#include "tests/dialogs/ui_fixture.h"
#include "tvvtapi/config_file.h"

namespace {

using namespace zvtest;
namespace fs = std::filesystem;
using toolkit::MessageAnswer;
using toolkit::MessageIcon;

// Scripts the user's side in `ui_` (files chosen, answers given) and records refreshes, so that a
// test can run a whole command and then compare messages, files and stored settings.
class ConfigCommandsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // mkdtemp writes the unique name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/zv-config-commands-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // A saved file can lack write permission, as the damaged-file test shows by adding it, so
        // the owner's rights are restored on each entry before the folder is removed. Errors go
        // into `ignored`.
        for (auto& entry : fs::directory_iterator(dir_, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
        UiTest::TearDown();
    }
    // Builds a new page for each command. emplace destroys the previous one, so a reference from
    // an earlier call is dead after the next; the counters live in the fixture and carry on across
    // calls.
    commands::PageServices& Context() {
        page_.emplace(frame_, progress_, [this] {
            ++refreshes_;
            // Remembers how many messages had been shown when the refresh ran, which lets a test
            // prove the order of refresh and closing message.
            messagesAtRefresh_ = ui_.messages.size();
            ReadLists();
        });
        return *page_;
    }
    std::optional<TestPage> page_;
    std::u16string At(const char* name) const { return win::Utf8ToUtf16((dir_ / name).string()); }
    // A file saved from the machine as it is now.
    std::u16string Saved(const char* name) {
        std::u16string path = At(name);
        EXPECT_EQ(tvvt::tvvt_save_config(path.c_str()), tvvt::TVVT_SUCCESS);
        return path;
    }
    // Runs one restore with a single chosen file. The answers are used in the order of the
    // messages, starting with the restore question, and an unused one fails the test because a
    // message that was expected never came.
    void Restore(std::u16string path, std::vector<MessageAnswer> answers) {
        ui_.files = {std::move(path)};
        ui_.answers.assign(answers.begin(), answers.end());
        commands::OnRestoreFromFile({Context()});
        EXPECT_TRUE(ui_.answers.empty()) << "an answer was left unused";
    }
    // Asks the library again on each call, so the result is what is stored now and not what a
    // dialog held.
    tvvt::CustomSettings Stored() {
        tvvt::CustomSettings s{};
        tvvt::tvvt_get_custom_settings(&s);
        return s;
    }
    fs::path dir_;
    int refreshes_ = 0;
    std::size_t messagesAtRefresh_ = 0;
};

TEST_F(ConfigCommandsTest, BusyRefusesEachCommand) {
    g_TheApp.dwIsBusy = 1;
    commands::OnSaveToFile({Context()});
    commands::OnRestoreFromFile({Context()});
    commands::OnCustomSettings({Context()});
    EXPECT_EQ(MessageTexts(), std::vector<std::u16string>(3, u"Teaming is busy on other operations."));
    EXPECT_TRUE(ui_.fileRequests.empty());
    EXPECT_EQ(ui_.modalsRun, 0);
    EXPECT_EQ(refreshes_, 0);
    // The flag is global and outlives the fixture, so it is cleared for the tests that follow.
    g_TheApp.dwIsBusy = 0;
}

TEST_F(ConfigCommandsTest, SaveCancelledWritesNothingAndSaysNothing) {
    // An empty entry stands for a file dialog that the user cancels.
    ui_.files = {std::nullopt};
    commands::OnSaveToFile({Context()});
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(refreshes_, 0);
    EXPECT_TRUE(fs::is_empty(dir_));
    // Progress is paused while the file dialog is open and is ended even though nothing was saved.
    EXPECT_EQ(progress_.log, (std::vector<std::string>{"begin", "pause", "end"}));
    ASSERT_EQ(ui_.fileRequests.size(), 1u);
    const toolkit::FileRequest& r = ui_.fileRequests[0];
    EXPECT_TRUE(r.save);
    EXPECT_TRUE(r.overwritePrompt);
    EXPECT_EQ(r.filter, u"ZV Setup Files (*.zvs)|*.zvs|All Files (*.*)|*.*||");
    EXPECT_EQ(r.defaultExtension, u"*.zvs");
}

TEST_F(ConfigCommandsTest, SaveAddsTheExtensionAndReportsEachOutcome) {
    MakeTeam(u"Office", kGigabit1);
    // The name is given without an extension; the size check below finds the file as teams.zvs,
    // holding exactly one configuration image.
    ui_.files = {At("teams")};
    commands::OnSaveToFile({Context()});
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, u"Vlan and teaming data stored successfully");
    EXPECT_EQ(ui_.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(fs::file_size(dir_ / "teams.zvs"), sizeof(tvvt::ConfigFileImage));
    EXPECT_EQ(refreshes_, 0) << "saving changes nothing";

    // The same name again: asked first; No shows the dialog again, which is then cancelled.
    ui_.messages.clear();
    // Two entries for two rounds: the first names the existing file, and after the No the second
    // cancels the dialog that comes back.
    ui_.files = {At("teams"), std::nullopt};
    ui_.answers = {MessageAnswer::No};
    commands::OnSaveToFile({Context()});
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, u"teams.zvs already exists.\nDo you want to replace it?");

    // A failure shows the error icon and the code's reason.
    ui_.messages.clear();
    ui_.files = {At("no-such-folder/teams.zvs")};
    commands::OnSaveToFile({Context()});
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].icon, MessageIcon::Error);
    // rfind with position 0 tests whether the text starts with this prefix. It accepts any code
    // that begins with 500, because the exact reason depends on how the write failed.
    EXPECT_EQ(ui_.messages[0].text.rfind(u"Save operation failed. Please select a different file\nError: 500", 0), 0u)
        << win::Utf16ToUtf8(ui_.messages[0].text);
}

TEST_F(ConfigCommandsTest, RestoreNoOpensNoFileDialogButRefreshes) {
    ui_.answers = {MessageAnswer::No};
    commands::OnRestoreFromFile({Context()});
    EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{forms::RestoreQuestionText()});
    EXPECT_EQ(ui_.messages[0].icon, MessageIcon::Question);
    EXPECT_TRUE(ui_.fileRequests.empty());
    // Declining still counts as a finished command, so the lists are read again once.
    EXPECT_EQ(refreshes_, 1);
}

// A saved file restored on a fresh machine; the closing message comes after the refresh.
TEST_F(ConfigCommandsTest, RestoreOnAFreshMachineRecreatesTheTeams) {
    win::GUID office = MakeTeam(u"Office", kGigabit1);
    // 4094 is the highest id a tagged VLAN may have, so the file carries the edge value through
    // save and restore.
    ASSERT_EQ(tvvt::tvvt_add_vlan(&office, 0, 4094, u"Top", 0), tvvt::TVVT_SUCCESS);
    std::u16string file = Saved("office.zvs");
    // The reboot clears the teams from the simulated machine, while the saved file stays in the
    // private folder.
    Reboot();
    ASSERT_EQ(TeamNamed(u"Office"), nullptr);
    // Given without the extension although the file on disk is office.zvs, so this also covers the
    // completion of the name when opening.
    Restore(At("office"), {MessageAnswer::Yes, MessageAnswer::Ok});
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::u16string>{forms::RestoreQuestionText(), u"Team restoration is complete"}));
    EXPECT_EQ(ui_.messages[1].icon, MessageIcon::Information);
    EXPECT_EQ(refreshes_, 1);
    // One message at that moment means only the question had been shown; the completion message
    // made it two afterwards.
    EXPECT_EQ(messagesAtRefresh_, 1u) << "the closing message came before the refresh";
    ASSERT_NE(VlanNamed(u"Office", u"Top"), nullptr);
    EXPECT_EQ(VlanNamed(u"Office", u"Top")->vlanId, 4094u);
    EXPECT_EQ(progress_.log.back(), "end");
}

TEST_F(ConfigCommandsTest, ADamagedFileChangesNothingAndSaysSo) {
    MakeTeam(u"Office", kGigabit1);
    std::u16string file = Saved("office.zvs");
    fs::permissions(dir_ / "office.zvs", fs::perms::owner_write, fs::perm_options::add);
    {
        // Opening for both reading and writing keeps the existing contents, where writing alone
        // would truncate the file. Just the byte at offset 5000 is then replaced.
        std::fstream f(dir_ / "office.zvs", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(5000);
        f.put('\x5a');
    }
    // The machine now differs from the file in both directions. A restore that had begun would
    // show up as Keep missing or Office present.
    ASSERT_EQ(tvvt::tvvt_destroy_team(&TeamNamed(u"Office")->id, 1), tvvt::TVVT_SUCCESS);
    MakeTeam(u"Keep", kGigabit2);
    Restore(file, {MessageAnswer::Yes, MessageAnswer::Ok});
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[1].text, forms::RestoreFailureText(tvvt::TVVT_E_FILE_CORRUPTED));
    EXPECT_EQ(ui_.messages[1].icon, MessageIcon::Error);
    EXPECT_EQ(refreshes_, 1);
    EXPECT_NE(TeamNamed(u"Keep"), nullptr);
    EXPECT_EQ(TeamNamed(u"Office"), nullptr);
}

// A file with an 802.3ad team over a converged adapter, on a machine that does not allow it.
class CnaRestoreTest : public ConfigCommandsTest {
protected:
    // The order matters. The permission must be on to create the team, and the team must be gone
    // before the permission is turned off, because the library's setting is refused while such a
    // team exists.
    void SetUp() override {
        ConfigCommandsTest::SetUp();
        // The values are the lock retry count, 25, and the permission for 802.3ad over converged
        // adapters.
        tvvt::CustomSettings allow{25, 1};
        ASSERT_EQ(tvvt::tvvt_set_custom_settings(&allow), tvvt::TVVT_SUCCESS);
        win::GUID lacp = MakeTeam(u"Lacp", kConverged, tvvt::kTeam8023adStatic);
        file_ = Saved("lacp.zvs");
        ASSERT_EQ(tvvt::tvvt_destroy_team(&lacp, 1), tvvt::TVVT_SUCCESS);
        tvvt::CustomSettings forbid{25, 0};
        ASSERT_EQ(tvvt::tvvt_set_custom_settings(&forbid), tvvt::TVVT_SUCCESS);
        ReadLists();
    }
    std::u16string file_;
};

TEST_F(CnaRestoreTest, YesTurnsTheSettingOnAndRestoresAgain) {
    // The three answers go to the restore question, the question about the permission and the
    // completion message.
    Restore(file_, {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Ok});
    EXPECT_EQ(MessageTexts(), (std::vector<std::u16string>{forms::RestoreQuestionText(), forms::AllowCnaQuestionText(),
                                                           u"Team restoration is complete"}));
    EXPECT_EQ(Stored().allow8023adOverCna, 1u);
    EXPECT_EQ(Stored().lockRetryCount, 25u) << "only the CNA permission changes";
    EXPECT_NE(TeamNamed(u"Lacp"), nullptr);
}

TEST_F(CnaRestoreTest, NoLeavesEverythingAsItWas) {
    Restore(file_, {MessageAnswer::Yes, MessageAnswer::No});
    // The two messages are the two questions: after a No there is neither a completion nor a
    // failure message, but the lists are still refreshed.
    EXPECT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(Stored().allow8023adOverCna, 0u);
    EXPECT_EQ(TeamNamed(u"Lacp"), nullptr);
    EXPECT_EQ(refreshes_, 1);
}

TEST_F(CnaRestoreTest, ASettingThatCannotBeStoredStopsTheRestore) {
    // Injected after SetUp, which has to store settings itself. Error 5 is access denied.
    machine().InjectFault("RegSetValueExW", 5);
    Restore(file_, {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Ok});
    ASSERT_EQ(ui_.messages.size(), 3u);
    EXPECT_EQ(ui_.messages[2].text, u"Set custom settings failed. Configuration cannot be restored.");
    EXPECT_EQ(ui_.messages[2].caption, u"Custom settings");
    EXPECT_EQ(TeamNamed(u"Lacp"), nullptr);
}

// The setting is stored but the restore still does not see it: a second 50063 is a failure, not
// another question.
TEST_F(CnaRestoreTest, ASecondRefusalIsAFailureNotAnotherQuestion) {
    // Only reading fails, so the permission is stored and yet the second attempt reads it as
    // missing. Three messages in total prove the bound: a loop without one would ask about the
    // permission again.
    machine().InjectFault("RegQueryValueExW", 5);
    Restore(file_, {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Ok});
    ASSERT_EQ(ui_.messages.size(), 3u);
    EXPECT_EQ(ui_.messages[2].text, forms::RestoreFailureText(tvvt::TVVT_E_8023AD_TEAM_EXISTS));
    EXPECT_EQ(refreshes_, 1);
}

TEST_F(ConfigCommandsTest, ARestoreThatFailsPartWayPutsThePreviousConfigurationBack) {
    win::GUID office = MakeTeam(u"Office", kGigabit1);
    ASSERT_EQ(tvvt::tvvt_add_vlan(&office, 0, 10, u"Sales", 0), tvvt::TVVT_SUCCESS);
    std::u16string file = Saved("office.zvs");
    // Office is removed and Keep built in its place, so the configuration to be put back is
    // different from the one in the file.
    ASSERT_EQ(tvvt::tvvt_destroy_team(&office, 1), tvvt::TVVT_SUCCESS);
    win::GUID keep = MakeTeam(u"Keep", kGigabit2);
    ASSERT_EQ(tvvt::tvvt_add_vlan(&keep, 0, 7, u"Seven", 0), tvvt::TVVT_SUCCESS);
    // The file's VLAN is refused once: by then Keep is deleted and Office made.
    machine().InjectFault("NotifyObject::ZvUiAddVirtual", 0x80004005u, 1);
    Restore(file, {MessageAnswer::Yes, MessageAnswer::Ok});
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[1].text, forms::RestoreFailureText(tvvt::TVVT_E_ADD_REMOVE_VIRTUAL));
    EXPECT_EQ(ui_.messages[1].icon, MessageIcon::Error);
    EXPECT_EQ(refreshes_, 1);
    // Both halves of the way back are checked: the half-restored team is gone, and Keep has
    // returned together with its VLAN.
    EXPECT_EQ(TeamNamed(u"Office"), nullptr);
    EXPECT_NE(VlanNamed(u"Keep", u"Seven"), nullptr);

    // Refused every time, the way back fails as well, and the message says so.
    ui_.messages.clear();
    machine().InjectFault("NotifyObject::ZvUiAddVirtual", 0x80004005u);
    Restore(file, {MessageAnswer::Yes, MessageAnswer::Ok});
    ASSERT_EQ(ui_.messages.size(), 2u);
    // Putting Keep back needs the same refused call for its VLAN Seven. The message therefore
    // carries the restore code and not the add-or-remove code of the first attempt.
    EXPECT_EQ(ui_.messages[1].text, forms::RestoreFailureText(tvvt::TVVT_E_RESTORE_CONFIG));
}

TEST_F(ConfigCommandsTest, CustomSettingsStoresWhatOkTookAndCancelNothing) {
    // The script is registered before the command runs, because the command does not return until
    // the modal dialog has closed.
    OnNextDialog<CSettings>([&](CSettings& d) {
        Set(d, res::IDC_LOCK_RETRY_COUNT, u"10");
        Click(d, res::IDC_ALLOW_8023AD_OVER_CNA);
        Click(d, toolkit::IDOK);
    });
    commands::OnCustomSettings({Context()});
    EXPECT_EQ(Stored().lockRetryCount, 10u);
    EXPECT_EQ(Stored().allow8023adOverCna, 1u);
    EXPECT_EQ(refreshes_, 1);
    EXPECT_EQ(progress_.log, (std::vector<std::string>{"begin", "end"}));

    // The 99 is typed but never confirmed, so the stored count stays at 10. The refresh runs on
    // Cancel too, which brings the counter to 2.
    OnNextDialog<CSettings>([&](CSettings& d) {
        Set(d, res::IDC_LOCK_RETRY_COUNT, u"99");
        Click(d, toolkit::IDCANCEL);
    });
    commands::OnCustomSettings({Context()});
    EXPECT_EQ(Stored().lockRetryCount, 10u);
    EXPECT_EQ(refreshes_, 2);
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(ConfigCommandsTest, CustomSettingsRefusedWhileAnLacpTeamHasACnaMember) {
    tvvt::CustomSettings allow{60, 1};
    ASSERT_EQ(tvvt::tvvt_set_custom_settings(&allow), tvvt::TVVT_SUCCESS);
    MakeTeam(u"Lacp", kConverged, tvvt::kTeam8023adStatic);
    OnNextDialog<CSettings>([&](CSettings& d) {
        // The box starts checked because the permission is on, so this click clears it.
        Click(d, res::IDC_ALLOW_8023AD_OVER_CNA);
        Click(d, toolkit::IDOK);
    });
    commands::OnCustomSettings({Context()});
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, forms::CnaTeamsExistText());
    EXPECT_EQ(ui_.messages[0].caption, u"Custom settings");
    // The refusal has to leave the stored permission on, since the existing team depends on it.
    EXPECT_EQ(Stored().allow8023adOverCna, 1u);
}

}  // namespace
