/*
 * Runs the three configuration commands: saving to a file, restoring from one, and editing the
 * custom settings. Each takes the busy flag through a Command first and returns at once when it is
 * refused. The progress indicator is paused around questions and file dialogs and ended before the
 * closing message. Restore and settings finish with a tree refresh whatever the outcome, while
 * saving does none.
 */
#include "commands/config_commands.h"

#include <memory>

#include "commands/command.h"
#include "dialogs/settings_dialog.h"
#include "forms/custom_settings_form.h"
#include "forms/messages.h"
#include "forms/restore_form.h"
#include "toolkit/wait_cursor.h"
#include "tvvtapi/save_target.h"
#include "tvvtapi/tvvtapi.h"

namespace commands {

namespace {

using toolkit::MessageAnswer;
using toolkit::MessageButtons;
using toolkit::MessageIcon;

// The restore's run from its question to its result; false when it stopped without restoring.
bool RunRestore(Command& command, ProgressRun& progress, tvvt::ResultCode& restored) {
    if (!command.Ask(forms::RestoreQuestionText())) return false;
    progress.Resume();
    progress.Pause();
    std::optional<std::u16string> path =
        toolkit::GetInteraction().ChooseFile(ConfigFileRequest(command.DialogParent(), false));
    if (!path) return false;
    progress.Resume();
    // Tells NextRestoreStep whether this run has already switched the setting on, so that it can
    // judge a repeated result differently from a first one.
    bool cnaTurnedOn = false;
    // Each pass is one restore attempt on the same path. Example: the first result leads to
    // AskAllowCna, the user says Yes and the setting is stored; the second pass then calls the
    // library again with cnaTurnedOn true.
    for (;;) {
        progress.Text(u"Applying saved setting ...");
        tvvt::ResultCode result = tvvt::tvvt_restore_config(path->c_str());
        switch (forms::NextRestoreStep(result, cnaTurnedOn)) {
            case forms::RestoreStep::Restored:
            case forms::RestoreStep::RestoredReboot:
                // The result is handed out only on success, since the closing text differs by it;
                // on the other exits the caller's value stays as it was.
                restored = result;
                return true;
            case forms::RestoreStep::AskAllowCna: {
                progress.Pause();
                if (!command.Ask(forms::AllowCnaQuestionText())) return false;
                // Without the stored setting a second attempt would have no new ground to succeed
                // on, so the run stops here.
                if (forms::TurnOnCnaSetting() != tvvt::TVVT_SUCCESS) {
                    command.Tell(forms::AllowCnaNotStoredText(), MessageIcon::Error, MessageButtons::Ok,
                                 kCustomSettingsCaption);
                    return false;
                }
                cnaTurnedOn = true;
                progress.Resume();
                // Leaves the switch only; the loop goes round for the next attempt.
                break;
            }
            case forms::RestoreStep::Failed:
                progress.Pause();
                command.Error(forms::RestoreFailureText(result));
                return false;
        }
    }
}

}  // namespace

toolkit::FileRequest ConfigFileRequest(wxWindow* owner, bool save) {
    toolkit::FileRequest request;
    request.owner = owner;
    request.save = save;
    request.title = save ? u"Save As" : u"Open";
    // Pairs of a label and a pattern, separated by bars, with a double bar closing the list.
    request.filter = u"ZV Setup Files (*.zvs)|*.zvs|All Files (*.*)|*.*||";
    request.defaultExtension = u"*.zvs";
    request.overwritePrompt = save;
    return request;
}

void OnSaveToFile(const CommandContext& context) {
    toolkit::FileRequest request = ConfigFileRequest(context.page.DialogParent(), true);
    Command command(context);
    if (command.Busy()) return;
    toolkit::WaitCursor wait;
    ProgressRun progress(command.Progress());
    progress.Pause();
    std::optional<std::u16string> path = toolkit::GetInteraction().ChooseFile(request);
    // Saving changes nothing: no refresh on any path.
    if (!path) return;
    progress.Resume();
    progress.Text(u"Saving vlan teaming configuration");
    // The dialog asked before replacing a file that exists, and Yes means replace it, also when the
    // file is read-only (as every saved file is).
    tvvt::ResultCode result = tvvt::tvvt_save_config(path->c_str(), nullptr, tvvt::SaveOverwrite::ReadOnlyToo);
    progress.End();
    command.Tell(forms::SaveResultText(result),
                 result == tvvt::TVVT_SUCCESS ? MessageIcon::Information : MessageIcon::Error);
}

void OnRestoreFromFile(const CommandContext& context) {
    Command command(context);
    if (command.Busy()) return;
    toolkit::WaitCursor wait;
    ProgressRun progress(command.Progress());
    progress.Pause();
    // Read only when RunRestore returns true, which it does only after setting it.
    tvvt::ResultCode restored = tvvt::TVVT_SUCCESS;
    bool done = RunRestore(command, progress, restored);
    if (done) progress.Text(forms::kRestoreCompleteText);
    // Ends the indicator on every path, including those where RunRestore returned with it paused.
    progress.End();
    // Every team may have changed, also after a failure or a No.
    command.Refresh();
    // The closing message comes after the tree shows the restored configuration.
    if (done) command.Tell(forms::RestoreClosingText(restored), MessageIcon::Information);
}

void OnCustomSettings(const CommandContext& context) {
    Command command(context);
    if (command.Busy()) return;
    auto dialog = std::make_unique<CSettings>(command.DialogParent());
    // Cancel skips the store but still reaches the refresh below.
    if (dialog->DoModal() == toolkit::IDOK) {
        toolkit::WaitCursor wait;
        ProgressRun progress(command.Progress());
        // The settings are taken from the dialog object after its window has closed, so the object
        // must stay alive up to here.
        tvvt::ResultCode result = tvvt::tvvt_set_custom_settings(&dialog->m_settings);
        progress.End();
        // This refusal has its own text because existing teams are the cause; other failures share
        // a general one. A result other than success is shown as an error, and success is silent.
        if (result == tvvt::TVVT_E_8023AD_TEAM_EXISTS)
            command.Tell(forms::CnaTeamsExistText(), MessageIcon::Error, MessageButtons::Ok, kCustomSettingsCaption);
        else if (result != tvvt::TVVT_SUCCESS)
            command.Tell(forms::SettingsNotStoredText(), MessageIcon::Error, MessageButtons::Ok,
                         kCustomSettingsCaption);
    }
    // The dialog is destroyed before the tree is rebuilt, not at the end of the function.
    dialog.reset();
    command.Refresh();
}

}  // namespace commands
