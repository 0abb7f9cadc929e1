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

// The extended form: the plain one followed by the service pack and product fields.
struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr BYTE VER_NT_WORKSTATION = 1;

// Fails with ERROR_INSUFFICIENT_BUFFER unless dwOSVersionInfoSize is the size of the plain or the
// extended structure; the extended fields are filled only when the extended size is given.
BOOL GetVersionExW(OSVERSIONINFOW* info);

// The Windows system directory ("C:\Windows\system32" on the simulated machine), without a trailing
// backslash. Returns its length; when `size` is too small, the size needed (terminator included);
// 0 on failure (last error set).
DWORD GetSystemDirectoryW(char16_t* buffer, UINT size);

}  // namespace win
