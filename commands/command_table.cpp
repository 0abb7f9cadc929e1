#include "commands/command_table.h"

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
    {ID_CREATE_TEAM, nullptr},
    {ID_SAVE_TO_FILE, nullptr},
    {ID_RESTORE_FROM_FILE, nullptr},
    {ID_DELETE_TEAM, nullptr},
    {ID_MODIFY_TEAM, nullptr},
    {ID_RELOAD_TEAM, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 0, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 1, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 2, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 3, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 4, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 5, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 6, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 7, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 8, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 9, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 10, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 11, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 12, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 13, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 14, nullptr},
    {ID_ADD_TO_TEAM_FIRST + 15, nullptr},
    {ID_REMOVE_FROM_TEAM, nullptr},
    {ID_ADD_VLAN, nullptr},
    {ID_MODIFY_VLAN, nullptr},
    {ID_CUSTOM_SETTINGS, nullptr},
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
