#include "commands/command_env.h"

#include "page/zv_config_app.h"

namespace commands {

toolkit::MessageAnswer Tell(const CommandEnv& env, const std::u16string& text, toolkit::MessageIcon icon,
                            toolkit::MessageButtons buttons, const std::u16string& caption) {
    return toolkit::GetInteraction().ShowMessage(
        {env.tree, text, caption.empty() ? g_TheApp.AppName() : caption, icon, buttons});
}

BusyHold::BusyHold() : acquired_(g_TheApp.dwIsBusy == 0) {
    if (acquired_) g_TheApp.dwIsBusy = 1;
}

BusyHold::~BusyHold() {
    if (acquired_) g_TheApp.dwIsBusy = 0;
}

}  // namespace commands
