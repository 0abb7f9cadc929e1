// The dialogs' message boxes: through the interaction in force, captioned with the application's
// name unless a caption is given.
#pragma once

#include <string>

#include "toolkit/interaction.h"

class wxWindow;

namespace dlg {

toolkit::MessageAnswer Message(wxWindow* owner, const std::u16string& text, toolkit::MessageIcon icon,
                               toolkit::MessageButtons buttons = toolkit::MessageButtons::Ok,
                               const std::u16string& caption = {});
inline void ShowError(wxWindow* owner, const std::u16string& text) { Message(owner, text, toolkit::MessageIcon::Error); }
inline void ShowWarning(wxWindow* owner, const std::u16string& text) {
    Message(owner, text, toolkit::MessageIcon::Warning);
}

}  // namespace dlg
