/*
 * Builds a command's environment from the tree's context and shows its message boxes through the
 * toolkit's current interaction object.
 */
#include "commands/command_env.h"

#include "commands/command_table.h"
#include "page/progress_status_bar.h"
#include "page/property_page4.h"
#include "page/zv_config_app.h"
#include "views/teams_tree.h"

namespace commands {

CommandEnv EnvOf(CommandContext& context) {
    // The refresh lambda copies this pointer and not the context, so it stays usable after the
    // context is gone, as long as the tree lives.
    CTreeCtrl_TeamsAndAdapters* tree = &context.tree;
    return {tree, context.page.GetWindow(), context.statusBar, [tree] { tree->RefreshTree(); }};
}

toolkit::MessageAnswer Tell(const CommandEnv& env, const std::u16string& text, toolkit::MessageIcon icon,
                            toolkit::MessageButtons buttons, const std::u16string& caption) {
    return toolkit::GetInteraction().ShowMessage(
        {env.tree, text, caption.empty() ? g_TheApp.AppName() : caption, icon, buttons});
}

}  // namespace commands
