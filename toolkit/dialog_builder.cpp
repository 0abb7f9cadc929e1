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

#include "toolkit/ids.h"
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

// The wx style of a template control.
long StyleOf(const ControlTemplate& c) {
    long border = BorderStyle(c.styles);
    switch (c.kind) {
        case ControlKind::StaticText:
        case ControlKind::Bitmap:
            return wxST_NO_AUTORESIZE;
        case ControlKind::TreeView:
            return TreeStyle(c.styles) | border;
        case ControlKind::RichEdit: {
            long style = wxRE_MULTILINE | border;
            if (c.styles & style::kReadOnly) style |= wxRE_READONLY;
            if (c.styles & style::kVScroll) style |= wxVSCROLL;
            return style;
        }
        case ControlKind::ListView:
            return wxLC_REPORT | wxLC_SINGLE_SEL | border;
        case ControlKind::Edit: {
            long style = border;
            if (c.styles & style::kMultiLine) style |= wxTE_MULTILINE;
            if (c.styles & style::kReadOnly) style |= wxTE_READONLY;
            return style;
        }
        case ControlKind::ComboBox:
            return wxCB_READONLY;
        default:
            return 0;
    }
}

wxWindow* Create(wxWindow* parent, const ControlTemplate& c, int id, const wxRect& r, long style) {
    wxString text = ToWx(c.text ? c.text : u"");
    wxPoint at = r.GetPosition();
    wxSize size = r.GetSize();
    switch (c.kind) {
        case ControlKind::GroupBox:
            return new wxStaticBox(parent, id, text, at, size, style);
        case ControlKind::StaticText:
        case ControlKind::Bitmap:
            return new wxStaticText(parent, id, text, at, size, style);
        case ControlKind::TreeView:
            return new wxTreeCtrl(parent, id, at, size, style);
        case ControlKind::RichEdit:
            return new wxRichTextCtrl(parent, id, text, at, size, style);
        case ControlKind::ListView:
            return new wxListCtrl(parent, id, at, size, style);
        case ControlKind::Edit:
            return new wxTextCtrl(parent, id, text, at, size, style);
        case ControlKind::ComboBox:
            return new wxComboBox(parent, id, text, at, size, 0, nullptr, style);
        case ControlKind::CheckBox:
            return new wxCheckBox(parent, id, text, at, size, style);
        case ControlKind::RadioButton:
            return new wxRadioButton(parent, id, text, at, size, style);
        case ControlKind::PushButton:
            return new wxButton(parent, id, text, at, size, style);
    }
    return nullptr;
}

}  // namespace

wxSize BuildControls(wxWindow* parent, const DialogTemplate& dialog, const ControlFactory* factory) {
    for (const ControlTemplate& c : dialog.controls) {
        wxRect r = DialogUnitsToPixels(parent, c.rect);
        int id = ToWxId(c.id);
        long style = StyleOf(c);
        wxWindow* control = nullptr;
        if (factory != nullptr) {
            auto it = factory->find(c.id);
            if (it != factory->end()) control = it->second(parent, id, r, style);
        }
        if (control == nullptr) control = Create(parent, c, id, r, style);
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
