/*
 * Maps a command id to its handler and runs it. DispatchCommand looks the id up in a constant
 * table and passes the context on unchanged; the busy flag is left to the handlers, and the
 * refresh handler here takes it by itself.
 */
#include "commands/command_table.h"

#include "commands/config_commands.h"
#include "commands/team_commands.h"
#include "commands/vlan_commands.h"
#include "resources/resource_ids.h"
#include "toolkit/busy.h"

namespace {

using namespace res;

// The refresh under the busy flag; nothing (and nothing said) when busy.
void OnRefresh(const CommandContext& context) {
    // Held until the function returns, so the flag covers the whole rebuild. A full Command would
    // show the busy message here.
    toolkit::BusyHold busy(context.page.Busy());
    if (busy.Acquired()) context.page.Refresh();
}

// The sixteen team slots have an entry each but share one handler, which therefore cannot tell the
// slot from the table; the id and the chosen team reach it in the context.
struct CommandEntry {
    int id;
    CommandHandler handler;
};

// One line per command; a null handler is a command still to be built.
const CommandEntry kCommands[] = {
    {ID_CREATE_TEAM, &commands::OnCreateTeam},
    {ID_SAVE_TO_FILE, &commands::OnSaveToFile},
    {ID_RESTORE_FROM_FILE, &commands::OnRestoreFromFile},
    {ID_DELETE_TEAM, &commands::OnDeleteTeam},
    {ID_MODIFY_TEAM, &commands::OnModifyTeam},
    {ID_RELOAD_TEAM, &commands::OnReloadTeam},
    {ID_ADD_TO_TEAM_FIRST + 0, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 1, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 2, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 3, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 4, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 5, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 6, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 7, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 8, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 9, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 10, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 11, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 12, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 13, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 14, &commands::OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 15, &commands::OnAddToTeam},
    {ID_REMOVE_FROM_TEAM, &commands::OnRemoveFromTeam},
    {ID_ADD_VLAN, &commands::OnAddVlan},
    {ID_MODIFY_VLAN, &commands::OnModifyVlan},
    {ID_CUSTOM_SETTINGS, &commands::OnCustomSettings},
    {ID_REFRESH, &OnRefresh},
};

}  // namespace

CommandHandler FindCommandHandler(int commandId) {
    // A linear search in which the first match wins. For ID_ADD_TO_TEAM_FIRST + 3 it passes the
    // entries of slots 0 to 2 and returns OnAddToTeam.
    for (const CommandEntry& entry : kCommands)
        if (entry.id == commandId) return entry.handler;
    return nullptr;
}

bool DispatchCommand(const CommandContext& context) {
    CommandHandler handler = FindCommandHandler(context.commandId);
    // An unknown id and an entry with a null handler end alike here: nothing is run and the caller
    // gets false.
    if (handler == nullptr) return false;
    handler(context);
    return true;
}
