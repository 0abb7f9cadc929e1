/*
 * Builds a modal message box from a MessageRequest and turns the id of the button that closed it
 * into a MessageAnswer. The constructor puts an icon and wrapped text above a row of buttons, and
 * whatever affects the size must be in place before the sizer is fitted. The icon comes from the
 * theme or, failing that, is drawn. The kind of buttons also settles which one is the default and
 * which one Escape stands for.
 */
#include "toolkit/message_dialog.h"

#include <algorithm>
#include <memory>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "toolkit/accessible_items.h"
#include "toolkit/gtk_access.h"
#include "toolkit/wx_text.h"

namespace toolkit {

namespace {

// Null means no icon. The switch has no default, so the compiler can warn when a new kind is not
// handled.
const char* ThemeIconName(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return wxART_ERROR;
        case MessageIcon::Warning:
            return wxART_WARNING;
        case MessageIcon::Question:
            return wxART_QUESTION;
        case MessageIcon::Information:
            return wxART_INFORMATION;
        case MessageIcon::None:
            break;
    }
    return nullptr;
}

// A disc of the kind's colour with its sign, for a theme without the icon.
wxBitmap DrawnIcon(MessageIcon icon, int size) {
    wxColour colour;
    wxString sign;
    switch (icon) {
        case MessageIcon::Error:
            colour = wxColour(204, 0, 0);
            sign = wxString::FromUTF8("\xC3\x97");  // multiplication sign
            break;
        case MessageIcon::Warning:
            colour = wxColour(230, 160, 0);
            sign = "!";
            break;
        case MessageIcon::Question:
            colour = wxColour(52, 101, 164);
            sign = "?";
            break;
        default:
            colour = wxColour(52, 101, 164);
            sign = "i";
            break;
    }
    wxImage image(size, size);
    image.InitAlpha();
    // InitAlpha leaves the image opaque, so its alpha is cleared here; the dialog then shows
    // through around the disc.
    std::fill_n(image.GetAlpha(), size * size, 0);
    wxBitmap bitmap(image, 32);
    {
        // This scope destroys the graphics context and then the DC, so the drawing is finished and
        // the bitmap released before it is returned.
        wxMemoryDC dc(bitmap);
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        if (gc) {
            gc->SetBrush(wxBrush(colour));
            gc->SetPen(*wxTRANSPARENT_PEN);
            // One pixel stays free on each side for the smoothed edge: at size 48 the disc is 46
            // wide.
            gc->DrawEllipse(1, 1, size - 2, size - 2);
            wxFont font(wxFontInfo(static_cast<double>(size) * 0.45).Bold());
            gc->SetFont(font, *wxWHITE);
            double w = 0, h = 0;
            gc->GetTextExtent(sign, &w, &h);
            gc->DrawText(sign, (size - w) / 2, (size - h) / 2);
        }
    }
    return bitmap;
}

}  // namespace

// The constructor asks this only for the Yes/No box; the other two name OK as default themselves,
// so a change for them must be made in both places.
MessageAnswer DefaultAnswer(MessageButtons buttons) {
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

wxBitmap MessageIconBitmap(MessageIcon icon, int size) {
    const char* name = ThemeIconName(icon);
    // For None the bitmap is invalid, and the caller must test IsOk before using it.
    if (name == nullptr) return wxBitmap();
    wxBitmap themed = wxArtProvider::GetBitmap(name, wxART_MESSAGE_BOX, wxSize(size, size));
    if (themed.IsOk()) return themed;
    return DrawnIcon(icon, size);
}

MessageDialog::MessageDialog(const MessageRequest& request)
    : wxDialog(request.owner, wxID_ANY, ToWx(request.caption), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    wxBitmap icon = MessageIconBitmap(request.icon, FromDIP(48));
    if (icon.IsOk()) top->Add(new wxStaticBitmap(this, wxID_ANY, icon), 0, wxALIGN_TOP | wxALL, FromDIP(12));
    // The system's texts end in a line feed now and then; a box shows no empty last line.
    wxString text = ToWx(request.text);
    while (text.EndsWith("\n")) text.RemoveLast();
    auto* label = new wxStaticText(this, wxID_ANY, text);
    // Wrap writes line breaks into the label itself, which is why the accessible name below is
    // taken from the unwrapped `text`.
    label->Wrap(FromDIP(420));
    top->Add(label, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, FromDIP(12));
    // The text has no left border of its own, as the icon's border normally separates them;
    // without an icon this spacer gives the margin.
    if (!icon.IsOk()) top->PrependSpacer(FromDIP(12));

    auto* buttons = new wxStdDialogButtonSizer();
    wxButton* preferred = nullptr;
    auto add = [&](wxWindowID id, const char* text, bool isDefault) {
        auto* button = new wxButton(this, id, text);
        buttons->AddButton(button);
        if (isDefault) preferred = button;
    };
    MessageAnswer byDefault = DefaultAnswer(request.buttons);
    switch (request.buttons) {
        case MessageButtons::YesNo:
            add(wxID_YES, "&Yes", byDefault == MessageAnswer::Yes);
            add(wxID_NO, "&No", byDefault == MessageAnswer::No);
            // Escape and the close box act as a click on No, so dismissing a question never counts
            // as agreement.
            SetEscapeId(wxID_NO);
            break;
        case MessageButtons::OkCancel:
            add(wxID_OK, "OK", true);
            add(wxID_CANCEL, "Cancel", false);
            SetEscapeId(wxID_CANCEL);
            break;
        case MessageButtons::Ok:
            add(wxID_OK, "OK", true);
            SetEscapeId(wxID_OK);
            break;
    }
    // Must follow the last AddButton: it lays the buttons out in the platform's order, whatever
    // the order they were added in.
    buttons->Realize();
    // wx's dialog ends only on OK and Cancel by itself.
    for (wxWindowID id : {wxID_YES, wxID_NO})
        Bind(
            wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); }, id);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 1, wxEXPAND | wxLEFT, FromDIP(0));
    all->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(12));
    SetSizerAndFit(all);
    if (preferred) {
        preferred->SetDefault();
        // Being the default is not enough: Enter presses a focused button first, and the focus
        // could otherwise start on Yes.
        preferred->SetFocus();
    }
    // A reader announces the box as an alert, with its text.
    SetAccessibleName(*label, text);
    ExposeAlert(*this);
    CentreOnParent();
}

// wxID_OK and any unlisted code give Ok, so a button with a new id needs a case here.
MessageAnswer MessageDialog::AnswerOf(int endCode) const {
    switch (endCode) {
        case wxID_YES:
            return MessageAnswer::Yes;
        case wxID_NO:
            return MessageAnswer::No;
        case wxID_CANCEL:
            return MessageAnswer::Cancel;
        default:
            return MessageAnswer::Ok;
    }
}

}  // namespace toolkit
