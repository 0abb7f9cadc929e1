#include "toolkit/dialog_builder.h"

#include "toolkit/keyboard.h"

#include <algorithm>
#include <map>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/valtext.h>

#include "toolkit/drop_down.h"
#include "toolkit/gtk_access.h"
#include "toolkit/ids.h"
#include "toolkit/sunken_edge.h"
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
            // Both edges the templates give a tree (sunken, plain) are one sunken edge, drawn by
            // the parent (GTK draws the plain one black and the sunken one not at all).
            return TreeStyle(c.styles) | wxBORDER_NONE;
        case ControlKind::RichEdit: {
            long style = wxRE_MULTILINE | border;
            if (c.styles & style::kReadOnly) style |= wxRE_READONLY;
            if (c.styles & style::kVScroll) style |= wxVSCROLL;
            return style;
        }
        case ControlKind::ListView:
            return wxLC_REPORT | wxLC_SINGLE_SEL | border | (c.styles & style::kNoHeader ? wxLC_NO_HEADER : 0);
        case ControlKind::Edit: {
            long style = border;
            if (c.styles & style::kMultiLine) style |= wxTE_MULTILINE;
            if (c.styles & style::kReadOnly) style |= wxTE_READONLY;
            return style;
        }
        case ControlKind::ComboBox:
            return c.styles & style::kEditable ? wxCB_DROPDOWN : wxCB_READONLY;
        case ControlKind::RadioButton:
            return c.styles & style::kGroup ? wxRB_GROUP : 0;
        default:
            return 0;
    }
}

// Labels and group boxes that wx leaves alone for readers: on GTK it would make each the label of
// whatever takes the focus after it in window order (a group box the label of the next box, the
// page's hidden label that of a dialog); LinkLabels links them to what they label instead.
class Caption : public wxStaticText {
public:
    using wxStaticText::wxStaticText;
#ifdef __WXGTK__
protected:
    bool GTKWidgetNeedsMnemonic() const override {
        return false;
    }
#endif
};
class GroupCaption : public wxStaticBox {
public:
    using wxStaticBox::wxStaticBox;
#ifdef __WXGTK__
protected:
    bool GTKWidgetNeedsMnemonic() const override {
        return false;
    }
#endif
};

// An edit box that looks grayed when it is: GTK draws a disabled empty box as an enabled one.
class EditBox : public wxTextCtrl {
public:
    using wxTextCtrl::wxTextCtrl;

protected:
    void DoEnable(bool enable) override {
        wxTextCtrl::DoEnable(enable);
        SetBackgroundColour(enable ? wxNullColour : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        Refresh();
    }
};

wxWindow* Create(wxWindow* parent, const ControlTemplate& c, int id, const wxRect& r, long style) {
    wxString text = ToWx(c.text ? c.text : u"");
    wxPoint at = r.GetPosition();
    wxSize size = r.GetSize();
    switch (c.kind) {
        case ControlKind::GroupBox:
            return new GroupCaption(parent, id, text, at, size, style);
        case ControlKind::StaticText:
        case ControlKind::Bitmap:
            return new Caption(parent, id, text, at, size, style);
        case ControlKind::TreeView:
            return new wxTreeCtrl(parent, id, at, size, style);
        case ControlKind::RichEdit:
            return new wxRichTextCtrl(parent, id, text, at, size, style);
        case ControlKind::ListView:
            return new wxListCtrl(parent, id, at, size, style);
        case ControlKind::Edit:
            return new EditBox(parent, id, text, at, size, style);
        case ControlKind::ComboBox:
            if (style & wxCB_READONLY) return new DropDownList(parent, id, at, size, style);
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

// The control of a template entry, made by the factory when it names the id, with the entry's
// font, state and visibility.
wxWindow* MakeControl(wxWindow* parent, const ControlTemplate& c, const wxRect& r, const ControlFactory* factory) {
    int id = ToWxId(c.id);
    long style = StyleOf(c);
    // A tree's edge lies inside its template rectangle, as a client edge does.
    const bool edge = c.kind == ControlKind::TreeView && BorderStyle(c.styles) != 0;
    wxRect place = r;
    if (edge && r.width > 2 * kSunkenEdgeWidth && r.height > 2 * kSunkenEdgeWidth) place.Deflate(kSunkenEdgeWidth);
    wxWindow* control = nullptr;
    if (factory != nullptr) {
        auto it = factory->find(c.id);
        if (it != factory->end()) control = it->second(parent, id, place, style);
    }
    if (control == nullptr) control = Create(parent, c, id, place, style);
    if (control == nullptr) return nullptr;
    if (edge) DrawSunkenEdge(*control);
    if (c.styles & style::kBold) {
        wxFont font = control->GetFont();
        font.MakeBold();
        control->SetFont(font);
    }
    if (c.styles & style::kDigitsOnly) control->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    if (c.styles & style::kDisabled) control->Disable();
    // Tab passes a control that is no tab stop; a click or its label's letter still reaches it. A
    // group of radio buttons is one stop, the checked button's, as GTK keeps it.
    bool label = c.kind == ControlKind::StaticText || c.kind == ControlKind::GroupBox || c.kind == ControlKind::Bitmap;
    if (!(c.styles & style::kTabStop) && !label && c.kind != ControlKind::RadioButton)
        control->DisableFocusFromKeyboard();
    if (c.styles & style::kHidden) control->Hide();
    if (auto* button = dynamic_cast<wxButton*>(control); button && (c.styles & style::kDefaultButton))
        button->SetDefault();
    return control;
}

// Which group box holds each control of a layout (by template id).
void MapGroups(const LayoutNode& node, int box, std::map<int, int>& boxOf) {
    if ((node.kind == LayoutNode::Kind::Control || node.kind == LayoutNode::Kind::Group) && box != 0)
        boxOf[node.id] = box;
    int inner = node.kind == LayoutNode::Kind::Group ? node.id : box;
    for (const LayoutNode& child : node.children) MapGroups(child, inner, boxOf);
}

bool IsLabel(ControlKind kind) {
    return kind == ControlKind::StaticText || kind == ControlKind::GroupBox || kind == ControlKind::Bitmap;
}

bool NamesItself(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::CheckBox || kind == ControlKind::RadioButton;
}

// A reader's name for each control that shows no label of its own: the text of the label before it
// (a static text, or a group box around it), without its letter's '&' and a closing colon; a rich
// edit box with none is the dialog's help.
void NameControls(wxWindow* parent, const DialogTemplate& t, const std::function<bool(int box, int id)>& holds) {
    const std::vector<ControlTemplate>& controls = t.controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlTemplate& c = controls[i];
        if (IsLabel(c.kind) || NamesItself(c.kind)) continue;
        wxWindow* control = parent->FindWindow(ToWxId(c.id));
        if (control == nullptr) continue;
        wxString name;
        for (std::size_t j = i; j-- > 0;) {
            const ControlTemplate& before = controls[j];
            if (NamesItself(before.kind)) continue;
            if (!IsLabel(before.kind)) break;  // another control's label is further back
            if (before.kind == ControlKind::GroupBox && !holds(before.id, c.id)) continue;
            name = wxControl::RemoveMnemonics(ToWx(before.text ? before.text : u""));
            if (!name.empty()) break;
        }
        if (name.EndsWith(":")) name.RemoveLast();
        if (name.empty() && c.kind == ControlKind::RichEdit) name = "Help";
        if (!name.empty()) SetAccessibleName(*control, name);
    }
}

class LayoutBuilder {
public:
    LayoutBuilder(wxWindow* dialog, std::map<int, wxWindow*>& controls) : dialog_(dialog), controls_(controls) {}

    // The sizer of a row, column or group; null for anything else.
    wxSizer* Sizer(const LayoutNode& node) {
        wxSizer* sizer = nullptr;
        bool vertical = node.kind == LayoutNode::Kind::Column;
        if (node.kind == LayoutNode::Kind::Group) {
            auto* box = dynamic_cast<wxStaticBox*>(controls_[node.id]);
            if (box == nullptr) return nullptr;
            vertical = node.vertical;
            sizer = new wxStaticBoxSizer(box, vertical ? wxVERTICAL : wxHORIZONTAL);
        } else if (node.kind == LayoutNode::Kind::Column || node.kind == LayoutNode::Kind::Row) {
            sizer = new wxBoxSizer(vertical ? wxVERTICAL : wxHORIZONTAL);
        } else {
            return nullptr;
        }
        wxSize gap = dialog_->ConvertDialogToPixels(wxSize(kGap, kGap));
        // Inside a group box the contents keep a margin from its frame.
        int inset = node.kind == LayoutNode::Kind::Group ? gap.x : 0;
        // Across its run a group's contents keep `inset` from the frame; along it, the half gap
        // below the label and above the bottom line, or the full inset from the side lines.
        int ends = vertical ? gap.y / 2 : inset;
        if (inset > 0) sizer->AddSpacer(ends);
        bool first = true;
        for (const LayoutNode& child : node.children) {
            if (!first && child.kind != LayoutNode::Kind::Stretch) sizer->AddSpacer(vertical ? gap.y : gap.x);
            first = false;
            Add(*sizer, child, vertical, inset);
        }
        if (inset > 0) sizer->AddSpacer(ends);
        return sizer;
    }

private:
    static constexpr int kGap = 4;  // dialog units between neighbours

    void Add(wxSizer& sizer, const LayoutNode& child, bool vertical, int inset) {
        int flags = 0;
        if (child.expand) {
            flags = wxEXPAND;
        } else if (child.alignEnd) {
            flags = vertical ? wxALIGN_RIGHT : wxALIGN_BOTTOM;
        } else {
            flags = vertical ? wxALIGN_LEFT : wxALIGN_CENTER_VERTICAL;
        }
        if (inset > 0) flags |= vertical ? (wxLEFT | wxRIGHT) : (wxTOP | wxBOTTOM);
        switch (child.kind) {
            case LayoutNode::Kind::Control:
                if (wxWindow* control = controls_[child.id]) sizer.Add(control, child.proportion, flags, inset);
                break;
            case LayoutNode::Kind::Space: {
                wxSize s = dialog_->ConvertDialogToPixels(wxSize(child.size, child.size));
                sizer.AddSpacer(vertical ? s.y : s.x);
                break;
            }
            case LayoutNode::Kind::Stretch:
                sizer.AddStretchSpacer(child.proportion);
                break;
            default:
                if (wxSizer* inner = Sizer(child)) sizer.Add(inner, child.proportion, flags, inset);
                break;
        }
    }

    wxWindow* dialog_;
    std::map<int, wxWindow*>& controls_;
};

}  // namespace

wxSize MinimumSize(wxWindow* control, const DialogRect& rect) {
    wxSize units = control->GetParent()->ConvertDialogToPixels(wxSize(rect.width, rect.height));
    wxSize best = control->GetBestSize();
    return {std::max(units.x, best.x), std::max(units.y, best.y)};
}

void BuildLayout(wxWindow* dialog, const DialogTemplate& t, const ControlFactory* factory) {
    std::map<int, int> boxOf;
    MapGroups(t.layout, 0, boxOf);
    std::map<int, wxWindow*> controls;
    for (const ControlTemplate& c : t.controls) {
        // A control inside a group box is the box's child, as wx wants it; the box comes first.
        wxWindow* parent = dialog;
        if (auto it = boxOf.find(c.id); it != boxOf.end() && controls[it->second] != nullptr)
            parent = controls[it->second];
        wxWindow* control = MakeControl(parent, c, wxRect(wxDefaultPosition, wxDefaultSize), factory);
        if (control == nullptr) continue;
        controls[c.id] = control;
        if (c.kind != ControlKind::GroupBox) control->SetMinSize(MinimumSize(control, c.rect));
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    if (wxSizer* body = LayoutBuilder(dialog, controls).Sizer(t.layout)) {
        int margin = dialog->ConvertDialogToPixels(wxSize(7, 0)).x;
        top->Add(body, 1, wxEXPAND | wxALL, margin);
    }
    dialog->SetSizerAndFit(top);
    NameControls(dialog, t, [&boxOf](int box, int id) {
        auto it = boxOf.find(id);
        return it != boxOf.end() && it->second == box;
    });
    LinkLabels(*dialog);
}

wxSize BuildControls(wxWindow* parent, const DialogTemplate& dialog, const ControlFactory* factory) {
    for (const ControlTemplate& c : dialog.controls) {
        wxRect r = DialogUnitsToPixels(parent, c.rect);
        wxWindow* control = MakeControl(parent, c, r, factory);
        if (control == nullptr) continue;
        // Rectangles copied one to one clip GTK controls: never go below the best height (a tree
        // scrolls instead).
        if (c.kind == ControlKind::GroupBox || c.kind == ControlKind::TreeView) continue;
        wxSize best = control->GetBestSize();
        if (best.y > r.height) control->SetSize(r.width, best.y);
    }
    // A group box holds what its rectangle holds.
    NameControls(parent, dialog, [&dialog](int box, int id) {
        const DialogRect* outer = nullptr;
        const DialogRect* inner = nullptr;
        for (const ControlTemplate& c : dialog.controls) {
            if (c.id == box) outer = &c.rect;
            if (c.id == id) inner = &c.rect;
        }
        return outer && inner && inner->left >= outer->left && inner->top >= outer->top &&
               inner->left + inner->width <= outer->left + outer->width &&
               inner->top + inner->height <= outer->top + outer->height;
    });
    LinkLabels(*parent);
    wxSize size = parent->ConvertDialogToPixels(wxSize(dialog.width, dialog.height));
    parent->SetMinSize(size);
    return size;
}

}  // namespace toolkit
