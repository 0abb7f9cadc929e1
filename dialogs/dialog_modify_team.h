// The Modify Team Properties dialog (template 302): an existing team's name, type, LACP mode,
// static MAC address, preferred primary and failback (Failsafe) or distribution (other types). It
// counts what changed and, when something did, checks the input and calls tvvt_modify_team.
#pragma once

#include <string>
#include <vector>

#include "dialogs/tab_data.h"
#include "dialogs/team_form_dialog.h"
#include "forms/modify_changes.h"
#include "toolkit/progress_indicator.h"
#include "tvvtapi/records.h"

class CDialog_ModifyTeam : public CDialog_TeamForm {
public:
    // `team` is read in place (it does not change while the dialog is open); `data` gives the
    // adapters' connection states; `progress` is the page's indicator (none: nothing shown).
    CDialog_ModifyTeam(wxWindow* parent, const tvvt::TeamRecord* team, const dlg::TabData& data,
                       ProgressIndicator* progress = nullptr);

    // What the controls hold now, as the change count reads it.
    forms::ModifyForm Form() const;
    int CountChanges() const;

protected:
    bool TransferDataToWindow() override;
    // The controls into form_ (what Form() reads).
    bool TransferDataFromWindow() override;
    void OnOK() override;
    void OnCancel() override;
    void TypeChanged(std::uint32_t type) override;
    void ApplyPrimaryRule() override;
    void BeforeCheck(forms::TeamCheck check, ProgressRun& progress) override;

private:
    void OnDefaultMacClicked();
    void OnMacTyped();
    void OnMacChosen();
    void CheckFailback(std::uint32_t failbackType);
    void CheckDistribution(std::uint32_t distributionType);
    // The chosen entry's member position: -1 for "None", -2 when no entry is chosen (typed text).
    int PrimaryMember() const;
    // True when the dialog is to close.
    bool Apply();

    const tvvt::TeamRecord* team_;
    forms::ModifyInitial initial_{};
    forms::ModifyForm form_;
    // The member position of each preferred-primary entry (entry 0, "None", has none).
    std::vector<int> primaryMembers_;
};
