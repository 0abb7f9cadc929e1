// The size a user gave the property sheet, kept per user so that the sheet opens at it again:
// "WIDTH HEIGHT" of its client area in $XDG_STATE_HOME/mivora-team/sheet-size (XDG_STATE_HOME
// being ~/.local/state when unset).
#pragma once

#include <filesystem>
#include <optional>

#include <wx/gdicmn.h>

namespace host {

std::filesystem::path SheetSizeFile();
// The kept size; none when there is none or the file does not hold one.
std::optional<wxSize> LoadSheetSize();
// Written whole or not at all; false when it could not be.
bool SaveSheetSize(const wxSize& size);

}  // namespace host
