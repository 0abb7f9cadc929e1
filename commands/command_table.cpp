#include "commands/command_table.h"

#include "commands/config_commands.h"
#include "commands/team_commands.h"
#include "commands/vlan_commands.h"
#include "resources/resource_ids.h"
#include "views/teams_tree.h"

namespace {

using namespace res;

void OnRefresh(CommandContext& context) { context.tree.OnRefreshCommand(); }

struct CommandEntry {
    int id;
    CommandHandler handler;
};

// One line per command; a null handler is a command still to be built.
const CommandEntry kCommands[] = {
    {ID_CREATE_TEAM, &OnCreateTeam},
    {ID_SAVE_TO_FILE, &commands::SaveToFileCommand},
    {ID_RESTORE_FROM_FILE, &commands::RestoreFromFileCommand},
    {ID_DELETE_TEAM, &OnDeleteTeam},
    {ID_MODIFY_TEAM, &OnModifyTeam},
    {ID_RELOAD_TEAM, &OnReloadTeam},
    {ID_ADD_TO_TEAM_FIRST + 0, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 1, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 2, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 3, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 4, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 5, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 6, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 7, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 8, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 9, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 10, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 11, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 12, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 13, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 14, &OnAddToTeam},
    {ID_ADD_TO_TEAM_FIRST + 15, &OnAddToTeam},
    {ID_REMOVE_FROM_TEAM, &OnRemoveFromTeam},
    {ID_ADD_VLAN, &commands::AddVlanCommand},
    {ID_MODIFY_VLAN, &commands::ModifyVlanCommand},
    {ID_CUSTOM_SETTINGS, &commands::CustomSettingsCommand},
    {ID_REFRESH, &OnRefresh},
};

}  // namespace

CommandHandler FindCommandHandler(int commandId) {
    for (const CommandEntry& entry : kCommands)
        if (entry.id == commandId) return entry.handler;
    return nullptr;
}

bool DispatchCommand(CommandContext& context) {
    CommandHandler handler = FindCommandHandler(context.commandId);
    if (handler == nullptr) return false;
    handler(context);
    return true;
}
