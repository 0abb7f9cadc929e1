/*
 * Packs its arguments into a request and passes it to whichever interaction is in force at the
 * time of the call, whose answer it returns.
 */
#include "toolkit/message.h"

#include "toolkit/strings.h"

namespace toolkit {

std::u16string AppCaption() {
    return LoadString(AFX_IDS_APP_TITLE);
}

MessageAnswer Message(wxWindow* owner, const std::u16string& text, MessageIcon icon, MessageButtons buttons,
                      const std::u16string& caption) {
    MessageRequest request;
    request.owner = owner;
    request.text = text;
    request.caption = caption.empty() ? AppCaption() : caption;
    request.icon = icon;
    request.buttons = buttons;
    return GetInteraction().ShowMessage(request);
}

}  // namespace toolkit
