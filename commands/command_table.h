// The context-menu commands of the Teams and Adapters tree: one table from command id to handler
// (what a handler is handed: commands/command_context.h).
//
// To add a command, write its handler in its own file of commands/ (declared in a header there)
// and put it in kCommands in command_table.cpp in place of its null entry. An entry without a
// handler does nothing.
#pragma once

#include "commands/command_context.h"

// The handler of a command id, or null (no such command, or not built yet).
CommandHandler FindCommandHandler(int commandId);
// Runs the command's handler; false when there is none.
bool DispatchCommand(const CommandContext& context);
