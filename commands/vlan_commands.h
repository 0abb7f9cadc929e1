// Add Vlan (32822) and Modify Vlan (32858): choose the Configure Vlan dialog's target and mode from
// the chosen node, run it, and refresh the tree whatever it returned.
#pragma once

#include "commands/command_env.h"

namespace commands {

void OnAddVlan(const CommandEnv& env, const CommandNode& node);
void OnModifyVlan(const CommandEnv& env, const CommandNode& node);

}  // namespace commands
