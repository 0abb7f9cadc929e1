/*
 * Gives a command its hold on the busy flag, its message boxes and its reading of a library
 * result. The constructor itself reports a refused flag, so a handler has only to test Busy() and
 * return.
 */
#include "commands/command.h"

#include "forms/messages.h"
#include "toolkit/message.h"
#include "tvvtapi/tvvtapi.h"

namespace commands {

// Keeps a reference to the context, which must outlive the command.
Command::Command(const CommandContext& context) : context_(context), busy_(context.page.Busy()) {
    if (!busy_.Acquired()) Error(forms::kBusyText);
}

toolkit::MessageAnswer Command::Tell(const std::u16string& text, toolkit::MessageIcon icon,
                                     toolkit::MessageButtons buttons, const std::u16string& caption) {
    return toolkit::Message(context_.page.MessageOwner(), text, icon, buttons, caption);
}

bool Command::Ask(const std::u16string& text) {
    // Any answer other than Yes counts as a refusal.
    return Tell(text, toolkit::MessageIcon::Question, toolkit::MessageButtons::YesNo) == toolkit::MessageAnswer::Yes;
}

bool Command::Report(tvvt::ResultCode result) {
    if (result == tvvt::TVVT_SUCCESS) return true;
    if (result == tvvt::TVVT_REBOOT_REQUIRED) {
        toolkit::ShowWarning(context_.page.MessageOwner(), forms::kRebootWarningText);
        return true;
    }
    Error(tvvt::tvvt_get_result_text(result));
    return false;
}

}  // namespace commands
