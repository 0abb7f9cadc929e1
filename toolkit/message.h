// The message box of the module's windows: through the interaction in force, captioned with the
// application's name unless a caption is given.
#pragma once

#include <string>

#include "toolkit/interaction.h"

class wxWindow;

namespace toolkit {

// The application's name: the title string resource.
std::u16string AppCaption();

MessageAnswer Message(wxWindow* owner, const std::u16string& text, MessageIcon icon,
                      MessageButtons buttons = MessageButtons::Ok, const std::u16string& caption = {});
inline void ShowError(wxWindow* owner, const std::u16string& text) {
    Message(owner, text, MessageIcon::Error);
}
inline void ShowWarning(wxWindow* owner, const std::u16string& text) {
    Message(owner, text, MessageIcon::Warning);
}

}  // namespace toolkit
