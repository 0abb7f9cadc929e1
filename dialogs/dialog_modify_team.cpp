#include "dialogs/dialog_modify_team.h"

#include "platform/text.h"

#include <memory>
#include <new>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>

#include "toolkit/message.h"
#include "dialogs/team_form.h"
#include "forms/eligibility.h"
#include "forms/mac_text.h"
#include "forms/messages.h"
#include "forms/numbers.h"
#include "forms/team_choices.h"
#include "forms/team_name.h"
#include "resources/dialog_templates.h"
#include "resources/team_dialog_ids.h"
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

bool StartsWithNoCase(const wxString& text, const wxString& prefix) { return text.Lower().StartsWith(prefix.Lower()); }

}  // namespace

CDialog_ModifyTeam::CDialog_ModifyTeam(wxWindow* parent, const tvvt::TeamRecord* team, const dlg::TabData& data,
                                       ProgressIndicator* progress)
    : CDialog(parent, *FindDialogTemplate(IDD_MODIFY_TEAM)), team_(team), data_(data), progress_(progress) {
    for (int id : {IDC_MT_FAILSAFE, IDC_MT_STATIC, IDC_MT_DYNAMIC, IDC_MT_SLB})
        OnControl(wxEVT_RADIOBUTTON, id, [this, id](wxCommandEvent&) { OnTypeClicked(id); });
    for (int b = 0; b < 3; ++b)
        OnControl(wxEVT_RADIOBUTTON, IDC_MT_CHOICE_1 + b, [this, b](wxCommandEvent&) { OnChoiceClicked(b); });
    for (int id : {IDC_MT_LACP_ACTIVE, IDC_MT_LACP_PASSIVE})
        OnControl(wxEVT_RADIOBUTTON, id, [this, id](wxCommandEvent&) { OnLacpClicked(id); });
    OnControl(wxEVT_CHECKBOX, IDC_MT_DEFAULT_MAC, [this](wxCommandEvent&) { OnDefaultMacClicked(); });
    OnControl(wxEVT_TEXT, IDC_MT_MAC, [this](wxCommandEvent&) { OnMacTyped(); });
    OnControl(wxEVT_COMBOBOX, IDC_MT_MAC, [this](wxCommandEvent&) { OnMacChosen(); });
    OnControl(wxEVT_COMBOBOX, IDC_MT_PRIMARY, [this](wxCommandEvent&) { ApplyPrimaryRule(); });
    OnControl(wxEVT_BUTTON, IDC_MT_OK, [this](wxCommandEvent&) { OnOK(); });
    OnControl(wxEVT_BUTTON, IDC_MT_CANCEL, [this](wxCommandEvent&) { OnCancel(); });
}

bool CDialog_ModifyTeam::OnInitDialog() {
    CDialog::OnInitDialog();
    if (team_ == nullptr) return true;
    const tvvt::TeamRecord& team = *team_;
    macText_.clear();
    // The box holds what the record stores: what the user sees is the name the team gets.
    if (auto* box = Item<wxTextCtrl>(IDC_MT_NAME)) box->SetMaxLength(tvvt::kTeamNameUnits - 1);
    dlg::SetItemText(*this, IDC_MT_NAME, std::u16string(tvvt::FieldText(team.name)));
    teamType_ = team.type;
    dlg::SetOn(*this, kModifyTypeIdBase + static_cast<int>(team.type), true);

    lacpMode_ = team.lacpMode;
    if (team.type == tvvt::kTeam8023adDynamic) {
        dlg::SetOn(*this, lacpMode_ == tvvt::kLacpActive ? IDC_MT_LACP_ACTIVE : IDC_MT_LACP_PASSIVE, true);
    } else {
        EnableItem(IDC_MT_LACP_ACTIVE, false);
        EnableItem(IDC_MT_LACP_PASSIVE, false);
        dlg::SetOn(*this, IDC_MT_LACP_ACTIVE, true);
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
        if (std::optional<std::u16string> text = dlg::PermanentMacText(member)) mac->Append(toolkit::ToWx(*text));
    }

    if (!team.hasStaticMac) {
        dlg::SetOn(*this, IDC_MT_DEFAULT_MAC, true);
        if (mac->GetCount() > 0) mac->SetSelection(0);
    } else {
        wxString text = toolkit::ToWx(forms::MacText(team.staticMac));
        int entry = wxNOT_FOUND;
        for (unsigned i = 0; i < mac->GetCount() && entry == wxNOT_FOUND; ++i)
            if (StartsWithNoCase(mac->GetString(i), text)) entry = static_cast<int>(i);
        if (entry == wxNOT_FOUND) entry = mac->Append(text);
        mac->SetSelection(entry);
        dlg::SetOn(*this, IDC_MT_DEFAULT_MAC, false);
        OnDefaultMacClicked();
    }

    EnableItem(IDC_MT_DELAY, false);
    dlg::RelabelChoices(*this, IDC_MT_CHOICE_GROUP, IDC_MT_CHOICE_1, team.type);
    if (team.type == tvvt::kTeamFailsafe) {
        distributionType_ = tvvt::kDistributionAutoSelect;
        failbackType_ = forms::NormalFailback(team.failbackType);
        CheckFailback(failbackType_);
        if (!team.hasPreferredPrimary)
            for (int b = 0; b < 3; ++b) EnableItem(IDC_MT_CHOICE_1 + b, false);
        dlg::SetItemText(*this, IDC_MT_DELAY, win::FormatWide(u"%u", team.failbackDelay));
    } else {
        failbackType_ = tvvt::kFailbackNone;
        EnableItem(IDC_MT_CHOICE_3, forms::NoneButtonEnabled(team.type));
        distributionType_ = forms::NormalDistribution(team.distributionType);
        CheckDistribution(distributionType_);
    }
    initial_ = forms::InitialOf(team);
    return true;
}

void CDialog_ModifyTeam::CheckFailback(std::uint32_t failbackType) {
    int button = forms::ChoiceButton(tvvt::kTeamFailsafe, {failbackType, tvvt::kDistributionAutoSelect});
    dlg::CheckChoice(*this, IDC_MT_CHOICE_1, button);
    if (failbackType != tvvt::kFailbackNone) EnableItem(IDC_MT_DELAY, true);
}

void CDialog_ModifyTeam::CheckDistribution(std::uint32_t distributionType) {
    dlg::CheckChoice(*this, IDC_MT_CHOICE_1,
                     forms::ChoiceButton(teamType_, {tvvt::kFailbackNone, distributionType}));
}

void CDialog_ModifyTeam::OnDefaultMacClicked() {
    auto* mac = Item<wxComboBox>(IDC_MT_MAC);
    mac->Enable(!dlg::IsOn(*this, IDC_MT_DEFAULT_MAC) && mac->GetCount() > 0);
}

void CDialog_ModifyTeam::OnMacTyped() {
    auto* mac = Item<wxComboBox>(IDC_MT_MAC);
    dlg::KeepUpperCase(*mac);
    macText_ = toolkit::FromWx(mac->GetValue());
}

void CDialog_ModifyTeam::OnMacChosen() {
    auto* mac = Item<wxComboBox>(IDC_MT_MAC);
    macText_ = toolkit::FromWx(mac->GetStringSelection());
}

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
    bool hasPrimary = PrimaryMember() != -1 && primary->GetCount() >= 2;
    forms::TeamChoices choices = forms::ModifyChoices(*team_, teamType_, hasPrimary);
    failbackType_ = choices.failbackType;
    distributionType_ = choices.distributionType;
    if (teamType_ == tvvt::kTeamFailsafe) {
        for (int b = 0; b < 3; ++b) EnableItem(IDC_MT_CHOICE_1 + b, hasPrimary);
        if (hasPrimary) CheckFailback(failbackType_);
        if (dlg::ItemText(*this, IDC_MT_DELAY).empty()) dlg::SetItemText(*this, IDC_MT_DELAY, u"0");
    } else {
        EnableItem(IDC_MT_CHOICE_1, true);
        EnableItem(IDC_MT_CHOICE_2, true);
        EnableItem(IDC_MT_CHOICE_3, forms::NoneButtonEnabled(teamType_));
        CheckDistribution(distributionType_);
    }
}

void CDialog_ModifyTeam::OnTypeClicked(int id) {
    std::uint32_t type = static_cast<std::uint32_t>(id - kModifyTypeIdBase);
    if (type == teamType_) return;
    teamType_ = type;
    bool dynamic = type == tvvt::kTeam8023adDynamic;
    EnableItem(IDC_MT_LACP_ACTIVE, dynamic);
    EnableItem(IDC_MT_LACP_PASSIVE, dynamic);
    if (dynamic) {
        lacpMode_ = team_->type == tvvt::kTeam8023adDynamic ? team_->lacpMode : tvvt::kLacpActive;
        dlg::SetOn(*this, lacpMode_ == tvvt::kLacpActive ? IDC_MT_LACP_ACTIVE : IDC_MT_LACP_PASSIVE, true);
    }
    dlg::RelabelChoices(*this, IDC_MT_CHOICE_GROUP, IDC_MT_CHOICE_1, type);
    EnableItem(IDC_MT_DELAY, type == tvvt::kTeamFailsafe);
    ApplyPrimaryRule();
}

void CDialog_ModifyTeam::OnChoiceClicked(int button) {
    forms::TeamChoices choices = dlg::ClickChoice(*this, IDC_MT_DELAY, teamType_, button);
    failbackType_ = choices.failbackType;
    distributionType_ = choices.distributionType;
}

void CDialog_ModifyTeam::OnLacpClicked(int id) {
    if (teamType_ != tvvt::kTeamFailsafe) lacpMode_ = id == IDC_MT_LACP_ACTIVE ? tvvt::kLacpActive : tvvt::kLacpPassive;
}

forms::ModifyForm CDialog_ModifyTeam::Form() const {
    forms::ModifyForm form;
    form.name = dlg::ItemText(*this, IDC_MT_NAME);
    form.type = teamType_;
    form.lacpMode = lacpMode_;
    form.useDefaultMac = dlg::IsOn(*this, IDC_MT_DEFAULT_MAC);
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
    form.delay = forms::ParseFailbackDelay(dlg::ItemText(*this, IDC_MT_DELAY));
    return form;
}

int CDialog_ModifyTeam::CountChanges() const { return forms::CountModifyChanges(initial_, Form()); }

void CDialog_ModifyTeam::OnOK() {
    if (team_ == nullptr) return;
    if (Apply()) EndDialog(toolkit::IDOK);
}

bool CDialog_ModifyTeam::Apply() {
    ProgressRun progress(Progress());
    toolkit::WaitCursor wait;
    if (CountChanges() == 0) {
        progress.End();
        EndDialog(toolkit::IDCANCEL);
        return false;
    }
    auto params = std::unique_ptr<tvvt::TeamModifyParams>(new (std::nothrow) tvvt::TeamModifyParams{});
    if (!params) {
        progress.End();
        toolkit::ShowError(this, forms::kModifyNoMemoryText);
        return false;
    }
    params->type = teamType_;
    progress.Text(u"Gathering Team Configuration");
    std::u16string name = forms::NameForRecord(dlg::ItemText(*this, IDC_MT_NAME));
    if (!forms::IsValidName(name)) {
        progress.End();
        toolkit::ShowError(this, forms::kInvalidNameText);
        FocusItem(IDC_MT_NAME);
        return false;
    }
    win::WideCopyToField(params->name, tvvt::kTeamNameUnits, name);

    progress.Text(u"Checking Preferred Primary Adapter");
    int member = PrimaryMember();
    if (member != -1) {
        const tvvt::AdapterRecord* chosen = member >= 0 ? &team_->members[member] : nullptr;
        // Keeping the team's own primary needs no check; a new one must be enabled.
        bool kept = chosen && team_->hasPreferredPrimary && chosen->id == team_->preferredPrimary.id;
        if (chosen == nullptr || (!kept && !data_.IsAdapterEnabled(chosen->id))) {
            progress.End();
            toolkit::ShowError(this, forms::kPrimaryNotEnabledText);
            return false;
        }
        params->preferredPrimary = chosen->id;
    }

    progress.Text(u"Checking Static MAC Address");
    if (dlg::IsOn(*this, IDC_MT_DEFAULT_MAC)) {
        params->hasStaticMac = 0;
    } else {
        params->hasStaticMac = 1;
        progress.Pause();
        auto* mac = Item<wxComboBox>(IDC_MT_MAC);
        if (mac->GetSelection() != wxNOT_FOUND && mac->GetValue() == mac->GetStringSelection())
            macText_ = toolkit::FromWx(mac->GetStringSelection());
        progress.Resume();
        win::WideCopyToField(params->staticMac, tvvt::kMacTextUnits, macText_.substr(0, kMacTextTaken));
    }

    std::uint32_t delay = 0;
    if (forms::DelayApplies(teamType_, failbackType_)) {
        std::optional<std::uint32_t> typed = forms::ParseFailbackDelay(dlg::ItemText(*this, IDC_MT_DELAY));
        if (!typed) {
            progress.End();
            toolkit::ShowError(this, forms::kFailbackDelayRangeText);
            FocusItem(IDC_MT_DELAY);
            return false;
        }
        delay = *typed;
    }
    params->failbackDelay = delay;
    params->lacpMode = lacpMode_;
    progress.Text(u"Checking Failback type");
    params->failbackType = failbackType_;
    params->distributionType = distributionType_;
    params->teamId = team_->id;

    progress.Text(u"Applying changes");
    EnableItem(IDC_MT_OK, false);
    tvvt::ResultCode result = tvvt::tvvt_modify_team(params.get());
    EnableItem(IDC_MT_OK, true);
    switch (result) {
        case tvvt::TVVT_REBOOT_REQUIRED:
            progress.End();
            toolkit::ShowWarning(this, forms::kRebootWarningText);
            return true;
        case tvvt::TVVT_SUCCESS:
            progress.Text(u"Finished");
            progress.End();
            return true;
        default:
            // The edits stay for the user to correct.
            progress.End();
            toolkit::ShowError(this, ErrorText(result));
            return false;
    }
}

void CDialog_ModifyTeam::OnCancel() { EndDialog(toolkit::IDCANCEL); }
