// Configure Vlan (template 133): adds a VLAN to a team or to an adapter in no team, or changes a
// VLAN's name, id and type.
#pragma once

#include <cstdint>
#include <string>

#include "forms/vlan_form.h"
#include "platform/guid.h"
#include "toolkit/dialog.h"
#include "toolkit/progress_indicator.h"
#include "tvvtapi/records.h"
#include "tvvtapi/result_codes.h"

class wxRadioButton;
class wxTextCtrl;

// What the dialog works on.
struct VlanTarget {
    std::uint32_t kind = 0;  // 0 a team, 1 an adapter in no team (add only)
    win::GUID id{};
    win::GUID virtualId{};   // modify only
    std::uint32_t mode = 0;  // 0 add, 1 modify
};

class CDialog_ConfigVlan : public toolkit::CDialog {
public:
    // `teams`: the global teams list, where the team of a VLAN to modify is found; `progress`: the
    // page's indicator (none: nothing shown).
    CDialog_ConfigVlan(wxWindow* parent, const tvvt::TeamsList* teams, const VlanTarget& target,
                       ProgressIndicator* progress = nullptr);

    // The target, as handed in.
    const std::uint32_t m_targetKind;
    const win::GUID m_targetId;
    const win::GUID m_virtualId;
    const std::uint32_t m_mode;

    // Taken when the dialog opens (modify).
    std::u16string m_initialName;
    std::uint32_t m_initialVlanId = 0;
    std::uint32_t m_initialTagged = 0;
    // The type chosen: 1 Tagged, 0 UnTagged.
    std::uint32_t m_tagged = 1;

    void OnBnClickedUntagged();
    void OnBnClickedTagged();
    void OnBnClickedOk();

protected:
    bool TransferDataToWindow() override;
    void OnOK() override { OnBnClickedOk(); }

private:
    forms::VlanMode Mode() const { return m_mode == 1 ? forms::VlanMode::Modify : forms::VlanMode::Add; }
    tvvt::ResultCode CallLibrary(forms::VlanOkAction action, const std::u16string& name, std::uint32_t vlanId);

    const tvvt::TeamsList* teams_;
    ProgressIndicator* progress_;
    wxTextCtrl* name_;
    wxTextCtrl* id_;
    wxRadioButton* untagged_;
    wxRadioButton* tagged_;
};
