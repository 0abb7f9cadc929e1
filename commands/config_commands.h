// Save To File (32825), Restore From File (32828) and Custom Settings (32871): the whole teaming
// configuration and the two machine-wide settings.
#pragma once

#include "commands/command_env.h"
#include "toolkit/interaction.h"

namespace commands {

void OnSaveToFile(const CommandEnv& env);
void OnRestoreFromFile(const CommandEnv& env);
void OnCustomSettings(const CommandEnv& env);

// The handlers of the tree's command table.
void SaveToFileCommand(CommandContext& context);
void RestoreFromFileCommand(CommandContext& context);
void CustomSettingsCommand(CommandContext& context);

// The save and open dialogs of both commands.
toolkit::FileRequest ConfigFileRequest(const CommandEnv& env, bool save);

inline constexpr char16_t kCustomSettingsCaption[] = u"Custom settings";

}  // namespace commands
