/*
 * Turns the chosen tree node into a VlanTarget and runs the Configure Vlan dialog on it; the
 * refresh sits in the shared RunDialog, so a refused selection shows its error and leaves the tree
 * alone.
 */
#include "commands/vlan_commands.h"

#include <memory>

#include "commands/command.h"
#include "dialogs/config_vlan_dialog.h"

namespace commands {

namespace {

void RunDialog(Command& command, const VlanTarget& target) {
    PageServices& page = command.Context().page;
    auto dialog =
        std::make_unique<CDialog_ConfigVlan>(page.DialogParent(), page.DialogData().teams, target, &command.Progress());
    dialog->DoModal();
    // Whatever the dialog returned: a failure it showed may still have changed something.
    command.Refresh();
}

}  // namespace

// A team gives kind 0 with the team's id, a free adapter kind 1 with the adapter's id. Both use
// mode 0 and an empty virtual id, as there is no VLAN to modify yet.
void OnAddVlan(const CommandContext& context) {
    Command command(context);
    if (command.Busy()) return;
    const NodeEntry& node = command.Node();
    if (node.role == kRoleTeam && node.team != nullptr)
        RunDialog(command, {0, node.team->id, {}, 0});
    else if (node.role == kRoleFreeAdapter && node.adapter != nullptr)
        RunDialog(command, {1, node.adapter->id, {}, 0});
    else
        command.Error(u"Invalid selection. Try again");
}

void OnModifyVlan(const CommandContext& context) {
    Command command(context);
    if (command.Busy()) return;
    const NodeEntry& node = command.Node();
    if (node.role != kRoleVirtual || node.team == nullptr || node.virtualAdapter == nullptr) {
        command.Error(u"Modify not allowed on this device");
        return;
    }
    // Kind 0 with mode 1: the first id tells the dialog which team to search, the second which
    // VLAN in it.
    RunDialog(command, {0, node.team->id, node.virtualAdapter->id, 1});
}

}  // namespace commands
