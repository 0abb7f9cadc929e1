// Add Vlan (32822) and Modify Vlan (32858): choose the Configure Vlan dialog's target and mode from
// the chosen node, run it, and refresh the tree whatever it returned.
#pragma once

#include "commands/command_context.h"

namespace commands {

void OnAddVlan(const CommandContext& context);
void OnModifyVlan(const CommandContext& context);

}  // namespace commands
