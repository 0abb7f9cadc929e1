// The six team commands of the Teams and Adapters tree's menu: Create Team, Delete Team, Add to
// Team (one handler for the 16 slots), Remove From Team, Modify Team and Reload Team.
//
// Each takes the page's busy flag for its whole run (or says "Teaming is busy on other
// operations." and does nothing else), checks the node it was opened on, asks where a team would
// go, drives the progress indicator and the wait cursor while the library works, reports a
// failure by its message (a reboot answer as the warning, and as done), and ends with a refresh
// of the tree. Every path ends the progress indicator and the wait cursor and releases the flag.
#pragma once

struct CommandContext;

void OnCreateTeam(CommandContext& context);
void OnDeleteTeam(CommandContext& context);
void OnAddToTeam(CommandContext& context);
void OnRemoveFromTeam(CommandContext& context);
void OnModifyTeam(CommandContext& context);
void OnReloadTeam(CommandContext& context);
