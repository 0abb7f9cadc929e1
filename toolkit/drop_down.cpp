#include "toolkit/drop_down.h"

#include <wx/control.h>
#include <wx/dcclient.h>

#include "toolkit/gtk_access.h"

namespace toolkit {

namespace {

struct TextArea {
    int x, y, width, height;  // GdkRectangle
};

const auto kSetText = GtkSymbol<void (*)(void*, const char*)>("gtk_entry_set_text");
const auto kGetText = GtkSymbol<const char* (*)(void*)>("gtk_entry_get_text");
const auto kTextArea = GtkSymbol<void (*)(void*, TextArea*)>("gtk_entry_get_text_area");
// g_signal_handlers_block_matched and its unblock, by the handlers' data.
using MatchHandlers = unsigned (*)(void*, int, unsigned, unsigned, void*, void*, void*);
const auto kBlock = GtkSymbol<MatchHandlers>("g_signal_handlers_block_matched");
const auto kUnblock = GtkSymbol<MatchHandlers>("g_signal_handlers_unblock_matched");
constexpr int kMatchData = 1 << 4;  // G_SIGNAL_MATCH_DATA

}  // namespace

DropDownList::DropDownList(wxWindow* parent, int id, const wxPoint& at, const wxSize& size, long style)
    : wxComboBox(parent, id, wxString(), at, size, 0, nullptr, style | wxCB_READONLY) {
    // A choice made in the popup: GTK has put the whole entry in the field by now.
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
        shownWidth_ = -1;
        FitShownText();
        event.Skip();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        FitShownText();
        event.Skip();
    });
    // The field's width is known once GTK has placed it, after the dialog has shown.
    CallWhenPlaced(*this, [this] { FitShownText(); });
}

void DropDownList::SetSelection(int n) {
    wxComboBox::SetSelection(n);
    shownWidth_ = -1;
    FitShownText();
}

void DropDownList::Clear() {
    wxComboBox::Clear();
    shownWidth_ = -1;
    UnsetToolTip();
}

void DropDownList::SetString(unsigned int n, const wxString& text) {
    wxComboBox::SetString(n, text);
    shownWidth_ = -1;
    FitShownText();
}

wxString DropDownList::GetValue() const {
    return DoGetValue();
}

wxString DropDownList::DoGetValue() const {
    int chosen = GetSelection();
    if (chosen != wxNOT_FOUND) return GetString(static_cast<unsigned>(chosen));
    return wxComboBox::DoGetValue();
}

wxString DropDownList::ShownText() const {
    if (kGetText == nullptr || GetEntry() == nullptr) return DoGetValue();
    return wxString::FromUTF8(kGetText(GetEntry()));
}

void DropDownList::FitShownText() {
    int chosen = GetSelection();
    if (chosen == wxNOT_FOUND || kSetText == nullptr || kTextArea == nullptr || kBlock == nullptr ||
        kUnblock == nullptr || GetEntry() == nullptr)
        return;
    TextArea area{0, 0, 0, 0};
    kTextArea(GetEntry(), &area);
    if (area.width <= 1 || area.width == shownWidth_) return;  // not placed yet, or fitted already
    shownWidth_ = area.width;
    wxString whole = GetString(static_cast<unsigned>(chosen));
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    // A pixel for the text cursor GTK keeps at the end of the text.
    wxString shown = wxControl::Ellipsize(whole, dc, wxELLIPSIZE_END, area.width - 1);
    if (shown != ShownText()) {
        // The field's text changes, not the choice: neither wx nor the combo (which would drop its
        // choice for a text matching no entry) hears of it.
        GTKDisableEvents();
        kBlock(GetEntry(), kMatchData, 0, 0, nullptr, nullptr, m_widget);
        kSetText(GetEntry(), shown.utf8_string().c_str());
        kUnblock(GetEntry(), kMatchData, 0, 0, nullptr, nullptr, m_widget);
        GTKEnableEvents();
    }
    // A reader of the screen reads the field's text: the whole entry is its description meanwhile.
    if (shown != whole) {
        SetToolTip(whole);
        SetAccessibleDescription(*this, whole);
    } else {
        UnsetToolTip();
        SetAccessibleDescription(*this, wxString());
    }
}

}  // namespace toolkit
