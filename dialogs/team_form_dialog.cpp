/*
 * Connects the type, choice and LACP buttons of a team dialog to handlers that keep the chosen
 * values in the shared fields. A new type first updates the common controls and then calls the
 * derived dialog's hooks. On confirming, PassChecks tests the input and Finish turns the library's
 * answer into a message and a close-or-stay result. Both end the progress before a message box
 * opens, and after passed checks it is still running for the steps that follow.
 */
#include "dialogs/team_form_dialog.h"

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "forms/messages.h"
#include "forms/numbers.h"
#include "forms/team_choices.h"
#include "resources/mnemonics.h"
#include "toolkit/dialog_controls.h"
#include "toolkit/message.h"
#include "toolkit/wx_text.h"

CDialog_TeamForm::CDialog_TeamForm(wxWindow* parent, const toolkit::DialogTemplate& layout,
                                   const toolkit::ControlFactory& factory, const TeamFormIds& ids,
                                   const dlg::TabData& data, ProgressIndicator* progress)
    : CDialog(parent, layout, factory), data_(data), ids_(ids), progress_(progress) {
    // The box holds what the record stores: what the user sees is the name the team gets.
    if (auto* box = Item<wxTextCtrl>(ids_.name)) toolkit::LimitText(*box, tvvt::kTeamNameUnits - 1);
    // The button ids must follow the type numbers, because OnTypeClicked gets the type back by
    // subtraction: the button at typeBase + 2 stands for type 2.
    for (int type :
         {tvvt::kTeamFailsafe, tvvt::kTeam8023adStatic, tvvt::kTeam8023adDynamic, tvvt::kTeamSwitchIndependent}) {
        int id = ids_.typeBase + static_cast<int>(type);
        OnControl(wxEVT_RADIOBUTTON, id, [this, id](wxCommandEvent&) { OnTypeClicked(id); });
    }
    for (int b = 0; b < 3; ++b)
        OnControl(wxEVT_RADIOBUTTON, ids_.choiceFirst + b, [this, b](wxCommandEvent&) { OnChoiceClicked(b); });
    for (int id : {ids_.lacpActive, ids_.lacpPassive})
        OnControl(wxEVT_RADIOBUTTON, id, [this, id](wxCommandEvent&) { OnLacpClicked(id); });
}

void CDialog_TeamForm::OnTypeClicked(int id) {
    std::uint32_t type = static_cast<std::uint32_t>(id - ids_.typeBase);
    // A click on the current type changes nothing. Since teamType_ starts as Failsafe, clicking
    // that button first runs none of the steps below, so the initial state of the controls has to
    // be set elsewhere.
    if (type == teamType_) return;
    teamType_ = type;
    bool dynamic = type == tvvt::kTeam8023adDynamic;
    EnableItem(ids_.lacpActive, dynamic);
    EnableItem(ids_.lacpPassive, dynamic);
    RelabelChoices(type);
    // teamType_ already holds the new type here, so both hooks can rely on it.
    TypeChanged(type);
    ApplyPrimaryRule();
}

void CDialog_TeamForm::OnChoiceClicked(int button) {
    forms::TeamChoices choices = forms::ChoiceOfButton(teamType_, button);
    // The delay box is touched on a Failsafe team only; for other types it keeps its state, while
    // the two fields below are stored for every type.
    if (teamType_ == tvvt::kTeamFailsafe) {
        bool delay = forms::DelayApplies(teamType_, choices.failbackType);
        EnableItem(ids_.delay, delay);
        if (delay && toolkit::ItemText(*this, ids_.delay).empty()) toolkit::SetItemText(*this, ids_.delay, u"0");
    }
    failbackType_ = choices.failbackType;
    distributionType_ = choices.distributionType;
}

void CDialog_TeamForm::OnLacpClicked(int id) {
    // A Failsafe team leaves the mode as it was. Otherwise any id but the active button's means
    // passive.
    if (teamType_ != tvvt::kTeamFailsafe) lacpMode_ = id == ids_.lacpActive ? tvvt::kLacpActive : tvvt::kLacpPassive;
}

void CDialog_TeamForm::RelabelChoices(std::uint32_t teamType) {
    forms::ChoiceTexts texts = forms::ChoiceTextsFor(teamType);
    if (auto* group = Item<wxStaticBox>(ids_.choiceGroup))
        group->SetLabel(toolkit::ToWx(res::WithMnemonic(texts.group)));
    // The index is the same button number that OnChoiceClicked passes to ChoiceOfButton, so the
    // ids, the labels and the choices must keep one order.
    for (int i = 0; i < 3; ++i)
        if (auto* button = Item<wxRadioButton>(ids_.choiceFirst + i))
            button->SetLabel(toolkit::ToWx(res::WithMnemonic(texts.buttons[i])));
    // A longer label must not be clipped.
    Layout();
    GetSizer()->SetSizeHints(this);
}

// No click event follows, so failbackType_ and distributionType_ stay unchanged; a caller that
// wants them to match must set them too.
void CDialog_TeamForm::CheckChoice(int button) {
    if (auto* radio = Item<wxRadioButton>(ids_.choiceFirst + button)) radio->SetValue(true);
}

void CDialog_TeamForm::EnableDelay() {
    EnableItem(ids_.delay, true);
    if (toolkit::ItemText(*this, ids_.delay).empty()) toolkit::SetItemText(*this, ids_.delay, u"0");
}

// Stops at the first failure, so the user sees one message at a time. Only the name and delay
// checks move the focus; the others leave it where it was.
bool CDialog_TeamForm::PassChecks(const forms::TeamFormInput& input, ProgressRun& progress) {
    for (forms::TeamCheck check : forms::kTeamCheckOrder) {
        BeforeCheck(check, progress);
        if (forms::Passes(check, input)) continue;
        progress.End();
        toolkit::ShowError(this, forms::TeamCheckText(check));
        if (check == forms::TeamCheck::Name) FocusItem(ids_.name);
        if (check == forms::TeamCheck::FailbackDelay) FocusItem(ids_.delay);
        return false;
    }
    return true;
}

// True means the dialog may close. A required reboot counts as done, but shows the warning in
// place of doneText.
bool CDialog_TeamForm::Finish(tvvt::ResultCode result, ProgressRun& progress, const char16_t* doneText,
                              const std::u16string& errorText) {
    switch (result) {
        case tvvt::TVVT_REBOOT_REQUIRED:
            progress.End();
            toolkit::ShowWarning(this, forms::kRebootWarningText);
            return true;
        case tvvt::TVVT_SUCCESS:
            progress.Text(doneText);
            progress.End();
            return true;
        default:
            progress.End();
            toolkit::ShowError(this, errorText);
            return false;
    }
}
