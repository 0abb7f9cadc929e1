// The state a script's dump writes (host/README.md): the page, both trees, the status bar, and
// the menus, messages and dialog the script met.
#pragma once

#include <nlohmann/json.hpp>

#include "host/script_runner.h"

namespace host {

nlohmann::json DumpState(ScriptRunner& runner);

// A tree's items below its (hidden) root, as the dump shows them.
nlohmann::json TreeItemsJson(wxTreeCtrl& tree, const wxTreeItemId& parent);

// The open dialog (the topmost of runner.openDialogs), or null (dump_dialog.cpp).
nlohmann::json DumpDialog(ScriptRunner& runner);

}  // namespace host
