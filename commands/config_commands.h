// Save To File (32825), Restore From File (32828) and Custom Settings (32871): the whole teaming
// configuration and the two machine-wide settings. None of them looks at the node.
#pragma once

#include "commands/command_context.h"
#include "toolkit/interaction.h"

namespace commands {

void OnSaveToFile(const CommandContext& context);
void OnRestoreFromFile(const CommandContext& context);
void OnCustomSettings(const CommandContext& context);

// The save and open dialogs of both commands.
toolkit::FileRequest ConfigFileRequest(wxWindow* owner, bool save);

inline constexpr char16_t kCustomSettingsCaption[] = u"Custom settings";

}  // namespace commands
