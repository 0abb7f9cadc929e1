/*
 * Lets the user enter a VLAN's name, id and tagging and hands them to the library, as a new VLAN
 * or as a change to an existing one. TransferDataToWindow fills the controls and, for a change,
 * keeps the starting values. The radio handlers keep m_tagged in step with the buttons, and OK
 * reads that field, not the buttons. OK validates the id, lets DecideVlanOk compare the input with
 * the starting values, and skips the library when nothing changed. Refusals the user can mend
 * leave the dialog open; other library results close it.
 */
#include "dialogs/config_vlan_dialog.h"

#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "forms/messages.h"
#include "forms/team_name.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "toolkit/message.h"
#include "toolkit/wait_cursor.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

namespace {

// Refusals the user can mend in place (another id or name): the dialog keeps the input.
bool UserCanMend(tvvt::ResultCode code) {
    return code == tvvt::TVVT_E_VLAN_ID_EXISTS || code == tvvt::TVVT_E_VLAN_NAME_EXISTS ||
           code == tvvt::TVVT_E_MAX_VLANS;
}

// Applied to the stored name as well as to the typed text, so a stored name longer than the limit
// still compares equal when the user leaves it alone.
std::u16string Cut(std::u16string text) {
    if (text.size() > forms::kVlanTextUnits) text.resize(forms::kVlanTextUnits);
    return text;
}

}  // namespace

CDialog_ConfigVlan::CDialog_ConfigVlan(wxWindow* parent, const tvvt::TeamsList* teams, const VlanTarget& target,
                                       ProgressIndicator* progress)
    : CDialog(parent, *res::FindDialogTemplate(res::IDD_CONFIG_VLAN)),
      m_targetKind(target.kind),
      m_targetId(target.id),
      m_virtualId(target.virtualId),
      m_mode(target.mode),
      teams_(teams),
      progress_(progress) {
    name_ = Item<wxTextCtrl>(res::IDC_VLAN_NAME);
    id_ = Item<wxTextCtrl>(res::IDC_VLAN_ID);
    untagged_ = Item<wxRadioButton>(res::IDC_VLAN_UNTAGGED);
    tagged_ = Item<wxRadioButton>(res::IDC_VLAN_TAGGED);
    toolkit::LimitText(*name_, forms::kVlanTextUnits);
    toolkit::LimitText(*id_, forms::kVlanTextUnits);
    OnControl(wxEVT_RADIOBUTTON, res::IDC_VLAN_UNTAGGED, [this](wxCommandEvent&) { OnBnClickedUntagged(); });
    OnControl(wxEVT_RADIOBUTTON, res::IDC_VLAN_TAGGED, [this](wxCommandEvent&) { OnBnClickedTagged(); });
}

bool CDialog_ConfigVlan::TransferDataToWindow() {
    // Team and VLAN can both be missing: no list, add mode, or an id that is not in the list. The
    // name and id then stay blank and the initial values keep their defaults, while
    // OpeningVlanType still chooses the type from what was found.
    const tvvt::TeamRecord* team = teams_ ? tvvt::FindTeam(*teams_, m_targetId) : nullptr;
    const tvvt::VirtualRecord* vlan = nullptr;
    if (Mode() == forms::VlanMode::Modify && team != nullptr) {
        vlan = tvvt::FindVirtual(*team, m_virtualId);
        if (vlan != nullptr) {
            name_->ChangeValue(toolkit::ToWx(tvvt::FieldText(vlan->name)));
            id_->ChangeValue(wxString::Format("%d", static_cast<int>(vlan->vlanId)));
        }
    }
    forms::VlanTypeChoice choice = forms::OpeningVlanType(Mode(), team, m_virtualId);
    untagged_->SetValue(choice.untaggedChecked);
    tagged_->SetValue(choice.taggedChecked);
    untagged_->Enable(choice.untaggedEnabled);
    // Setting a radio button from code runs no click handler, so m_tagged must be set here;
    // otherwise it would keep its default of 1 whatever the buttons show.
    m_tagged = choice.taggedFlag;
    if (vlan != nullptr) {
        m_initialName = Cut(std::u16string(tvvt::FieldText(vlan->name)));
        m_initialVlanId = vlan->vlanId;
        m_initialTagged = vlan->tagged;
    }
    FocusItem(res::IDC_VLAN_NAME);
    return true;
}

void CDialog_ConfigVlan::OnBnClickedUntagged() {
    tagged_->SetValue(false);
    untagged_->SetValue(true);
    m_tagged = 0;
}

void CDialog_ConfigVlan::OnBnClickedTagged() {
    untagged_->SetValue(false);
    tagged_->SetValue(true);
    m_tagged = 1;
}

tvvt::ResultCode CDialog_ConfigVlan::CallLibrary(forms::VlanOkAction action, const std::u16string& name,
                                                 std::uint32_t vlanId) {
    // The two calls take the type in opposite senses. Adding passes 0 for Tagged (m_tagged 1) and
    // 1 for UnTagged, while modifying passes m_tagged as it is. The add call also takes the target
    // kind, since a VLAN can be added to a lone adapter.
    if (action == forms::VlanOkAction::Add)
        return tvvt::tvvt_add_vlan(&m_targetId, m_targetKind, vlanId, name.c_str(), m_tagged == 1 ? 0 : 1);
    return tvvt::tvvt_modify_vlan(&m_targetId, &m_virtualId, name.c_str(), m_tagged, vlanId);
}

void CDialog_ConfigVlan::OnBnClickedOk() {
    toolkit::WaitCursor wait;
    // NoProgress() stands in when the page gave no indicator, so the steps below need no null
    // test.
    ProgressRun progress(progress_ ? *progress_ : NoProgress());
    progress.Text(u"Initializing");
    std::u16string name = Cut(toolkit::FromWx(name_->GetValue()));
    std::u16string idText = Cut(toolkit::FromWx(id_->GetValue()));
    progress.Text(u"Validating VLAN Id");
    // The id comes before the name because DecideVlanOk needs the parsed number. The chosen type
    // is part of the check, so the same text may be judged differently for Tagged and UnTagged.
    forms::VlanIdCheck id = forms::CheckVlanIdText(idText, m_tagged == 1);
    if (id.error != forms::VlanIdError::None) {
        progress.Pause();
        toolkit::ShowError(this, forms::VlanIdErrorText(id.error));
        FocusItem(res::IDC_VLAN_ID);
        return;
    }
    forms::VlanOkAction action =
        forms::DecideVlanOk(Mode(), name, id.id, m_tagged, {m_initialName, m_initialVlanId, m_initialTagged});
    if (action == forms::VlanOkAction::NameRejected) {
        // The input stays for the user to mend.
        progress.Pause();
        toolkit::ShowError(this, forms::kInvalidNameText);
        FocusItem(res::IDC_VLAN_NAME);
        return;
    }
    if (action != forms::VlanOkAction::NoChange) {
        // OK is off during the call so that it cannot be pressed again, and on again before any
        // message, because a mendable refusal leaves the dialog open for another try.
        EnableItem(toolkit::IDOK, false);
        progress.Text(action == forms::VlanOkAction::Add ? u"Adding VLAN" : u"Modifying VLAN");
        tvvt::ResultCode result = CallLibrary(action, name, id.id);
        EnableItem(toolkit::IDOK, true);
        // A reboot answer warns and then closes the dialog like a success. A failure outside
        // UserCanMend closes it too, after its message.
        if (result == tvvt::TVVT_REBOOT_REQUIRED) {
            progress.Pause();
            toolkit::ShowWarning(this, forms::kRebootWarningText);
        } else if (result != tvvt::TVVT_SUCCESS) {
            progress.Pause();
            toolkit::ShowError(this, forms::LibraryErrorText(result));
            if (UserCanMend(result)) {
                // An id already in use puts the focus on the id; a name in use or too many VLANs
                // puts it on the name.
                FocusItem(result == tvvt::TVVT_E_VLAN_ID_EXISTS ? res::IDC_VLAN_ID : res::IDC_VLAN_NAME);
                return;
            }
        }
    }
    progress.Text(u"Refreshing...");
    progress.End();
    EndDialog(toolkit::IDOK);
}
