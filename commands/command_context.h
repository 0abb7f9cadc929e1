// What a context-menu command of the Teams and Adapters tree is handed.
//
// The tree runs the command the user chose from the menu of a node. Before the page calls the
// handler the tree finds that node again (a refresh may have run while the menu was open) by its
// kind and id; when the node is gone the command is not run. The handler gets a CommandContext:
//
//   page         the page's services: its busy flag, progress indicator, the tree's refresh, the
//                owners of messages and dialogs, and what the dialogs are handed
//   node         the node the menu was opened on, as it is in the tree now; its records point
//                into the global lists and are valid until the next refresh
//   commandId    the system id chosen (32795 ... 32871)
//   menuTeamId   for "Add to Team" (32805 + slot): the chosen team's id; otherwise null
//
// Every handler runs in the frame of a Command (commands/command.h): it takes the busy flag for the
// whole run (or says "Teaming is busy on other operations." and does nothing else). A refresh
// asked for while it runs is run once when the flag is released.
#pragma once

#include "dialogs/tab_data.h"
#include "platform/guid.h"
#include "toolkit/busy.h"
#include "toolkit/progress_indicator.h"
#include "views/teams_tree.h"

class wxWindow;

namespace commands {

class PageServices {
public:
    virtual ~PageServices() = default;
    virtual toolkit::BusyFlag& Busy() = 0;
    virtual ProgressIndicator& Progress() = 0;
    // Rebuilds the lists and the tree (and with it the Team Data view); called while the command
    // holds the busy flag.
    virtual void Refresh() = 0;
    // The window that owns the command's message boxes (the tree).
    virtual wxWindow* MessageOwner() = 0;
    // The parent of its dialogs and file dialogs (the page).
    virtual wxWindow* DialogParent() = 0;
    // What the dialogs are handed of the page's shared state.
    virtual dlg::TabData DialogData() = 0;
};

}  // namespace commands

struct CommandContext {
    commands::PageServices& page;
    NodeEntry node;
    int commandId = 0;
    const win::GUID* menuTeamId = nullptr;
};

using CommandHandler = void (*)(const CommandContext& context);
