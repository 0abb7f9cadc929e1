/*
 * Maps the result of a restore to the caller's next step and supplies the texts shown on the way.
 * A conflict with the CNA setting leads to a question, to TurnOnCnaSetting and to a second
 * restore. The caller remembers that the setting was turned on and passes it to NextRestoreStep,
 * which ends the exchange after one retry.
 */
#include "forms/restore_form.h"

#include "forms/messages.h"
#include "forms/vlan_form.h"
#include "platform/text.h"
#include "tvvtapi/tvvtapi.h"

namespace forms {

RestoreStep NextRestoreStep(tvvt::ResultCode code, bool cnaTurnedOn) {
    switch (code) {
        case tvvt::TVVT_SUCCESS:
            return RestoreStep::Restored;
        case tvvt::TVVT_REBOOT_REQUIRED:
            return RestoreStep::RestoredReboot;
        case tvvt::TVVT_E_8023AD_TEAM_EXISTS:
            return cnaTurnedOn ? RestoreStep::Failed : RestoreStep::AskAllowCna;
        // A code not listed above ends as a failure, so a new kind of success needs its own case
        // here.
        default:
            return RestoreStep::Failed;
    }
}

tvvt::ResultCode TurnOnCnaSetting() {
    // The stored settings are read first because the write passes the whole structure: only the
    // CNA flag is changed and the rest goes back as read.
    tvvt::CustomSettings settings{};
    tvvt::tvvt_get_custom_settings(&settings);
    settings.allow8023adOverCna = 1;
    return tvvt::tvvt_set_custom_settings(&settings);
}

// Meant only for the two results that count as restored: every code but the reboot one gets the
// completion text, failures included.
std::u16string RestoreClosingText(tvvt::ResultCode code) {
    return code == tvvt::TVVT_REBOOT_REQUIRED ? kRebootWarningText : kRestoreCompleteText;
}

std::u16string RestoreFailureText(tvvt::ResultCode code) {
    // Every check on the file runs before the first deletion.
    if (code == tvvt::TVVT_E_FILE_CORRUPTED)
        return u"File integrity failed. Restoration from this file is not possible\n"
               u"The current configuration was not changed.";
    // The general line and the library's own wording come first. The closing sentence then depends
    // on the code alone, because the user must know which configuration is now in place.
    std::u16string text = u"Restore operation failed. File may not be valid.\n" + LibraryErrorText(code) + u"\n";
    // 50033 is what the library answers when it could not put the previous configuration back.
    if (code == tvvt::TVVT_E_RESTORE_CONFIG)
        return text +
               u"The previous configuration could not be put back: check the teams before you go "
               u"on.";
    return text + u"The previous configuration was put back.";
}

std::u16string RestoreQuestionText() {
    return u"Restoring earlier configuration will destroy current settings. \nDo you want to "
           u"proceed?";
}

std::u16string AllowCnaQuestionText() {
    return u"Admin settings conflict with file configuration. Do you want to turn on \"Allow "
           u"802.3ad team over "
           u"CNA\" setting? ";
}

std::u16string AllowCnaNotStoredText() {
    return u"Set custom settings failed. Configuration cannot be restored.";
}

std::u16string SaveResultText(tvvt::ResultCode code) {
    // Only TVVT_SUCCESS gets the success text; any other code is shown with the library's wording.
    if (code == tvvt::TVVT_SUCCESS) return u"Vlan and teaming data stored successfully";
    return u"Save operation failed. Please select a different file\n" + LibraryErrorText(code);
}

}  // namespace forms
