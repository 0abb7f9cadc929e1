// The dump's "dialog": the dialog steps fill it in.
#include "host/dump.h"

namespace host {

nlohmann::json DumpDialog(ScriptRunner&) { return nullptr; }

}  // namespace host
