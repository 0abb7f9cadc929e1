// Named modules: LoadLibraryW / GetProcAddress / FreeLibrary over modules the machine provides.
#pragma once

#include <map>
#include <string>

#include "platform/types.h"

namespace win {

using FARPROC = void (*)();

HMODULE LoadLibraryW(const char16_t* name);
FARPROC GetProcAddress(HMODULE module, const char* procName);
BOOL FreeLibrary(HMODULE module);

// A module is a set of named entry points. Names compare case-insensitively, as module names do.
void RegisterModule(const std::u16string& name, std::map<std::string, FARPROC> exports);
void UnregisterModule(const std::u16string& name);
// Modules loaded and not yet freed, over all names (for leak checks).
int LoadedModuleCount();

}  // namespace win
