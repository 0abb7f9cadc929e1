// What a context-menu command of the Teams and Adapters tree needs from around it: the windows that
// own its messages and dialogs, the page's progress indicator and the tree's refresh. Narrower than
// the tree's CommandContext, so a command also runs on a bare window in tests.
#pragma once

#include <functional>
#include <string>

#include "toolkit/interaction.h"
#include "dialogs/progress_indicator.h"

class wxWindow;
struct CommandContext;

namespace commands {

struct CommandEnv {
    wxWindow* tree = nullptr;  // owns the message boxes
    wxWindow* page = nullptr;  // parent of the dialogs and file dialogs
    ProgressIndicator* progress = nullptr;  // none: nothing shown
    // Rebuilds the lists and the tree; called while the command holds the busy flag.
    std::function<void()> refresh;

    ProgressIndicator& Progress() const { return progress ? *progress : NoProgress(); }
    void Refresh() const {
        if (refresh) refresh();
    }
};

// The environment of a command the tree dispatches.
CommandEnv EnvOf(CommandContext& context);

// A message box owned by the tree, captioned with the application's name unless `caption` is given.
toolkit::MessageAnswer Tell(const CommandEnv& env, const std::u16string& text, toolkit::MessageIcon icon,
                            toolkit::MessageButtons buttons = toolkit::MessageButtons::Ok,
                            const std::u16string& caption = {});

}  // namespace commands
