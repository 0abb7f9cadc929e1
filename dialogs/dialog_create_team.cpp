#include "dialogs/dialog_create_team.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/richtext/richtextctrl.h>

#include <memory>
#include <new>

#include "dialogs/dialog_team_properties.h"
#include "dialogs/listctrl_adapters.h"
#include "forms/eligibility.h"
#include "forms/mac_text.h"
#include "forms/messages.h"
#include "forms/numbers.h"
#include "forms/team_choices.h"
#include "forms/team_form.h"
#include "forms/team_name.h"
#include "forms/team_properties.h"
#include "resources/dialog_templates.h"
#include "resources/team_dialog_ids.h"
#include "toolkit/dialog_controls.h"
#include "toolkit/light_box.h"
#include "toolkit/message.h"
#include "toolkit/wait_cursor.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

using namespace res;

namespace {

constexpr char16_t kNoMemoryText[] = u"System doesn't have enough memory to perform the operation.";
constexpr char16_t kPartitionsText[] = u"NIC partitions from same physical NIC can not be teamed";

// Supplies the adapter list, which the dialog template cannot build by itself because it is a
// class of its own.
toolkit::ControlFactory Factory() {
    return {{IDC_CT_ADAPTERS, [](wxWindow* parent, int id, const wxRect& r, long style) -> wxWindow* {
                 // Full-row selection is the generic list's own; the grid lines are asked for.
                 return new CListCtrl_Adapters(parent, id, r.GetPosition(), r.GetSize(),
                                               style | wxLC_HRULES | wxLC_VRULES);
             }}};
}

const TeamFormIds kIds{IDC_CT_NAME,  kCreateTypeIdBase,  IDC_CT_CHOICE_GROUP, IDC_CT_CHOICE_1,
                       IDC_CT_DELAY, IDC_CT_LACP_ACTIVE, IDC_CT_LACP_PASSIVE};

}  // namespace

CDialog_CreateTeam::CDialog_CreateTeam(wxWindow* parent, const dlg::TabData& data, ProgressIndicator* progress)
    : CDialog_TeamForm(parent, *FindDialogTemplate(IDD_CREATE_TEAM), Factory(), kIds, data, progress) {
    list_ = Item<CListCtrl_Adapters>(IDC_CT_ADAPTERS);
    OnControl(wxEVT_LIST_ITEM_CHECKED, IDC_CT_ADAPTERS, [this](wxListEvent& e) { OnAdapterChecked(e, true); });
    OnControl(wxEVT_LIST_ITEM_UNCHECKED, IDC_CT_ADAPTERS, [this](wxListEvent& e) { OnAdapterChecked(e, false); });
    OnControl(wxEVT_CHECKBOX, IDC_CT_DEFAULT_MAC, [this](wxCommandEvent&) { OnDefaultMacClicked(); });
    OnControl(wxEVT_TEXT, IDC_CT_MAC, [this](wxCommandEvent&) { OnMacTyped(); });
    OnControl(wxEVT_COMBOBOX, IDC_CT_PRIMARY, [this](wxCommandEvent&) { OnPrimaryChanged(); });
    OnControl(wxEVT_BUTTON, IDC_CT_ADVANCED, [this](wxCommandEvent&) { OnAdvanced(); });
}

bool CDialog_CreateTeam::TransferDataToWindow() {
    toolkit::SetOn(*this, IDC_CT_FAILSAFE, true);
    teamType_ = tvvt::kTeamFailsafe;
    teams_ = data_.teams;
    adapters_ = data_.adapters;
    toolkit::SetItemText(*this, IDC_CT_NAME, teams_ ? forms::DefaultTeamName(*teams_) : u"Team - 1");
    toolkit::SetOn(*this, IDC_CT_DEFAULT_MAC, true);
    EnableItem(IDC_CT_PRIMARY, false);
    EnableItem(IDC_CT_MAC, false);
    for (int b = 0; b < 3; ++b) EnableItem(IDC_CT_CHOICE_1 + b, false);
    CheckChoice(2);
    failbackType_ = tvvt::kFailbackAutoSelect;
    toolkit::ShowHelp(*this, IDC_CT_HELP, forms::CreateTeamHelp());
    EnableItem(IDC_CT_LACP_ACTIVE, false);
    EnableItem(IDC_CT_LACP_PASSIVE, false);
    toolkit::SetOn(*this, IDC_CT_LACP_ACTIVE, true);
    macText_.clear();
    toolkit::SetItemText(*this, IDC_CT_DELAY, u"0");
    EnableItem(IDC_CT_DELAY, false);
    checked_.assign(AdapterCount(), false);
    checkedCount_ = 0;
    if (list_ && adapters_) list_->Fill(*adapters_);
    if (auto* help = Item<wxRichTextCtrl>(IDC_CT_HELP)) toolkit::PaintLight(*help);
    UpdateOk();
    return true;
}

// Caps the reported count at the capacity kMaxAdapters, so a larger count cannot lead to reading
// past the record array.
std::size_t CDialog_CreateTeam::AdapterCount() const {
    if (adapters_ == nullptr) return 0;
    return adapters_->count < tvvt::kMaxAdapters ? adapters_->count : tvvt::kMaxAdapters;
}

// Does no check of its own: position must be below AdapterCount() and adapters_ not null. Indexes
// taken from checked_ meet both, as it was sized by AdapterCount().
const tvvt::AdapterRecord& CDialog_CreateTeam::AdapterAt(std::size_t position) const {
    return adapters_->adapters[position];
}

// Decides which adapters can be preferred primary, whose MAC address is preselected, and whether
// the team counts as having an enabled member.
bool CDialog_CreateTeam::IsEnabledMaker(const tvvt::AdapterRecord& adapter) const {
    return tvvt::tvvt_is_maker_adapter(adapter) && data_.IsAdapterEnabled(adapter.id);
}

// If the settings cannot be read, the answer is no.
bool CDialog_CreateTeam::AllowCnaIn8023ad() const {
    tvvt::CustomSettings settings{};
    return tvvt::tvvt_get_custom_settings(&settings) == tvvt::TVVT_SUCCESS && settings.allow8023adOverCna != 0;
}

// One checked adapter is enough to enable OK; the fuller checks wait until it is pressed.
void CDialog_CreateTeam::UpdateOk() {
    EnableItem(toolkit::IDOK, checkedCount_ >= 1);
}

// --- the check list
// -------------------------------------------------------------------------------

void CDialog_CreateTeam::OnAdapterChecked(wxListEvent& event, bool checked) {
    // Acts only when the event differs from checked_, so a repeated event cannot count an adapter
    // twice or take the count below zero.
    long position = event.GetIndex();
    if (position >= 0 && static_cast<std::size_t>(position) < checked_.size()) {
        std::size_t i = static_cast<std::size_t>(position);
        if (checked && !checked_[i]) {
            forms::EligibilityFacts facts;
            facts.driverVersionOk = tvvt::tvvt_driver_version_ok();
            // The custom settings are read only for a link aggregation type, because the && stops
            // early for the others.
            facts.allowCnaIn8023ad = forms::IsLinkAggregation(teamType_) && AllowCnaIn8023ad();
            if (const char16_t* refusal = forms::CheckEligibility(AdapterAt(i), teamType_, checkedCount_, facts)) {
                toolkit::ShowError(this, refusal);
                // checked_[i] is still false here, so if this uncheck raises an event of its own,
                // the handler finds nothing to undo and the count stays right.
                list_->CheckItem(position, false);
            } else {
                ++checkedCount_;
                checked_[i] = true;
                RebuildMacList();
                RebuildPrimaryList();
            }
        } else if (!checked && checked_[i]) {
            --checkedCount_;
            checked_[i] = false;
            RebuildMacList();
            RebuildPrimaryList();
        }
    }
    UpdateOk();
}

// Offers the permanent MAC addresses of the checked adapters, unless the default MAC is on, when
// the box is emptied and disabled. Text typed earlier is dropped on each rebuild. rebuilding_
// keeps OnMacTyped from taking the box's own changes for typing.
void CDialog_CreateTeam::RebuildMacList() {
    auto* mac = Item<wxComboBox>(IDC_CT_MAC);
    if (mac == nullptr) return;
    rebuilding_ = true;
    mac->Clear();
    mac->ChangeValue(wxString());
    macText_.clear();
    if (!toolkit::IsOn(*this, IDC_CT_DEFAULT_MAC)) {
        for (std::size_t i = 0; i < checked_.size(); ++i) {
            if (!checked_[i]) continue;
            std::optional<std::u16string> text = forms::PermanentMacText(AdapterAt(i));
            if (!text) continue;
            int entry = mac->Append(toolkit::ToWx(*text));
            // Each enabled maker adapter takes the selection over, so the last one wins. With
            // entries from a maker, another vendor and a maker again, the selection moves from
            // entry 0 to entry 2. If there is none, nothing is selected.
            if (IsEnabledMaker(AdapterAt(i))) mac->SetSelection(entry);
        }
        mac->Enable(mac->GetCount() > 0);
    } else {
        mac->Enable(false);
    }
    rebuilding_ = false;
}

// Offers "None" and the checked, enabled maker adapters, and goes back to "None" each time, so an
// earlier choice of primary is lost when the members change. primaryPositions_ grows in step with
// the entries: with adapters 1 and 4 it becomes {-1, 1, 4}, so entry 2 means adapter 4.
void CDialog_CreateTeam::RebuildPrimaryList() {
    auto* primary = Item<wxComboBox>(IDC_CT_PRIMARY);
    if (primary == nullptr) return;
    rebuilding_ = true;
    primary->Clear();
    primary->Append("None");
    primaryPositions_.assign(1, -1);
    for (std::size_t i = 0; i < checked_.size(); ++i) {
        if (!checked_[i] || !IsEnabledMaker(AdapterAt(i))) continue;
        primary->Enable(true);
        primary->Append(toolkit::ToWx(tvvt::FieldText(AdapterAt(i).name)));
        primaryPositions_.push_back(static_cast<int>(i));
    }
    if (primary->GetCount() < 2) primary->Enable(false);
    primary->SetSelection(0);
    rebuilding_ = false;
    // Called directly because OnPrimaryChanged does nothing while rebuilding_ is set, and the
    // failback values must follow the reset to "None".
    ApplyPrimaryRule();
}

// --- type, failback, distribution, LACP ---------------------------------------------------------

void CDialog_CreateTeam::ApplyPrimaryRule() {
    // Puts the three choice buttons and the stored failback and distribution values back to the
    // defaults for the type. The same buttons serve failback in a Failsafe team and distribution
    // in the others. The delay starts disabled and comes back only for Failsafe with a primary.
    EnableItem(IDC_CT_DELAY, false);
    auto* primary = Item<wxComboBox>(IDC_CT_PRIMARY);
    // Entry 0 is "None" and no selection is -1, so only an entry above 0 names an adapter.
    bool hasPrimary = primary && primary->GetSelection() > 0 && primary->GetCount() >= 2;
    forms::TeamChoices choices = forms::CreateChoices(teamType_, hasPrimary);
    failbackType_ = choices.failbackType;
    distributionType_ = choices.distributionType;
    if (teamType_ == tvvt::kTeamFailsafe) {
        // Without a primary nothing fails back, though the disabled "Auto Select" shows checked.
        CheckChoice(2);
        for (int b = 0; b < 3; ++b) EnableItem(IDC_CT_CHOICE_1 + b, hasPrimary);
        if (hasPrimary) EnableDelay();
    } else {
        CheckChoice(0);
        EnableItem(IDC_CT_CHOICE_1, true);
        EnableItem(IDC_CT_CHOICE_2, true);
        EnableItem(IDC_CT_CHOICE_3, forms::NoneButtonEnabled(teamType_));
    }
}

void CDialog_CreateTeam::OnPrimaryChanged() {
    if (!rebuilding_) ApplyPrimaryRule();
}

void CDialog_CreateTeam::TypeChanged(std::uint32_t type) {
    toolkit::ShowHelp(*this, IDC_CT_HELP, forms::TeamTypeHelp(type));
    if (type == tvvt::kTeamFailsafe)
        EnableDelay();
    else
        EnableItem(IDC_CT_DELAY, false);
    if (forms::IsLinkAggregation(type)) {
        // Adapters an 802.3ad team cannot take leave the list without a word.
        bool allowCna = AllowCnaIn8023ad();
        // Only the list is told to uncheck; checked_, the count and the two lists follow in
        // OnAdapterChecked when the event arrives. That handler changes flags but never the size
        // of checked_, so the loop's index stays valid.
        for (std::size_t i = 0; i < checked_.size(); ++i)
            if (checked_[i] && forms::KeptOutOfLinkAggregation(AdapterAt(i), allowCna))
                list_->CheckItem(static_cast<long>(i), false);
    }
}

// --- MAC address, Advanced ----------------------------------------------------------------------

void CDialog_CreateTeam::OnDefaultMacClicked() {
    // The rebuild reads the check box itself, so one call serves both ways: ticking empties and
    // disables the MAC box, unticking fills it.
    RebuildMacList();
}

void CDialog_CreateTeam::OnMacTyped() {
    if (rebuilding_) return;
    auto* mac = Item<wxComboBox>(IDC_CT_MAC);
    toolkit::KeepUpperCase(*mac);
    // One unit less than the field's size is kept, leaving room for the terminator.
    macText_ = toolkit::FromWx(mac->GetValue()).substr(0, tvvt::kMacTextUnits - 1);
}

// Advanced() returns a reference to the pointer, either the page's or the dialog's own, so what
// EnsureTeamProperties stores there is found again by CreateTeam.
void CDialog_CreateTeam::OnAdvanced() {
    if (forms::EnsureTeamProperties(Advanced()) == nullptr) {
        toolkit::ShowError(this, kNoMemoryText);
        return;
    }
    CDialog_TeamProperties properties(this, Advanced(), teamType_);
    properties.DoModal();
}

// --- OK and Cancel
// --------------------------------------------------------------------------------

bool CDialog_CreateTeam::TransferDataFromWindow() {
    typedName_ = toolkit::ItemText(*this, IDC_CT_NAME);
    typedDelay_ = toolkit::ItemText(*this, IDC_CT_DELAY);
    auto* primary = Item<wxComboBox>(IDC_CT_PRIMARY);
    int entry = primary ? primary->GetSelection() : wxNOT_FOUND;
    // "None" and a missing selection both give -1. Other entries are translated through
    // primaryPositions_, since the list skips adapters and its index is not an adapter position.
    primaryPosition_ =
        entry > 0 && static_cast<std::size_t>(entry) < primaryPositions_.size() ? primaryPositions_[entry] : -1;
    chosenMac_.clear();
    if (!toolkit::IsOn(*this, IDC_CT_DEFAULT_MAC)) {
        auto* field = Item<wxComboBox>(IDC_CT_MAC);
        // A selected entry takes precedence over typed text. With the default MAC on, chosenMac_
        // stays empty.
        chosenMac_ =
            field && field->GetSelection() != wxNOT_FOUND ? toolkit::FromWx(field->GetStringSelection()) : macText_;
    }
    return true;
}

// Reads the controls into members first, because the duplicate test and CreateTeam work from
// those. The name is compared in the form NameForRecord gives it, the same form that is later
// checked for the record.
void CDialog_CreateTeam::OnOK() {
    TransferDataFromWindow();
    if (teams_ && forms::TeamNameTaken(*teams_, forms::NameForRecord(typedName_))) {
        toolkit::Message(this, forms::kDuplicateTeamNameText, toolkit::MessageIcon::None, toolkit::MessageButtons::Ok,
                         u"Create Team");
        return;
    }
    // The list is locked during the attempt so that the members cannot change under it, and
    // unlocked if the dialog stays open.
    list_->Enable(false);
    bool close = CreateTeam();
    if (close) {
        // The advanced values went with the team.
        forms::ReleaseTeamProperties(Advanced());
        EndDialog(toolkit::IDOK);
        return;
    }
    // Still open: the advanced values stay for the next attempt, and OK comes back.
    list_->Enable(true);
    UpdateOk();
}

// Returns true when the dialog is to close. The early returns come before tvvt_create_team, so no
// team has been made by then; after the call Finish decides.
bool CDialog_CreateTeam::CreateTeam() {
    ProgressRun progress(Progress());
    toolkit::WaitCursor wait;
    progress.Text(u"Initializing");
    progress.Text(u"Gathering Adapter Data");

    // The empty braces initialise the structure, which the counting of memberCount relies on.
    auto params = std::unique_ptr<tvvt::TeamCreateParams>(new (std::nothrow) tvvt::TeamCreateParams{});
    if (!params) {
        progress.End();
        toolkit::ShowError(this, kNoMemoryText);
        return false;
    }
    bool enabledMaker = false;
    for (std::size_t i = 0; i < checked_.size(); ++i) {
        // Checked adapters beyond kMaxMembers are passed over, which keeps the writes inside the
        // members array.
        if (!checked_[i] || params->memberCount >= tvvt::kMaxMembers) continue;
        params->members[params->memberCount++] = AdapterAt(i).id;
        enabledMaker = enabledMaker || IsEnabledMaker(AdapterAt(i));
    }
    // The entry keeps its adapter: two adapters of one name cannot be mistaken.
    if (primaryPosition_ >= 0) params->preferredPrimary = AdapterAt(static_cast<std::size_t>(primaryPosition_)).id;
    forms::TeamFormInput input;
    input.hasEnabledMember = enabledMaker;
    input.name = forms::NameForRecord(typedName_);
    // The delay text is handed on for checking only where a delay applies, so leftover text in the
    // disabled field cannot block another team type.
    if (forms::DelayApplies(teamType_, failbackType_)) input.delayText = typedDelay_;
    if (!PassChecks(input, progress)) return false;
    forms::TeamFormResult checked = forms::CheckTeamForm(input);
    progress.Pause();
    std::u16string mac = chosenMac_;
    progress.Resume();
    progress.Text(u"Creating Team ...");
    EnableItem(toolkit::IDOK, false);

    // The indicator is paused for the question and resumed only if the user goes on. Cancel leaves
    // the dialog open with no team created.
    progress.Pause();
    if (Advanced() != nullptr && forms::ClearTcpOffloadForType(*Advanced(), teamType_)) {
        toolkit::MessageAnswer answer = toolkit::Message(
            this, forms::kTcpOffloadCreateQuestion, toolkit::MessageIcon::Error, toolkit::MessageButtons::OkCancel);
        if (answer != toolkit::MessageAnswer::Ok) return false;
    }
    progress.Resume();

    win::WideCopyToField(params->name, tvvt::kTeamNameUnits, checked.name);
    params->type = teamType_;
    params->failbackType = failbackType_;
    params->distributionType = distributionType_;
    params->lacpMode = lacpMode_;
    params->failbackDelay = checked.delay;
    win::WideCopyToField(params->staticMac, tvvt::kMacTextUnits, mac);
    // Without advanced values the properties stay as the structure was initialised.
    if (Advanced() != nullptr) params->properties = *Advanced();
    tvvt::ResultCode result = tvvt::tvvt_create_team(params.get());
    // The failure text is chosen in advance: partitions of one physical NIC get the wording kept
    // here, other results the library's own text.
    return Finish(result, progress, u"Team created successfully",
                  result == tvvt::TVVT_E_LACP_OVER_PARTITIONS ? kPartitionsText : tvvt::tvvt_get_result_text(result));
}

void CDialog_CreateTeam::OnCancel() {
    forms::ReleaseTeamProperties(Advanced());
    EndDialog(toolkit::IDCANCEL);
}
