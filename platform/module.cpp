/*
 * Keeps a process-wide table of named modules, each a map of entry points with a load count.
 * RegisterModule fills it, LoadLibraryW hands out a pointer to the entry as the handle,
 * GetProcAddress looks names up through that handle and FreeLibrary lowers the count. One mutex
 * guards the table and its entries.
 */
#include "platform/module.h"

#include <memory>
#include <mutex>

#include "platform/machine.h"
#include "platform/text.h"

namespace win {

namespace {

struct LoadedModule {
    std::u16string name;
    std::map<std::string, FARPROC> exports;
    int loads = 0;
};

std::mutex g_mutex;
// Keyed by the upper-cased name; entries are never freed so that handles stay comparable.
std::map<std::u16string, std::unique_ptr<LoadedModule>>& Modules() {
    static std::map<std::u16string, std::unique_ptr<LoadedModule>> modules;
    return modules;
}

std::u16string Key(std::u16string_view name) {
    std::u16string key(name);
    for (auto& c : key) c = ToUpper(c);
    return key;
}

}  // namespace

void RegisterModule(const std::u16string& name, std::map<std::string, FARPROC> exports) {
    std::lock_guard lock(g_mutex);
    auto& slot = Modules()[Key(name)];
    // Registering a name again reuses its entry, so handles already given out stay valid, see the
    // new exports and keep their load count.
    if (!slot) slot = std::make_unique<LoadedModule>();
    slot->name = name;
    slot->exports = std::move(exports);
}

void UnregisterModule(const std::u16string& name) {
    std::lock_guard lock(g_mutex);
    auto it = Modules().find(Key(name));
    // A module still loaded keeps its handle valid but loses its entry points, as an unloaded
    // library would leave callers with nothing to find.
    if (it != Modules().end()) it->second->exports.clear();
    if (it != Modules().end() && it->second->loads == 0) Modules().erase(it);
}

HMODULE LoadLibraryW(const char16_t* name) {
    if (DWORD fault = InjectedError("LoadLibraryW")) {
        SetLastError(fault);
        return nullptr;
    }
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(g_mutex);
    auto it = Modules().find(Key(name));
    // A module unregistered while loaded stays in the table without exports and counts as not
    // found.
    if (it == Modules().end() || it->second->exports.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Each load of a name returns the same handle and needs its own FreeLibrary.
    ++it->second->loads;
    return reinterpret_cast<HMODULE>(it->second.get());
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
    if (DWORD fault = InjectedError("GetProcAddress")) {
        SetLastError(fault);
        return nullptr;
    }
    if (module == nullptr || procName == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard lock(g_mutex);
    auto* m = reinterpret_cast<LoadedModule*>(module);
    // Unlike module names, entry point names must match in case.
    auto it = m->exports.find(procName);
    if (it == m->exports.end()) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return it->second;
}

BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard lock(g_mutex);
    auto* m = reinterpret_cast<LoadedModule*>(module);
    // The entry stays in the table at zero, so the name can be loaded again.
    if (m->loads > 0) --m->loads;
    return 1;
}

int LoadedModuleCount() {
    std::lock_guard lock(g_mutex);
    int n = 0;
    // Adds up loads, not modules: one module loaded twice counts as 2.
    for (auto& [key, m] : Modules()) n += m->loads;
    return n;
}

}  // namespace win
