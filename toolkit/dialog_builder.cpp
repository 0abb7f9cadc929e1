#include "toolkit/dialog_builder.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/valtext.h>

#include "toolkit/wx_text.h"

namespace toolkit {

wxRect DialogUnitsToPixels(wxWindow* window, const DialogRect& rect) {
    wxPoint topLeft = window->ConvertDialogToPixels(wxPoint(rect.left, rect.top));
    wxSize size = window->ConvertDialogToPixels(wxSize(rect.width, rect.height));
    return {topLeft, size};
}

namespace {

long TreeStyle(std::uint32_t s) {
    long style = wxTR_HIDE_ROOT;  // several top-level items hang under a hidden root
    if (s & style::kTreeButtons) style |= wxTR_HAS_BUTTONS;
    if (!(s & style::kTreeLines)) style |= wxTR_NO_LINES;
    if (s & style::kTreeLinesAtRoot) style |= wxTR_LINES_AT_ROOT;
    return style;
}

long BorderStyle(std::uint32_t s) {
    if (s & style::kSunken) return wxBORDER_THEME;
    if (s & style::kBorder) return wxBORDER_SIMPLE;
    return 0;
}

wxWindow* Create(wxWindow* parent, const ControlTemplate& c, const wxRect& r) {
    wxString text = ToWx(c.text ? c.text : u"");
    long border = BorderStyle(c.styles);
    switch (c.kind) {
        case ControlKind::GroupBox:
            return new wxStaticBox(parent, c.id, text, r.GetPosition(), r.GetSize());
        case ControlKind::StaticText:
        case ControlKind::Bitmap:
            return new wxStaticText(parent, c.id, text, r.GetPosition(), r.GetSize(), wxST_NO_AUTORESIZE);
        case ControlKind::TreeView:
            return new wxTreeCtrl(parent, c.id, r.GetPosition(), r.GetSize(), TreeStyle(c.styles) | border);
        case ControlKind::RichEdit: {
            long style = wxRE_MULTILINE | border;
            if (c.styles & style::kReadOnly) style |= wxRE_READONLY;
            if (c.styles & style::kVScroll) style |= wxVSCROLL;
            return new wxRichTextCtrl(parent, c.id, text, r.GetPosition(), r.GetSize(), style);
        }
        case ControlKind::ListView:
            return new wxListCtrl(parent, c.id, r.GetPosition(), r.GetSize(), wxLC_REPORT | wxLC_SINGLE_SEL | border);
        case ControlKind::Edit: {
            long style = border;
            if (c.styles & style::kMultiLine) style |= wxTE_MULTILINE;
            if (c.styles & style::kReadOnly) style |= wxTE_READONLY;
            // Filters typing only: pasted text still arrives, so readers parse strictly.
            if (c.styles & style::kDigitsOnly)
                return new wxTextCtrl(parent, c.id, text, r.GetPosition(), r.GetSize(), style,
                                      wxTextValidator(wxFILTER_DIGITS));
            return new wxTextCtrl(parent, c.id, text, r.GetPosition(), r.GetSize(), style);
        }
        case ControlKind::ComboBox:
            return new wxComboBox(parent, c.id, text, r.GetPosition(), r.GetSize(), 0, nullptr, wxCB_READONLY);
        case ControlKind::CheckBox:
            return new wxCheckBox(parent, c.id, text, r.GetPosition(), r.GetSize());
        case ControlKind::RadioButton:
            return new wxRadioButton(parent, c.id, text, r.GetPosition(), r.GetSize(),
                                     (c.styles & style::kGroup) ? wxRB_GROUP : 0);
        case ControlKind::PushButton:
            return new wxButton(parent, c.id, text, r.GetPosition(), r.GetSize());
    }
    return nullptr;
}

}  // namespace

wxSize BuildControls(wxWindow* parent, const DialogTemplate& dialog) {
    for (const ControlTemplate& c : dialog.controls) {
        wxRect r = DialogUnitsToPixels(parent, c.rect);
        wxWindow* control = Create(parent, c, r);
        if (control == nullptr) continue;
        // Rectangles copied one to one clip GTK controls: never go below the best height.
        wxSize best = control->GetBestSize();
        if (c.kind != ControlKind::GroupBox && best.y > r.height) control->SetSize(r.width, best.y);
        if (c.styles & style::kBold) {
            wxFont font = control->GetFont();
            font.MakeBold();
            control->SetFont(font);
        }
        if (c.styles & style::kHidden) control->Hide();
    }
    wxSize size = parent->ConvertDialogToPixels(wxSize(dialog.width, dialog.height));
    parent->SetMinSize(size);
    return size;
}

}  // namespace toolkit
