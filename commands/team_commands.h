// The six team commands of the Teams and Adapters tree's menu: Create Team, Delete Team, Add to
// Team (one handler for the 16 slots), Remove From Team, Modify Team and Reload Team.
//
// Each takes the page's busy flag for its whole run (or says "Teaming is busy on other
// operations." and does nothing else), checks the node it was opened on, asks where a team would
// go, drives the progress indicator and the wait cursor while the library works, reports a
// failure by its message (a reboot answer as the warning, and as done), and ends with a refresh
// of the tree. Every path ends the progress indicator and the wait cursor and releases the flag.
#pragma once

#include "commands/command_context.h"

namespace commands {

void OnCreateTeam(const CommandContext& context);
void OnDeleteTeam(const CommandContext& context);
void OnAddToTeam(const CommandContext& context);
void OnRemoveFromTeam(const CommandContext& context);
void OnModifyTeam(const CommandContext& context);
void OnReloadTeam(const CommandContext& context);

}  // namespace commands
