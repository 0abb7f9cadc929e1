// The context-menu commands of the Teams and Adapters tree: one table from command id to handler.
//
// The tree runs the command the user chose from the menu of a node. Before it calls the handler it
// finds that node again (a refresh may have run while the menu was open) by its kind and id; when
// the node is gone the command is not run. The handler gets a CommandContext:
//
//   page         the Team Management page (ShowSelectedNodeData, the Team Data tree, ...)
//   tree         the Teams and Adapters tree (RefreshTree after a change, MenuTeamId, ...)
//   node         the node the menu was opened on, as it is in the tree now; its records point
//                into the global lists and are valid until the next refresh
//   statusBar    the page's progress indicator (SetText, Begin, Pause, Resume, End)
//   interaction  the seam for every message box, file dialog and modal run
//   commandId    the system id chosen (32795 ... 32871)
//   menuTeamId   for "Add to Team" (32805 + slot): the chosen team's id; otherwise null
//
// A handler takes the busy flag itself (BusyScope, page/busy.h): when it finds the page busy it
// says "Teaming is busy on other operations." as the commands do. A refresh asked for while it
// runs is run once when the flag is released.
//
// To add a command, write its handler in its own file of commands/ (declared in a header there)
// and put it in kCommands in command_table.cpp in place of its null entry. An entry without a
// handler does nothing.
#pragma once

#include "platform/guid.h"

class CPropertyPage4;
class CTreeCtrl_TeamsAndAdapters;
class ProgressStatusBar;
struct NodeEntry;
namespace toolkit {
class Interaction;
}

struct CommandContext {
    CPropertyPage4& page;
    CTreeCtrl_TeamsAndAdapters& tree;
    const NodeEntry& node;
    ProgressStatusBar* statusBar;
    toolkit::Interaction& interaction;
    int commandId;
    const win::GUID* menuTeamId;
};

using CommandHandler = void (*)(CommandContext& context);

// The handler of a command id, or null (no such command, or not built yet).
CommandHandler FindCommandHandler(int commandId);
// Runs the command's handler; false when there is none.
bool DispatchCommand(CommandContext& context);
