#include "commands/vlan_commands.h"

#include <memory>

#include "commands/command_table.h"
#include "dialogs/config_vlan_dialog.h"
#include "forms/messages.h"
#include "page/busy.h"
#include "views/teams_tree.h"

namespace commands {

namespace {

void RunDialog(const CommandEnv& env, std::uint32_t targetKind, const win::GUID& targetId,
               const win::GUID* virtualId) {
    auto dialog = std::make_unique<CDialog_ConfigVlan>(env.page);
    dialog->m_pProgress = env.progress;
    dialog->m_targetKind = targetKind;
    dialog->m_targetId = targetId;
    if (virtualId != nullptr) dialog->m_virtualId = *virtualId;
    dialog->m_mode = virtualId != nullptr ? 1 : 0;
    dialog->DoModal();
    // Whatever the dialog returned: a failure it showed may still have changed something.
    env.Refresh();
}

}  // namespace

void OnAddVlan(const CommandEnv& env, const NodeEntry& node) {
    BusyScope busy;
    if (!busy.Acquired()) {
        Tell(env, forms::kBusyText, toolkit::MessageIcon::Error);
        return;
    }
    if (node.role == kRoleTeam && node.team != nullptr)
        RunDialog(env, 0, node.team->id, nullptr);
    else if (node.role == kRoleFreeAdapter && node.adapter != nullptr)
        RunDialog(env, 1, node.adapter->id, nullptr);
    else
        Tell(env, u"Invalid selection. Try again", toolkit::MessageIcon::Error);
}

void OnModifyVlan(const CommandEnv& env, const NodeEntry& node) {
    BusyScope busy;
    if (!busy.Acquired()) {
        Tell(env, forms::kBusyText, toolkit::MessageIcon::Error);
        return;
    }
    if (node.role != kRoleVirtual || node.team == nullptr || node.virtualAdapter == nullptr) {
        Tell(env, u"Modify not allowed on this device", toolkit::MessageIcon::Error);
        return;
    }
    RunDialog(env, 0, node.team->id, &node.virtualAdapter->id);
}

void AddVlanCommand(CommandContext& context) { OnAddVlan(EnvOf(context), context.node); }
void ModifyVlanCommand(CommandContext& context) { OnModifyVlan(EnvOf(context), context.node); }

}  // namespace commands
