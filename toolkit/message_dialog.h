// The message box the real interaction shows. GTK's own draws no icon for an error, a question
// or an information, so an error would look like a confirmation: this one shows the theme's icon
// of its kind (drawn here when the theme has none), its text wrapped to a readable width, and its
// buttons, a question's default being No so that Enter never answers Yes by accident.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include "toolkit/interaction.h"

namespace toolkit {

// The answer Enter gives: No for a question, OK otherwise.
MessageAnswer DefaultAnswer(MessageButtons buttons);

// The icon of a kind of message, `size` pixels square: the theme's dialog-error,
// dialog-warning, dialog-question or dialog-information, else one drawn here; none for None.
wxBitmap MessageIconBitmap(MessageIcon icon, int size);

class MessageDialog : public wxDialog {
public:
    explicit MessageDialog(const MessageRequest& request);
    // The answer of the button that ended the dialog (Escape and the close box: No or Cancel,
    // or OK for a box with OK alone).
    MessageAnswer AnswerOf(int endCode) const;
};

}  // namespace toolkit
