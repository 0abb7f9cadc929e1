#include "commands/config_commands.h"

#include <memory>

#include "commands/command_table.h"
#include "dialogs/settings_dialog.h"
#include "forms/custom_settings_form.h"
#include "forms/messages.h"
#include "forms/restore_form.h"
#include "page/busy.h"
#include "toolkit/wait_cursor.h"
#include "tvvtapi/save_target.h"
#include "tvvtapi/tvvtapi.h"

namespace commands {

namespace {

using toolkit::MessageAnswer;
using toolkit::MessageButtons;
using toolkit::MessageIcon;

// The restore's run from its question to its result; false when it stopped without restoring.
bool RunRestore(const CommandEnv& env, ProgressRun& progress, tvvt::ResultCode& restored) {
    if (Tell(env, forms::RestoreQuestionText(), MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes)
        return false;
    progress.Resume();
    progress.Pause();
    std::optional<std::u16string> path = toolkit::GetInteraction().ChooseFile(ConfigFileRequest(env, false));
    if (!path) return false;
    progress.Resume();
    bool cnaTurnedOn = false;
    for (;;) {
        progress.Text(u"Applying saved setting ...");
        tvvt::ResultCode result = tvvt::tvvt_restore_config(path->c_str());
        switch (forms::NextRestoreStep(result, cnaTurnedOn)) {
            case forms::RestoreStep::Restored:
            case forms::RestoreStep::RestoredReboot: restored = result; return true;
            case forms::RestoreStep::AskAllowCna: {
                progress.Pause();
                if (Tell(env, forms::AllowCnaQuestionText(), MessageIcon::Question, MessageButtons::YesNo) !=
                    MessageAnswer::Yes)
                    return false;
                // Only the CNA permission changes: the lock retry count is written back as stored.
                tvvt::CustomSettings settings{};
                tvvt::tvvt_get_custom_settings(&settings);
                settings.allow8023adOverCna = 1;
                if (tvvt::tvvt_set_custom_settings(&settings) != tvvt::TVVT_SUCCESS) {
                    Tell(env, forms::AllowCnaNotStoredText(), MessageIcon::Error, MessageButtons::Ok,
                         kCustomSettingsCaption);
                    return false;
                }
                cnaTurnedOn = true;
                progress.Resume();
                break;
            }
            case forms::RestoreStep::Failed:
                progress.Pause();
                Tell(env, forms::RestoreFailureText(result), MessageIcon::Error);
                return false;
        }
    }
}

}  // namespace

toolkit::FileRequest ConfigFileRequest(const CommandEnv& env, bool save) {
    toolkit::FileRequest request;
    request.owner = env.page;
    request.save = save;
    request.title = save ? u"Save As" : u"Open";
    request.filter = u"ZV Setup Files (*.zvs)|*.zvs|All Files (*.*)|*.*||";
    request.defaultExtension = u"*.zvs";
    request.overwritePrompt = save;
    return request;
}

void OnSaveToFile(const CommandEnv& env) {
    toolkit::FileRequest request = ConfigFileRequest(env, true);
    BusyScope busy;
    if (!busy.Acquired()) {
        Tell(env, forms::kBusyText, MessageIcon::Error);
        return;
    }
    toolkit::WaitCursor wait;
    ProgressRun progress(env.Progress());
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
    Tell(env, forms::SaveResultText(result),
         result == tvvt::TVVT_SUCCESS ? MessageIcon::Information : MessageIcon::Error);
}

void OnRestoreFromFile(const CommandEnv& env) {
    BusyScope busy;
    if (!busy.Acquired()) {
        Tell(env, forms::kBusyText, MessageIcon::Error);
        return;
    }
    toolkit::WaitCursor wait;
    ProgressRun progress(env.Progress());
    progress.Pause();
    tvvt::ResultCode restored = tvvt::TVVT_SUCCESS;
    bool done = RunRestore(env, progress, restored);
    if (done) progress.Text(u"Team restoration is complete");
    progress.End();
    // Every team may have changed, also after a failure or a No.
    env.Refresh();
    // The closing message comes after the tree shows the restored configuration.
    if (done) Tell(env, forms::RestoreClosingText(restored), MessageIcon::Information);
}

void OnCustomSettings(const CommandEnv& env) {
    BusyScope busy;
    if (!busy.Acquired()) {
        Tell(env, forms::kBusyText, MessageIcon::Error);
        return;
    }
    auto dialog = std::make_unique<CSettings>(env.page);
    if (dialog->DoModal() == toolkit::IDOK) {
        toolkit::WaitCursor wait;
        ProgressRun progress(env.Progress());
        tvvt::ResultCode result = tvvt::tvvt_set_custom_settings(&dialog->m_settings);
        progress.End();
        if (result == tvvt::TVVT_E_8023AD_TEAM_EXISTS)
            Tell(env, forms::CnaTeamsExistText(), MessageIcon::Error, MessageButtons::Ok, kCustomSettingsCaption);
        else if (result != tvvt::TVVT_SUCCESS)
            Tell(env, forms::SettingsNotStoredText(), MessageIcon::Error, MessageButtons::Ok, kCustomSettingsCaption);
    }
    dialog.reset();
    env.Refresh();
}

void SaveToFileCommand(CommandContext& context) { OnSaveToFile(EnvOf(context)); }
void RestoreFromFileCommand(CommandContext& context) { OnRestoreFromFile(EnvOf(context)); }
void CustomSettingsCommand(CommandContext& context) { OnCustomSettings(EnvOf(context)); }

}  // namespace commands
