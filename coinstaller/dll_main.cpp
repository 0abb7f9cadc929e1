// Module load and unload: the application object starts with the module and stops with it.
#include "page/zv_config_app.h"
#include "resources/strings.h"
#include "toolkit/strings.h"

namespace {

struct ModuleLifetime {
    ModuleLifetime() {
        toolkit::RegisterStringTable(res::StringTable());
        g_TheApp.InitInstance();
    }
    ~ModuleLifetime() { g_TheApp.ExitInstance(); }
};

// After g_TheApp (which has an earlier init priority).
ModuleLifetime g_moduleLifetime;

}  // namespace
