/*
 * Carries out the tree menu's commands on teams, either by calling the tvvt library directly or by
 * running a modal dialog. Each handler builds a Command from its context and gives up at once if
 * Busy() says so; otherwise it checks the chosen node, acts and calls Refresh. Handlers that drive
 * the indicator themselves keep ProgressRun and WaitCursor in an inner block, so both are
 * destroyed before the refresh starts. Removing a member or virtual adapter goes through a helper
 * that may turn the removal into deleting the whole team.
 */
#include "commands/team_commands.h"

#include <memory>
#include <new>

#include "commands/command.h"
#include "dialogs/dialog_create_team.h"
#include "dialogs/dialog_modify_team.h"
#include "forms/messages.h"
#include "forms/removal.h"
#include "toolkit/wait_cursor.h"
#include "tvvtapi/tvvtapi.h"

namespace commands {

namespace {

constexpr char16_t kInvalidTeamSelection[] = u"Invalid team selection. Try again.";
constexpr char16_t kInvalidSelection[] = u"Invalid selection. Try again.";
constexpr char16_t kInvalidModifySelection[] = u"Invalid selection. Please select valid team.";
constexpr char16_t kVlanTeamNotModifiable[] = u"It is not possible to modify a team of type 'vlan'";
constexpr char16_t kNoMemory[] = u"Memory allocation failed";
constexpr char16_t kReloadNotAllowed[] = u"Reload is not allowed on this device";
constexpr char16_t kDeleteQuestion[] = u"This operation cannot be undone. Proceed?";
constexpr char16_t kNoCnaText[] = u"This team does not support CNA adapters";
constexpr char16_t kPartitionsText[] = u"NIC Partitions from same physical NIC can not be teamed";

// Deletes the team of a copied id: what Remove From Team does with a team's last member or VLAN.
void DeleteTeamOf(Command& command, ProgressRun& progress, const win::GUID& teamId) {
    // The callers paused the indicator to ask their question, so it is resumed before the library
    // works. Report gets the result whatever it is; the indicator is paused again for anything but
    // TVVT_SUCCESS, a reboot answer included.
    progress.Resume();
    progress.Text(u"Deleting the team");
    tvvt::ResultCode result = tvvt::tvvt_destroy_team(&teamId, 1);
    if (result != tvvt::TVVT_SUCCESS) progress.Pause();
    command.Report(result);
}

// Takes one of three ways, as CheckMemberRemoval decides: deleting the whole team after a
// question, a refusal with its text, or the plain removal. The caller must have made sure that
// node.team and node.adapter are not null, as both are dereferenced here without a test.
void RemoveMember(Command& command, ProgressRun& progress, const NodeEntry& node) {
    const tvvt::TeamRecord& team = *node.team;
    win::GUID teamId = team.id;
    win::GUID adapterId = node.adapter->id;
    progress.Text(u"Removing Adapter");
    forms::MemberRemoval removal = forms::CheckMemberRemoval(team, *node.adapter);
    if (removal == forms::MemberRemoval::DeletesTeam) {
        progress.Pause();
        // Declining returns before any library call, so the team keeps its last member.
        if (!command.Ask(forms::kDeleteTeamForMemberQuestion)) return;
        DeleteTeamOf(command, progress, teamId);
        return;
    }
    progress.Text(u"Checking team integrity");
    // DeletesTeam has been dealt with above, so any value other than Remove is a refusal here.
    if (removal != forms::MemberRemoval::Remove) {
        progress.Pause();
        command.Error(forms::MemberRemovalText(removal));
        progress.Resume();
        return;
    }
    progress.Text(u"Removing adapter");
    tvvt::ResultCode result = tvvt::tvvt_remove_adapter(&teamId, &adapterId);
    // A reboot answer counts as done: it is reported, the indicator resumes and the run goes on to
    // "Adapter Removed". Any other failure returns without reaching that text.
    if (result == tvvt::TVVT_REBOOT_REQUIRED) {
        progress.Pause();
        command.Report(result);
        progress.Resume();
    } else if (result != tvvt::TVVT_SUCCESS) {
        progress.Pause();
        command.Report(result);
        return;
    }
    progress.Text(u"Adapter Removed");
    progress.End();
}

// Works like RemoveMember but has no refusal: either the team is deleted after a question, or just
// the virtual adapter is removed. node.team and node.virtualAdapter must not be null.
void RemoveVirtual(Command& command, ProgressRun& progress, const NodeEntry& node) {
    const tvvt::TeamRecord& team = *node.team;
    win::GUID teamId = team.id;
    win::GUID virtualId = node.virtualAdapter->id;
    progress.Text(u"Removing Virtual");
    if (forms::VirtualRemovalDeletesTeam(team)) {
        progress.Pause();
        if (!command.Ask(forms::kDeleteTeamForVirtualQuestion)) return;
        DeleteTeamOf(command, progress, teamId);
        return;
    }
    progress.Text(u"Removing virtual");
    tvvt::ResultCode result = tvvt::tvvt_remove_virtual(&teamId, &virtualId);
    if (result != tvvt::TVVT_SUCCESS) {
        progress.Pause();
        command.Report(result);
    }
}

}  // namespace

void OnCreateTeam(const CommandContext& c) {
    Command command(c);
    if (command.Busy()) return;
    {
        // The dialog has its own block so that it is destroyed before the tree is refreshed. The
        // refresh follows whatever DoModal returned, a cancel included.
        CDialog_CreateTeam dialog(command.DialogParent(), c.page.DialogData(), &command.Progress());
        dialog.DoModal();
    }
    command.Refresh();
}

void OnDeleteTeam(const CommandContext& c) {
    Command command(c);
    if (command.Busy()) return;
    {
        ProgressRun progress(command.Progress());
        toolkit::WaitCursor wait;
        // Both branches below begin with a message to the user, so the indicator is paused first
        // and resumed only once the deletion is confirmed.
        progress.Pause();
        if (c.node.kind != kNodeTeam || c.node.team == nullptr) {
            command.Error(kInvalidTeamSelection);
        } else if (command.Ask(kDeleteQuestion)) {
            win::GUID teamId = c.node.team->id;
            progress.Resume();
            progress.Text(u"Preparing to delete team");
            progress.Text(u"Deleting ...");
            tvvt::ResultCode result = tvvt::tvvt_destroy_team(&teamId, 1);
            if (result != tvvt::TVVT_SUCCESS) progress.Pause();
            command.Report(result);
        }
    }
    command.Refresh();
}

void OnAddToTeam(const CommandContext& c) {
    Command command(c);
    if (command.Busy()) return;
    {
        toolkit::WaitCursor wait;
        ProgressRun progress(command.Progress());
        progress.Text(u"Gathering information");
        // The team to add to comes from the menu and not from the node, so menuTeamId needs its
        // own null test before it is dereferenced.
        if (c.node.role != kRoleFreeAdapter || c.node.adapter == nullptr || c.menuTeamId == nullptr) {
            progress.Pause();
            command.Error(kInvalidSelection);
        } else {
            progress.Text(u"Adding adapter to team");
            win::GUID teamId = *c.menuTeamId;
            win::GUID adapterId = c.node.adapter->id;
            tvvt::ResultCode result = tvvt::tvvt_add_adapter(&teamId, &adapterId);
            // The run ends before the result is looked at, so a message below never competes with
            // a running indicator. Two refusals have their own wording here; Report takes the
            // other results, success included.
            progress.End();
            if (result == tvvt::TVVT_E_LACP_OVER_CNA) {
                command.Error(kNoCnaText);
            } else if (result == tvvt::TVVT_E_LACP_OVER_PARTITIONS) {
                command.Error(kPartitionsText);
            } else {
                command.Report(result);
            }
        }
    }
    command.Refresh();
}

void OnRemoveFromTeam(const CommandContext& c) {
    Command command(c);
    if (command.Busy()) return;
    {
        toolkit::WaitCursor wait;
        ProgressRun progress(command.Progress());
        // The role picks the helper, and the pointer tests beside it are what allow the helper to
        // dereference the records. A node with the right role but no record ends as an invalid
        // selection.
        if (c.node.role == kRoleMember && c.node.team && c.node.adapter) {
            RemoveMember(command, progress, c.node);
        } else if (c.node.role == kRoleVirtual && c.node.team && c.node.virtualAdapter) {
            RemoveVirtual(command, progress, c.node);
        } else {
            progress.Pause();
            command.Error(kInvalidSelection);
        }
    }
    command.Refresh();
}

void OnModifyTeam(const CommandContext& c) {
    Command command(c);
    if (command.Busy()) return;
    // This test has to come first, because the next branch reads the type through the team
    // pointer.
    if (c.node.role != kRoleTeam || c.node.team == nullptr) {
        command.Error(kInvalidModifySelection);
    } else if (c.node.team->type == tvvt::kTeamVlan) {
        command.Error(kVlanTeamNotModifiable);
    } else {
        // With std::nothrow a failed allocation gives a null pointer, which becomes a message
        // below instead of an exception. The pointer's scope closes before Refresh, so the dialog
        // is gone by then.
        std::unique_ptr<CDialog_ModifyTeam> dialog(new (std::nothrow) CDialog_ModifyTeam(
            command.DialogParent(), c.node.team, c.page.DialogData(), &command.Progress()));
        if (!dialog) {
            command.Error(kNoMemory);
        } else {
            dialog->DoModal();
        }
    }
    command.Refresh();
}

void OnReloadTeam(const CommandContext& c) {
    Command command(c);
    if (command.Busy()) return;
    {
        ProgressRun progress(command.Progress());
        toolkit::WaitCursor wait;
        if (c.node.role != kRoleTeam || c.node.team == nullptr) {
            command.Error(kReloadNotAllowed);
        } else {
            progress.Text(u"Reloading team");
            win::GUID teamId = c.node.team->id;
            tvvt::ResultCode result = tvvt::tvvt_reload_team(&teamId);
            // A failed reload says so; it does not end as if all went well.
            if (result != tvvt::TVVT_SUCCESS) {
                progress.Pause();
                command.Report(result);
            }
            // A reboot answer meets both conditions: it is reported above and still ends with
            // "Finished", while any other failure stops at its report.
            if (result == tvvt::TVVT_SUCCESS || result == tvvt::TVVT_REBOOT_REQUIRED) progress.Text(u"Finished");
        }
    }
    command.Refresh();
}

}  // namespace commands
