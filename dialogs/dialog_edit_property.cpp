/*
 * Lets the user set one property value in a modal dialog. SetProperty must run first, because
 * TransferDataToWindow builds the combo box from the members it fills: named choices for a listed
 * property, suggested numbers for a typed one. On OK, ValueOfChoice turns the combo box's text
 * back into a number or refuses it, and an accepted number goes into chosen_. That field is
 * emptied when the controls are filled and again on Cancel, so a value in it comes from an
 * accepted OK.
 */
#include "dialogs/dialog_edit_property.h"

#include "platform/text.h"

#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "forms/numbers.h"
#include "forms/team_properties.h"
#include "resources/dialog_templates.h"
#include "resources/team_dialog_ids.h"
#include "toolkit/dialog_controls.h"
#include "toolkit/message.h"
#include "toolkit/wx_text.h"

using namespace res;

namespace {
std::u16string Decimal(std::uint32_t value) {
    return win::FormatWide(u"%u", value);
}
}  // namespace

CDialog_EditProperty::CDialog_EditProperty(wxWindow* parent) : CDialog(parent, *FindDialogTemplate(IDD_EDIT_PROPERTY)) {
    OnControl(wxEVT_BUTTON, IDC_EP_OK, [this](wxCommandEvent&) { OnAccept(); });
    OnControl(wxEVT_BUTTON, IDC_EP_CANCEL, [this](wxCommandEvent&) { OnCancel(); });
    if (wxWindow* value = GetDlgItem(IDC_EP_VALUE))
        value->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            OnValueLosesFocus();
            e.Skip();
        });
    // Enter ends the editor as Cancel does.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
            OnCancel();
            // Returning without Skip ends the key's handling here, so it does not go on to press a
            // default button.
            return;
        }
        e.Skip();
    });
}

void CDialog_EditProperty::SetProperty(const tvvt::PropertyDescriptor& d, std::uint32_t current) {
    m_displayName = forms::DisplayName(d);
    m_keyword = forms::Keyword(d);
    m_id = d.id;
    m_minimum = d.minimum;
    m_maximum = d.maximum;
    m_default = d.defaultValue;
    m_current = current;
    m_valueText = forms::ValueText(d.id, current);
}

// Rebuilds a descriptor from the members because ValueIsTyped takes one; fields not set here keep
// their value-initialized state.
bool CDialog_EditProperty::Typed() const {
    tvvt::PropertyDescriptor d{};
    d.id = m_id;
    d.keyword = m_keyword.c_str();
    d.minimum = m_minimum;
    d.maximum = m_maximum;
    return forms::ValueIsTyped(d);
}

bool CDialog_EditProperty::TransferDataToWindow() {
    chosen_.reset();
    typedEntry_ = -1;
    toolkit::SetItemText(*this, IDC_EP_NAME, m_displayName);
    auto* combo = Item<wxComboBox>(IDC_EP_VALUE);
    combo->Clear();
    entryValues_.clear();
    if (!Typed()) {
        toolkit::SetItemText(*this, IDC_EP_DEFAULT, forms::ValueText(m_id, m_default));
        for (int id : {IDC_EP_MIN, IDC_EP_MAX, IDC_EP_MIN_LABEL, IDC_EP_MAX_LABEL})
            if (wxWindow* w = GetDlgItem(id)) w->Hide();
        tvvt::PropertyDescriptor d{};
        d.id = m_id;
        d.keyword = m_keyword.c_str();
        d.minimum = m_minimum;
        d.maximum = m_maximum;
        // ValueOfChoice uses the combo box position as an index into entryValues_, so each
        // appended entry needs its value pushed in the same step.
        for (const forms::ValueChoice& choice : forms::ValueChoices(d)) {
            int entry = combo->Append(toolkit::ToWx(choice.text));
            entryValues_.push_back(choice.value);
            if (choice.value == m_current) combo->SetSelection(entry);
        }
    } else {
        toolkit::SetItemText(*this, IDC_EP_MIN, Decimal(m_minimum));
        toolkit::SetItemText(*this, IDC_EP_DEFAULT, Decimal(m_default));
        toolkit::SetItemText(*this, IDC_EP_MAX, Decimal(m_maximum));
        // Equal numbers appear once: minimum 1500, default 1500, maximum 9000 and current 4000
        // give the entries 1500, 9000 and 4000. As m_current is among them, the search below finds
        // an entry to select.
        for (std::uint32_t v : {m_minimum, m_default, m_maximum, m_current}) {
            wxString text = toolkit::ToWx(Decimal(v));
            if (combo->FindString(text, true) == wxNOT_FOUND) combo->Append(text);
        }
        combo->SetSelection(combo->FindString(toolkit::ToWx(Decimal(m_current)), true));
    }
    Layout();
    // Hidden minimum and maximum controls take no room in the layout, so the window is fitted
    // again to what is left.
    GetSizer()->SetSizeHints(this);
    return false;
}

void CDialog_EditProperty::OnValueLosesFocus() {
    auto* combo = Item<wxComboBox>(IDC_EP_VALUE);
    wxString text = combo->GetValue();
    if (text.empty() || combo->FindString(text, true) != wxNOT_FOUND) return;
    // For a listed property the new entry has no value in entryValues_: after three choices it
    // gets position 3, which ValueOfChoice refuses because the size is 3.
    typedEntry_ = combo->Append(text);
    combo->SetSelection(typedEntry_);
}

std::optional<std::uint32_t> CDialog_EditProperty::ValueOfChoice() const {
    auto* combo = Item<wxComboBox>(IDC_EP_VALUE);
    std::u16string text = toolkit::FromWx(combo->GetValue());
    if (Typed()) return forms::ParseNumber(text, m_minimum, m_maximum);
    // Typed text counts when it is the text of one of the entries.
    int entry = combo->FindString(combo->GetValue(), true);
    if (entry == wxNOT_FOUND || static_cast<std::size_t>(entry) >= entryValues_.size()) return std::nullopt;
    std::uint32_t value = entryValues_[static_cast<std::size_t>(entry)];
    if (value < m_minimum || value > m_maximum) return std::nullopt;
    return value;
}

void CDialog_EditProperty::OnAccept() {
    std::optional<std::uint32_t> value = ValueOfChoice();
    if (!value) {
        toolkit::ShowError(this, forms::kValueOutOfRangeText);
        auto* combo = Item<wxComboBox>(IDC_EP_VALUE);
        if (typedEntry_ >= 0 && static_cast<unsigned>(typedEntry_) < combo->GetCount()) combo->Delete(typedEntry_);
        typedEntry_ = -1;
        return;
    }
    chosen_ = value;
    EndDialog(toolkit::IDOK);
}

void CDialog_EditProperty::OnCancel() {
    chosen_.reset();
    EndDialog(toolkit::IDCANCEL);
}
