// Add Vlan (32822) and Modify Vlan (32858): choose the Configure Vlan dialog's target and mode from
// the chosen node, run it, and refresh the tree whatever it returned.
#pragma once

#include "commands/command_env.h"

struct NodeEntry;

namespace commands {

void OnAddVlan(const CommandEnv& env, const NodeEntry& node);
void OnModifyVlan(const CommandEnv& env, const NodeEntry& node);

// The handlers of the tree's command table.
void AddVlanCommand(CommandContext& context);
void ModifyVlanCommand(CommandContext& context);

}  // namespace commands
