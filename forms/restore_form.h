// Restore From File's window-free rules: what each restore result leads to, and the texts.
#pragma once

#include <string>

#include "tvvtapi/result_codes.h"

namespace forms {

enum class RestoreStep {
    Restored,        // closing message "Team restoration is complete"
    RestoredReboot,  // closing message: the reboot warning
    AskAllowCna,     // ask to turn "Allow 802.3ad team over CNA" on, then restore again
    Failed,          // the failure message of the code
};

// The step after one restore call. `cnaTurnedOn`: this restore already turned the setting on, so a
// second 50063 is a failure rather than another question.
RestoreStep NextRestoreStep(tvvt::ResultCode code, bool cnaTurnedOn);

inline constexpr char16_t kRestoreCompleteText[] = u"Team restoration is complete";

// Turns "Allow 802.3ad team over CNA" on, the lock retry count written back as stored.
tvvt::ResultCode TurnOnCnaSetting();

// The information message after a restore that succeeded (Restored or RestoredReboot).
std::u16string RestoreClosingText(tvvt::ResultCode code);
// The error message of a failed restore. The library restores all or nothing: it says whether the
// previous configuration is in place.
std::u16string RestoreFailureText(tvvt::ResultCode code);

std::u16string RestoreQuestionText();
std::u16string AllowCnaQuestionText();
// After Yes to that question, when the setting could not be written.
std::u16string AllowCnaNotStoredText();

// Save To File's closing message (information on success, error otherwise, with the code's text).
std::u16string SaveResultText(tvvt::ResultCode code);

}  // namespace forms
