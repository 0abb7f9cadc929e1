// The Create Team dialog (template 108): the new team's name, type, members, MAC address, preferred
// primary with failback (Failsafe) or distribution (other types), LACP mode and advanced
// properties, checked in a fixed order and handed to tvvt_create_team.
#pragma once

#include <string>
#include <vector>

#include "dialogs/tab_data.h"
#include "dialogs/team_form_dialog.h"
#include "toolkit/progress_indicator.h"
#include "tvvtapi/records.h"

class wxListEvent;
class CListCtrl_Adapters;

class CDialog_CreateTeam : public CDialog_TeamForm {
public:
    // `data`: the lists, the connection states and the advanced values of the page; `progress`:
    // the page's progress indicator (none: nothing shown).
    CDialog_CreateTeam(wxWindow* parent, const dlg::TabData& data, ProgressIndicator* progress = nullptr);

    std::uint32_t CheckedCount() const { return checkedCount_; }

protected:
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void OnOK() override;
    void OnCancel() override;
    void TypeChanged(std::uint32_t type) override;
    void ApplyPrimaryRule() override;

private:
    void OnAdapterChecked(wxListEvent& event, bool checked);
    void OnDefaultMacClicked();
    void OnMacTyped();
    void OnPrimaryChanged();
    void OnAdvanced();

    void RebuildMacList();
    void RebuildPrimaryList();
    void UpdateOk();
    bool AllowCnaIn8023ad() const;
    const tvvt::AdapterRecord& AdapterAt(std::size_t position) const;
    std::size_t AdapterCount() const;
    bool IsEnabledMaker(const tvvt::AdapterRecord& adapter) const;

    // The creation attempt behind OK; true when the dialog is to close.
    bool CreateTeam();
    tvvt::PropertyValues*& Advanced() { return data_.advanced ? *data_.advanced : ownAdvanced_; }

    tvvt::PropertyValues* ownAdvanced_ = nullptr;
    std::uint32_t checkedCount_ = 0;
    std::vector<bool> checked_;
    // What the controls held at OK (TransferDataFromWindow).
    std::u16string typedName_;
    std::u16string typedDelay_;
    std::u16string chosenMac_;
    int primaryPosition_ = -1;
    const tvvt::TeamsList* teams_ = nullptr;
    const tvvt::AdaptersList* adapters_ = nullptr;
    // The adapter position of each preferred-primary entry (entry 0, "None", has none).
    std::vector<int> primaryPositions_;
    bool rebuilding_ = false;
    CListCtrl_Adapters* list_ = nullptr;
};
