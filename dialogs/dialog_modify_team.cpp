/*
 * Shows an existing team in the form and sends the user's edits to tvvt_modify_team.
 * TransferDataToWindow fills the controls from the team record and keeps initial_ as the base for
 * the change count. Handlers then update macText_, lacpMode_ and the failback and distribution
 * fields as the user works, and Form() joins these with what it reads from the controls directly.
 * OK runs Apply, which copies the form into form_, stops when nothing changed, passes the checks
 * and only then fills the parameters.
 */
#include "dialogs/dialog_modify_team.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>

#include <memory>
#include <new>

#include "forms/eligibility.h"
#include "forms/mac_text.h"
#include "forms/messages.h"
#include "forms/numbers.h"
#include "forms/team_choices.h"
#include "forms/team_form.h"
#include "forms/team_name.h"
#include "platform/text.h"
#include "resources/dialog_templates.h"
#include "resources/team_dialog_ids.h"
#include "toolkit/dialog_controls.h"
#include "toolkit/message.h"
#include "toolkit/wait_cursor.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

using namespace res;

namespace {

constexpr std::size_t kMacTextTaken = 32;

std::u16string ErrorText(tvvt::ResultCode code) {
    return win::FormatWide(u"Error:%u %s \n", code, tvvt::tvvt_get_result_text(code));
}

// A prefix test, so a list entry that carries more text after the address still matches the plain
// address, in either letter case.
bool StartsWithNoCase(const wxString& text, const wxString& prefix) {
    return text.Lower().StartsWith(prefix.Lower());
}

const TeamFormIds kIds{IDC_MT_NAME,  kModifyTypeIdBase,  IDC_MT_CHOICE_GROUP, IDC_MT_CHOICE_1,
                       IDC_MT_DELAY, IDC_MT_LACP_ACTIVE, IDC_MT_LACP_PASSIVE};

}  // namespace

CDialog_ModifyTeam::CDialog_ModifyTeam(wxWindow* parent, const tvvt::TeamRecord* team, const dlg::TabData& data,
                                       ProgressIndicator* progress)
    : CDialog_TeamForm(parent, *FindDialogTemplate(IDD_MODIFY_TEAM), {}, kIds, data, progress), team_(team) {
    // Placeholders until TransferDataToWindow takes the team's own values; a null team leaves them
    // in force.
    lacpMode_ = 0;
    failbackType_ = 0;
    distributionType_ = 1;
    teamType_ = 1;
    OnControl(wxEVT_CHECKBOX, IDC_MT_DEFAULT_MAC, [this](wxCommandEvent&) { OnDefaultMacClicked(); });
    OnControl(wxEVT_TEXT, IDC_MT_MAC, [this](wxCommandEvent&) { OnMacTyped(); });
    OnControl(wxEVT_COMBOBOX, IDC_MT_MAC, [this](wxCommandEvent&) { OnMacChosen(); });
    OnControl(wxEVT_COMBOBOX, IDC_MT_PRIMARY, [this](wxCommandEvent&) { ApplyPrimaryRule(); });
    OnControl(wxEVT_BUTTON, IDC_MT_OK, [this](wxCommandEvent&) { OnOK(); });
    OnControl(wxEVT_BUTTON, IDC_MT_CANCEL, [this](wxCommandEvent&) { OnCancel(); });
}

bool CDialog_ModifyTeam::TransferDataToWindow() {
    if (team_ == nullptr) return true;
    const tvvt::TeamRecord& team = *team_;
    macText_.clear();
    toolkit::SetItemText(*this, IDC_MT_NAME, std::u16string(tvvt::FieldText(team.name)));
    teamType_ = team.type;
    toolkit::SetOn(*this, kModifyTypeIdBase + static_cast<int>(team.type), true);

    lacpMode_ = team.lacpMode;
    // Only a dynamic 802.3ad team has a choice of mode. For other types the buttons are off and
    // show Active, while lacpMode_ still holds the record's mode.
    if (team.type == tvvt::kTeam8023adDynamic) {
        toolkit::SetOn(*this, lacpMode_ == tvvt::kLacpActive ? IDC_MT_LACP_ACTIVE : IDC_MT_LACP_PASSIVE, true);
    } else {
        EnableItem(IDC_MT_LACP_ACTIVE, false);
        EnableItem(IDC_MT_LACP_PASSIVE, false);
        toolkit::SetOn(*this, IDC_MT_LACP_ACTIVE, true);
    }

    tvvt::CustomSettings settings{};
    bool allowCna = tvvt::tvvt_get_custom_settings(&settings) == tvvt::TVVT_SUCCESS && settings.allow8023adOverCna;
    for (std::uint32_t m = 0; m < tvvt::MemberCount(team); ++m) {
        if (forms::KeptOutOfLinkAggregation(team.members[m], allowCna)) {
            EnableItem(IDC_MT_STATIC, false);
            EnableItem(IDC_MT_DYNAMIC, false);
            break;
        }
    }

    auto* mac = Item<wxComboBox>(IDC_MT_MAC);
    auto* primary = Item<wxComboBox>(IDC_MT_PRIMARY);
    mac->Clear();
    mac->Enable(false);
    primary->Clear();
    primary->Append("None");
    primary->SetSelection(0);
    // primaryMembers_ runs parallel to the combo box's entries. With members 0, 1 and 2, where
    // member 1 is neither a candidate nor the current primary, it becomes -1, 0, 2, so entry 2
    // means member 2.
    primaryMembers_.assign(1, -1);
    for (std::uint32_t m = 0; m < tvvt::MemberCount(team); ++m) {
        const tvvt::AdapterRecord& member = team.members[m];
        bool current = team.hasPreferredPrimary && member.id == team.preferredPrimary.id;
        bool candidate = tvvt::tvvt_is_maker_adapter(member) && data_.IsAdapterEnabled(member.id);
        // The team's primary is listed even while it is disabled: an untouched OK keeps it.
        if (!candidate && !current) continue;
        int entry = primary->Append(toolkit::ToWx(tvvt::FieldText(member.name)));
        primaryMembers_.push_back(static_cast<int>(m));
        if (current) primary->SetSelection(entry);
        if (!candidate) continue;
        if (std::optional<std::u16string> text = forms::PermanentMacText(member)) mac->Append(toolkit::ToWx(*text));
    }

    if (!team.hasStaticMac) {
        toolkit::SetOn(*this, IDC_MT_DEFAULT_MAC, true);
        if (mac->GetCount() > 0) mac->SetSelection(0);
    } else {
        wxString text = toolkit::ToWx(forms::MacText(team.staticMac));
        int entry = wxNOT_FOUND;
        for (unsigned i = 0; i < mac->GetCount() && entry == wxNOT_FOUND; ++i)
            if (StartsWithNoCase(mac->GetString(i), text)) entry = static_cast<int>(i);
        // When no entry starts with the team's static address, the address gets an entry of its
        // own, so there is one to select.
        if (entry == wxNOT_FOUND) entry = mac->Append(text);
        mac->SetSelection(entry);
        toolkit::SetOn(*this, IDC_MT_DEFAULT_MAC, false);
        // Must follow the steps above: the combo box is enabled only when it has an entry and the
        // default MAC box is clear.
        OnDefaultMacClicked();
    }

    EnableItem(IDC_MT_DELAY, false);
    RelabelChoices(team.type);
    // The same three buttons serve both settings: failback for a Failsafe team, distribution for
    // the others. The setting that does not apply gets a fixed value, kDistributionAutoSelect or
    // kFailbackNone.
    if (team.type == tvvt::kTeamFailsafe) {
        distributionType_ = tvvt::kDistributionAutoSelect;
        failbackType_ = forms::NormalFailback(team.failbackType);
        CheckFailback(failbackType_);
        if (!team.hasPreferredPrimary)
            for (int b = 0; b < 3; ++b) EnableItem(IDC_MT_CHOICE_1 + b, false);
        toolkit::SetItemText(*this, IDC_MT_DELAY, win::FormatWide(u"%u", team.failbackDelay));
    } else {
        failbackType_ = tvvt::kFailbackNone;
        EnableItem(IDC_MT_CHOICE_3, forms::NoneButtonEnabled(team.type));
        distributionType_ = forms::NormalDistribution(team.distributionType);
        CheckDistribution(distributionType_);
    }
    // Taken from the record and not from the controls, so the change count compares the form with
    // what the team had.
    initial_ = forms::InitialOf(team);
    return true;
}

// Only ever turns the delay field on, so callers turn it off beforehand; otherwise a change to no
// failback would leave it enabled.
void CDialog_ModifyTeam::CheckFailback(std::uint32_t failbackType) {
    int button = forms::ChoiceButton(tvvt::kTeamFailsafe, {failbackType, tvvt::kDistributionAutoSelect});
    CheckChoice(button);
    if (failbackType != tvvt::kFailbackNone) EnableItem(IDC_MT_DELAY, true);
}

void CDialog_ModifyTeam::CheckDistribution(std::uint32_t distributionType) {
    CheckChoice(forms::ChoiceButton(teamType_, {tvvt::kFailbackNone, distributionType}));
}

void CDialog_ModifyTeam::OnDefaultMacClicked() {
    auto* mac = Item<wxComboBox>(IDC_MT_MAC);
    mac->Enable(!toolkit::IsOn(*this, IDC_MT_DEFAULT_MAC) && mac->GetCount() > 0);
}

void CDialog_ModifyTeam::OnMacTyped() {
    auto* mac = Item<wxComboBox>(IDC_MT_MAC);
    // Must come before the text is read, so that macText_ gets the upper-case form.
    toolkit::KeepUpperCase(*mac);
    macText_ = toolkit::FromWx(mac->GetValue());
}

void CDialog_ModifyTeam::OnMacChosen() {
    auto* mac = Item<wxComboBox>(IDC_MT_MAC);
    macText_ = toolkit::FromWx(mac->GetStringSelection());
}

// With primaryMembers_ holding -1, 0, 2, entry 0 gives -1 and entry 2 gives 2. The field's value
// is compared with the entry's text because a selection can outlast typing over it.
int CDialog_ModifyTeam::PrimaryMember() const {
    auto* primary = Item<wxComboBox>(IDC_MT_PRIMARY);
    int entry = primary->GetSelection();
    // Text typed over an entry chooses no entry.
    if (entry == wxNOT_FOUND || primary->GetValue() != primary->GetString(static_cast<unsigned>(entry))) return -2;
    return static_cast<std::size_t>(entry) < primaryMembers_.size() ? primaryMembers_[entry] : -2;
}

void CDialog_ModifyTeam::ApplyPrimaryRule() {
    EnableItem(IDC_MT_DELAY, false);
    auto* primary = Item<wxComboBox>(IDC_MT_PRIMARY);
    // Typed text gives -2 and so counts as a primary here; Apply judges it later. A count below 2
    // means that only "None" is listed.
    bool hasPrimary = PrimaryMember() != -1 && primary->GetCount() >= 2;
    forms::TeamChoices choices = forms::ModifyChoices(*team_, teamType_, hasPrimary);
    failbackType_ = choices.failbackType;
    distributionType_ = choices.distributionType;
    if (teamType_ == tvvt::kTeamFailsafe) {
        for (int b = 0; b < 3; ++b) EnableItem(IDC_MT_CHOICE_1 + b, hasPrimary);
        if (hasPrimary) CheckFailback(failbackType_);
        if (toolkit::ItemText(*this, IDC_MT_DELAY).empty()) toolkit::SetItemText(*this, IDC_MT_DELAY, u"0");
    } else {
        EnableItem(IDC_MT_CHOICE_1, true);
        EnableItem(IDC_MT_CHOICE_2, true);
        EnableItem(IDC_MT_CHOICE_3, forms::NoneButtonEnabled(teamType_));
        CheckDistribution(distributionType_);
    }
}

void CDialog_ModifyTeam::TypeChanged(std::uint32_t type) {
    if (type == tvvt::kTeam8023adDynamic) {
        // Coming back to the dynamic type restores the team's own mode: a passive team switched to
        // static and back is passive again. A team of another type starts as active.
        lacpMode_ = team_->type == tvvt::kTeam8023adDynamic ? team_->lacpMode : tvvt::kLacpActive;
        toolkit::SetOn(*this, lacpMode_ == tvvt::kLacpActive ? IDC_MT_LACP_ACTIVE : IDC_MT_LACP_PASSIVE, true);
    }
    EnableItem(IDC_MT_DELAY, type == tvvt::kTeamFailsafe);
}

bool CDialog_ModifyTeam::TransferDataFromWindow() {
    form_ = Form();
    return true;
}

// Reads the name, default MAC box, primary and delay from the controls, the rest from fields the
// handlers maintain. It changes nothing, so CountChanges can call it while the user is still
// editing.
forms::ModifyForm CDialog_ModifyTeam::Form() const {
    forms::ModifyForm form;
    form.name = toolkit::ItemText(*this, IDC_MT_NAME);
    form.type = teamType_;
    form.lacpMode = lacpMode_;
    form.useDefaultMac = toolkit::IsOn(*this, IDC_MT_DEFAULT_MAC);
    form.macText = macText_;
    int member = PrimaryMember();
    if (member == -1) {
        form.primary = forms::ModifyForm::Primary::None;
    } else if (member < 0) {
        form.primary = forms::ModifyForm::Primary::Typed;
    } else {
        form.primary = forms::ModifyForm::Primary::Member;
        form.primaryId = team_->members[member].id;
    }
    form.failbackType = failbackType_;
    form.distributionType = distributionType_;
    form.delay = forms::ParseFailbackDelay(toolkit::ItemText(*this, IDC_MT_DELAY));
    return form;
}

int CDialog_ModifyTeam::CountChanges() const {
    return forms::CountModifyChanges(initial_, Form());
}

void CDialog_ModifyTeam::OnOK() {
    if (team_ == nullptr) return;
    // False also covers the unchanged case, where Apply has already ended the dialog with
    // IDCANCEL, so it is not ended twice.
    if (Apply()) EndDialog(toolkit::IDOK);
}

bool CDialog_ModifyTeam::Apply() {
    ProgressRun progress(Progress());
    toolkit::WaitCursor wait;
    TransferDataFromWindow();
    if (forms::CountModifyChanges(initial_, form_) == 0) {
        progress.End();
        EndDialog(toolkit::IDCANCEL);
        return false;
    }
    // Value-initialized, so what is not set below stays zero, such as hasStaticMac when the
    // default address is used. A failed allocation yields null rather than an exception.
    auto params = std::unique_ptr<tvvt::TeamModifyParams>(new (std::nothrow) tvvt::TeamModifyParams{});
    if (!params) {
        progress.End();
        toolkit::ShowError(this, forms::kModifyNoMemoryText);
        return false;
    }
    params->type = teamType_;
    int member = PrimaryMember();
    const tvvt::AdapterRecord* chosen = member >= 0 ? &team_->members[member] : nullptr;
    forms::TeamFormInput input;
    input.name = forms::NameForRecord(form_.name);
    // "None" sets no check. For typed text chosen is null and the check answers false. The lambda
    // holds local variables by reference, so input must not outlive this call.
    if (member != -1)
        input.primaryMayBeTaken = [&] {
            // Keeping the team's own primary needs no check; a new one must be enabled.
            bool kept = chosen && team_->hasPreferredPrimary && chosen->id == team_->preferredPrimary.id;
            return chosen != nullptr && (kept || data_.IsAdapterEnabled(chosen->id));
        };
    if (forms::DelayApplies(teamType_, failbackType_)) input.delayText = toolkit::ItemText(*this, IDC_MT_DELAY);
    if (!PassChecks(input, progress)) return false;
    forms::TeamFormResult checked = forms::CheckTeamForm(input);
    win::WideCopyToField(params->name, tvvt::kTeamNameUnits, checked.name);
    if (chosen != nullptr) params->preferredPrimary = chosen->id;
    if (!form_.useDefaultMac) {
        params->hasStaticMac = 1;
        // Reads macText_ and not form_.macText, because BeforeCheck can renew it after form_ was
        // filled; at most 32 characters are passed on.
        win::WideCopyToField(params->staticMac, tvvt::kMacTextUnits, macText_.substr(0, kMacTextTaken));
    }
    params->failbackDelay = checked.delay;
    params->lacpMode = lacpMode_;
    progress.Text(u"Checking Failback type");
    params->failbackType = failbackType_;
    params->distributionType = distributionType_;
    params->teamId = team_->id;

    progress.Text(u"Applying changes");
    // Off during the call so that a second press cannot start another change, and on again
    // whatever the result, since a refusal leaves the dialog open.
    EnableItem(IDC_MT_OK, false);
    tvvt::ResultCode result = tvvt::tvvt_modify_team(params.get());
    EnableItem(IDC_MT_OK, true);
    // A refusal keeps the edits for the user to correct.
    return Finish(result, progress, u"Finished", ErrorText(result));
}

void CDialog_ModifyTeam::BeforeCheck(forms::TeamCheck check, ProgressRun& progress) {
    switch (check) {
        case forms::TeamCheck::Name:
            progress.Text(u"Gathering Team Configuration");
            break;
        case forms::TeamCheck::PreferredPrimary:
            progress.Text(u"Checking Preferred Primary Adapter");
            break;
        // The static address has no check of its own, so its step runs ahead of the delay check.
        case forms::TeamCheck::FailbackDelay:
            progress.Text(u"Checking Static MAC Address");
            if (!form_.useDefaultMac) {
                progress.Pause();
                auto* mac = Item<wxComboBox>(IDC_MT_MAC);
                // The entry's text is taken only while the field still shows it; text typed over
                // it stays as OnMacTyped stored it.
                if (mac->GetSelection() != wxNOT_FOUND && mac->GetValue() == mac->GetStringSelection())
                    macText_ = toolkit::FromWx(mac->GetStringSelection());
                progress.Resume();
            }
            break;
        case forms::TeamCheck::EnabledMember:
            break;
    }
}

void CDialog_ModifyTeam::OnCancel() {
    EndDialog(toolkit::IDCANCEL);
}
