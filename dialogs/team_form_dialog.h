// The one base of the Create Team and Modify Team dialogs: what both hold (type, failback,
// distribution, LACP mode, the typed MAC address), the handlers that act alike (a type button, a
// failback or distribution button, an LACP button), the checks in the order forms/ gives them, and
// the closing switch over the library's answer. Each dialog names its controls (TeamFormIds) and
// adds what is its own.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/tab_data.h"
#include "forms/team_form.h"
#include "toolkit/dialog.h"
#include "toolkit/progress_indicator.h"
#include "tvvtapi/records.h"
#include "tvvtapi/result_codes.h"

// The ids of the controls both dialogs have.
struct TeamFormIds {
    int name;
    int typeBase;  // a type's button is typeBase + type
    int choiceGroup;
    int choiceFirst;  // the three failback or distribution buttons follow
    int delay;
    int lacpActive;
    int lacpPassive;
};

class CDialog_TeamForm : public toolkit::CDialog {
protected:
    CDialog_TeamForm(wxWindow* parent, const toolkit::DialogTemplate& layout, const toolkit::ControlFactory& factory,
                     const TeamFormIds& ids, const dlg::TabData& data, ProgressIndicator* progress);

    // A type button: the LACP buttons follow the type, the choices are relabelled, then the
    // dialog's own part (TypeChanged) and its primary rule.
    void OnTypeClicked(int id);
    virtual void TypeChanged(std::uint32_t type) = 0;
    virtual void ApplyPrimaryRule() = 0;
    // A failback or distribution button (0 to 2); on a Failsafe team the delay box follows it.
    void OnChoiceClicked(int button);
    void OnLacpClicked(int id);

    // Relabels the group box and the three buttons for a team type; checks one of them.
    void RelabelChoices(std::uint32_t teamType);
    void CheckChoice(int button);
    // The delay box enabled; an empty one shows 0.
    void EnableDelay();

    // Runs the checks in their order; at the first that fails the progress ends, its message is
    // shown, the focus goes to its control, and the result is false. BeforeCheck lets a dialog
    // tell the progress what it checks.
    bool PassChecks(const forms::TeamFormInput& input, ProgressRun& progress);
    virtual void BeforeCheck(forms::TeamCheck, ProgressRun&) {}
    // The library's answer: done (the reboot answer as its warning, `doneText` on success) closes
    // the dialog; any other answer shows `errorText` and keeps it open.
    bool Finish(tvvt::ResultCode result, ProgressRun& progress, const char16_t* doneText,
                const std::u16string& errorText);

    ProgressIndicator& Progress() { return progress_ ? *progress_ : NoProgress(); }
    const TeamFormIds& Ids() const { return ids_; }

    dlg::TabData data_;
    std::uint32_t teamType_ = tvvt::kTeamFailsafe;
    std::uint32_t failbackType_ = tvvt::kFailbackAutoSelect;
    std::uint32_t distributionType_ = tvvt::kDistributionAutoSelect;
    std::uint32_t lacpMode_ = tvvt::kLacpActive;
    std::u16string macText_;

private:
    TeamFormIds ids_;
    ProgressIndicator* progress_;
};
