// The message box the real interaction shows: the icon of its kind, and the button Enter presses.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "toolkit/message_dialog.h"

namespace {

using toolkit::MessageAnswer;
using toolkit::MessageButtons;
using toolkit::MessageIcon;

// Looks through the dialog's direct children in order and gives the first static bitmap, or null
// when there is none.
const wxStaticBitmap* IconOf(const wxDialog& dialog) {
    for (const wxWindow* child : dialog.GetChildren())
        if (auto* bitmap = dynamic_cast<const wxStaticBitmap*>(child)) return bitmap;
    return nullptr;
}

TEST(MessageDialog, ShowsTheIconOfItsKindAndDefaultsToNoOnAQuestion) {
    // Default and Escape share a button in every row but the last: with OkCancel, Enter means
    // wxID_OK and Escape means wxID_CANCEL, so that row shows the two are set separately.
    struct Row {
        const char* name;
        MessageIcon icon;
        MessageButtons buttons;
        int defaultId;
        int escapeId;
        MessageAnswer onEscape;
    } rows[] = {
        {"error", MessageIcon::Error, MessageButtons::Ok, wxID_OK, wxID_OK, MessageAnswer::Ok},
        {"question", MessageIcon::Question, MessageButtons::YesNo, wxID_NO, wxID_NO, MessageAnswer::No},
        {"information", MessageIcon::Information, MessageButtons::Ok, wxID_OK, wxID_OK, MessageAnswer::Ok},
        {"warning", MessageIcon::Warning, MessageButtons::Ok, wxID_OK, wxID_OK, MessageAnswer::Ok},
        {"error asking to go on", MessageIcon::Error, MessageButtons::OkCancel, wxID_OK, wxID_CANCEL,
         MessageAnswer::Cancel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        toolkit::MessageRequest request;
        request.text = u"Restoring earlier configuration will destroy current settings. \nDo you want to proceed?\n";
        request.caption = u"Mivora";
        request.icon = row.icon;
        request.buttons = row.buttons;
        toolkit::MessageDialog dialog(request);
        const wxStaticBitmap* icon = IconOf(dialog);
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(icon->GetBitmap().IsOk());
        EXPECT_GE(icon->GetBitmap().GetWidth(), 32);
        // The cast also gives null when the id belongs to a window that is not a button, so the
        // assertion covers both a missing control and one of the wrong kind.
        auto* byDefault = dynamic_cast<wxButton*>(dialog.FindWindow(row.defaultId));
        ASSERT_NE(byDefault, nullptr);
        EXPECT_EQ(dialog.GetDefaultItem(), byDefault);
        EXPECT_EQ(dialog.GetEscapeId(), row.escapeId);
        EXPECT_EQ(dialog.AnswerOf(dialog.GetEscapeId()), row.onEscape);
        // DefaultAnswer works from the button set alone, without a dialog. This ties it to the
        // button found above: for YesNo it must equal the answer AnswerOf gives for wxID_NO.
        EXPECT_EQ(dialog.AnswerOf(row.defaultId), toolkit::DefaultAnswer(row.buttons));
        EXPECT_EQ(dialog.GetTitle(), "Mivora");
    }
}

TEST(MessageDialog, EveryKindButNoneHasAnIcon) {
    // Each kind must honour the size asked for, here a width of 48. None is left out because it
    // yields an invalid bitmap, checked after the loop.
    for (MessageIcon icon :
         {MessageIcon::Error, MessageIcon::Warning, MessageIcon::Question, MessageIcon::Information}) {
        wxBitmap bitmap = toolkit::MessageIconBitmap(icon, 48);
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetWidth(), 48);
    }
    EXPECT_FALSE(toolkit::MessageIconBitmap(MessageIcon::None, 48).IsOk());
}

}  // namespace
