// The Modify Team Properties dialog (template 302): an existing team's name, type, LACP mode, static
// MAC address, preferred primary and failback (Failsafe) or distribution (other types). It counts
// what changed and, when something did, checks the input and calls tvvt_modify_team.
#pragma once

#include <string>
#include <vector>

#include "dialogs/tab_data.h"
#include "forms/modify_changes.h"
#include "toolkit/dialog.h"
#include "toolkit/progress_indicator.h"
#include "tvvtapi/records.h"

class CDialog_ModifyTeam : public toolkit::CDialog {
public:
    // `team` is read in place (it does not change while the dialog is open); `data` gives the
    // adapters' connection states; `progress` is the page's indicator (none: nothing shown).
    CDialog_ModifyTeam(wxWindow* parent, const tvvt::TeamRecord* team, const dlg::TabData& data,
                       ProgressIndicator* progress = nullptr);

    // What the controls hold now, as the change count reads it.
    forms::ModifyForm Form() const;
    int CountChanges() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnTypeClicked(int id);
    void OnChoiceClicked(int button);
    void OnLacpClicked(int id);
    void OnDefaultMacClicked();
    void OnMacTyped();
    void OnMacChosen();
    void ApplyPrimaryRule();
    void CheckFailback(std::uint32_t failbackType);
    void CheckDistribution(std::uint32_t distributionType);
    // The chosen entry's member position: -1 for "None", -2 when no entry is chosen (typed text).
    int PrimaryMember() const;
    // True when the dialog is to close.
    bool Apply();
    ProgressIndicator& Progress() { return progress_ ? *progress_ : NoProgress(); }

    const tvvt::TeamRecord* team_;
    dlg::TabData data_;
    ProgressIndicator* progress_;

    std::u16string macText_;
    std::uint32_t lacpMode_ = 0;
    std::uint32_t failbackType_ = 0;
    std::uint32_t distributionType_ = 1;
    std::uint32_t teamType_ = 1;
    forms::ModifyInitial initial_{};
    // The member position of each preferred-primary entry (entry 0, "None", has none).
    std::vector<int> primaryMembers_;
};
