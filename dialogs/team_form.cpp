/*
 * Helpers that read and set dialog controls by id, and that make and free the block of advanced
 * values kept before a team exists. Where a lookup yields no control of the wanted class, the step
 * is passed over, so one helper can serve dialogs with different controls. ClickChoice builds on
 * ItemText and SetItemText and hands the resulting choice back for the caller to store.
 */
#include "dialogs/team_form.h"

#include "forms/numbers.h"

#include <new>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/radiobut.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "forms/mac_text.h"
#include "forms/team_choices.h"
#include "toolkit/rtf_text.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/tvvtapi.h"

namespace dlg {

std::optional<std::u16string> PermanentMacText(const tvvt::AdapterRecord& adapter) {
    std::uint8_t mac[6] = {};
    if (tvvt::tvvt_query_permanent_mac(adapter.id, mac, sizeof mac) != tvvt::TVVT_SUCCESS) return std::nullopt;
    return forms::MacText(mac);
}

void RelabelChoices(toolkit::CDialog& dialog, int groupId, int firstButtonId, std::uint32_t teamType) {
    forms::ChoiceTexts texts = forms::ChoiceTextsFor(teamType);
    if (auto* group = dialog.Item<wxStaticBox>(groupId)) group->SetLabel(toolkit::ToWx(texts.group));
    for (int i = 0; i < 3; ++i)
        if (auto* button = dialog.Item<wxRadioButton>(firstButtonId + i)) button->SetLabel(toolkit::ToWx(texts.buttons[i]));
    // A longer label must not be clipped.
    dialog.Layout();
    // Layout only arranges the controls within the present size; this call fits the dialog to its
    // sizer and makes that the minimum size.
    dialog.GetSizer()->SetSizeHints(&dialog);
}

// Setting a radio button from code raises no click event, so the caller has to act on the choice
// itself.
void CheckChoice(toolkit::CDialog& dialog, int firstButtonId, int button) {
    if (auto* radio = dialog.Item<wxRadioButton>(firstButtonId + button)) radio->SetValue(true);
}

void ShowHelp(toolkit::CDialog& dialog, int id, const char16_t* rtf) {
    if (auto* box = dialog.Item<wxRichTextCtrl>(id)) toolkit::ShowRtf(*box, toolkit::ParseRtf(rtf));
}

void KeepUpperCase(wxComboBox& combo) {
    wxString text = combo.GetValue();
    wxString upper = text.Upper();
    // Text already in capitals is left untouched, which also keeps the selection. ChangeValue
    // raises no text event, so a text handler that calls this is not entered again.
    if (upper == text) return;
    long at = combo.GetInsertionPoint();
    combo.ChangeValue(upper);
    combo.SetInsertionPoint(at);
}

bool IsOn(const toolkit::CDialog& dialog, int id) {
    if (auto* radio = dialog.Item<wxRadioButton>(id)) return radio->GetValue();
    if (auto* check = dialog.Item<wxCheckBox>(id)) return check->GetValue();
    return false;
}

void SetOn(toolkit::CDialog& dialog, int id, bool on) {
    if (auto* radio = dialog.Item<wxRadioButton>(id)) {
        // Off is ignored for a radio button: it clears when another button of its group is
        // checked.
        if (on) radio->SetValue(true);
    } else if (auto* check = dialog.Item<wxCheckBox>(id)) {
        check->SetValue(on);
    }
}

forms::TeamChoices ClickChoice(toolkit::CDialog& dialog, int delayId, std::uint32_t teamType, int button) {
    forms::TeamChoices choices = forms::ChoiceOfButton(teamType, button);
    if (teamType == tvvt::kTeamFailsafe) {
        bool delay = forms::DelayApplies(teamType, choices.failbackType);
        dialog.EnableItem(delayId, delay);
        // Only an empty box gets 0; a delay typed earlier survives switching the choice away and
        // back.
        if (delay && ItemText(dialog, delayId).empty()) SetItemText(dialog, delayId, u"0");
    }
    return choices;
}

std::u16string ItemText(const toolkit::CDialog& dialog, int id) {
    if (auto* combo = dialog.Item<wxComboBox>(id)) return toolkit::FromWx(combo->GetValue());
    if (auto* edit = dialog.Item<wxTextCtrl>(id)) return toolkit::FromWx(edit->GetValue());
    // An id that is neither a combo nor a text box gives the same empty text as an empty field.
    return {};
}

void SetItemText(toolkit::CDialog& dialog, int id, const std::u16string& text) {
    if (auto* combo = dialog.Item<wxComboBox>(id)) {
        combo->ChangeValue(toolkit::ToWx(text));
    } else if (auto* edit = dialog.Item<wxTextCtrl>(id)) {
        edit->ChangeValue(toolkit::ToWx(text));
    }
}

// An existing block is returned as it is, so values chosen earlier are kept. The result is null
// when the allocation fails, so callers must test it.
tvvt::PropertyValues* EnsureTeamProperties(tvvt::PropertyValues*& values) {
    if (values == nullptr) values = new (std::nothrow) tvvt::PropertyValues{};
    return values;
}

// Clearing the caller's pointer lets a later EnsureTeamProperties make a fresh block, and makes a
// second release harmless.
void ReleaseTeamProperties(tvvt::PropertyValues*& values) {
    delete values;
    values = nullptr;
}

}  // namespace dlg
