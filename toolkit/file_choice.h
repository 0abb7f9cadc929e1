// What the platform's common file dialog does after the user picked a name, and GTK's does not:
// the default extension, and the question before an existing file is replaced. Both interactions
// run it, so tests see the same questions as users.
#pragma once

#include <optional>
#include <string>

#include "toolkit/interaction.h"

namespace toolkit {

// The extension of a "*.zvs", ".zvs" or "zvs" default, without star or dot.
std::u16string DefaultExtensionOf(std::u16string_view defaultExtension);

// The chosen path with the default extension added where the name has none (for an open, only
// when that names a file and the bare name does not). For a save with `overwritePrompt`, a path
// where something exists is asked about through `asker`; nothing when the user says No, and the
// dialog is then shown again.
std::optional<std::u16string> FinishChosenPath(const FileRequest& request, std::u16string path, Interaction& asker);

// The question asked before replacing `path`.
std::u16string OverwriteQuestionText(std::u16string_view path);

}  // namespace toolkit
