// System information: the operating-system version and the system directory.
#pragma once

#include "platform/types.h"

namespace win {

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// Fails with ERROR_INSUFFICIENT_BUFFER unless dwOSVersionInfoSize is the size of the structure
// (the extended form is not offered: nothing asks for it).
BOOL GetVersionExW(OSVERSIONINFOW* info);

}  // namespace win
