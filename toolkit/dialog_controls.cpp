/*
 * Reads and changes controls by id, asking the dialog's Item for one control class after another
 * and acting on the class that matches. An id that matches none of them reads as off or as empty
 * text, and setting it does nothing.
 */
#include "toolkit/dialog_controls.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/textctrl.h>

#include "toolkit/rtf_text.h"
#include "toolkit/wx_text.h"

namespace toolkit {

bool IsOn(const CDialog& dialog, int id) {
    if (auto* radio = dialog.Item<wxRadioButton>(id)) return radio->GetValue();
    if (auto* check = dialog.Item<wxCheckBox>(id)) return check->GetValue();
    return false;
}

void SetOn(CDialog& dialog, int id, bool on) {
    if (auto* radio = dialog.Item<wxRadioButton>(id)) {
        // Turning a radio button off is ignored: it clears when another of its group is set.
        if (on) radio->SetValue(true);
    } else if (auto* check = dialog.Item<wxCheckBox>(id)) {
        check->SetValue(on);
    }
}

std::u16string ItemText(const CDialog& dialog, int id) {
    if (auto* combo = dialog.Item<wxComboBox>(id)) return FromWx(combo->GetValue());
    if (auto* edit = dialog.Item<wxTextCtrl>(id)) return FromWx(edit->GetValue());
    return {};
}

void SetItemText(CDialog& dialog, int id, const std::u16string& text) {
    if (auto* combo = dialog.Item<wxComboBox>(id)) {
        combo->ChangeValue(ToWx(text));
    } else if (auto* edit = dialog.Item<wxTextCtrl>(id)) {
        edit->ChangeValue(ToWx(text));
    }
}

void KeepUpperCase(wxComboBox& combo) {
    wxString text = combo.GetValue();
    wxString upper = text.Upper();
    if (upper == text) return;
    long at = combo.GetInsertionPoint();
    // ChangeValue sends no text event, so a text handler may call this without being entered
    // again. Replacing the text can move the insertion point, hence the saved one: "aBc" at 2
    // becomes "ABC" at 2.
    combo.ChangeValue(upper);
    combo.SetInsertionPoint(at);
}

void ShowHelp(CDialog& dialog, int id, const char16_t* rtf) {
    if (auto* box = dialog.Item<wxRichTextCtrl>(id)) ShowRtf(*box, ParseRtf(rtf));
}

}  // namespace toolkit
