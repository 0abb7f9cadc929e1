/*
 * Reads the fixed version block of a file and uses it to decide whether the installed adapter
 * driver is recent enough. Failures are written to the debug output and returned as false, so an
 * unreadable driver counts as too old.
 */
#include <cstring>

#include "platform/sysinfo.h"
#include "platform/text.h"
#include "platform/version.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

bool tvvt_get_file_version(const char16_t* path, win::VS_FIXEDFILEINFO* info) {
    win::DWORD handle = 0;
    win::DWORD size = win::GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) {
        tvvt_debug_print(u"GetFileVersionInfoSize dwLen: %d Err=%d\n", 0, win::GetLastError());
        return false;
    }
    std::uint32_t error = 0;
    void* data = tvvt_alloc(size, &error);
    if (data == nullptr) {
        tvvt_debug_print(u"GetFileVersionInfo lpdata allocation failed");
        return false;
    }
    bool ok = false;
    // Will point into the data block, so its contents are copied out before that block is freed.
    void* fixed = nullptr;
    win::UINT fixedSize = 0;
    if (!win::GetFileVersionInfoW(path, handle, size, data)) {
        tvvt_debug_print(u"GetVersionInfo Error: %d \n", win::GetLastError());
    } else if (!win::VerQueryValueW(data, u"\\", &fixed, &fixedSize)) {
        tvvt_debug_print(u"VerQueryValue failed: %d \n", win::GetLastError());
    } else {
        // The smaller size wins, so neither block is overrun. A shorter source leaves the tail of
        // info as the caller set it.
        std::memcpy(info, fixed, fixedSize < sizeof *info ? fixedSize : sizeof *info);
        ok = true;
    }
    tvvt_free(data);
    return ok;
}

bool tvvt_driver_version_ok() {
    char16_t system[260];
    if (win::GetSystemDirectoryW(system, 260) == 0) {
        tvvt_debug_print(u":Failed getting windows directory err=%d\n", win::GetLastError());
        return false;
    }
    char16_t path[260];
    win::FormatWideInto(path, 260, u"%s\\drivers\\%s", system, u"tvge.sys");
    win::VS_FIXEDFILEINFO info{};
    if (!tvvt_get_file_version(path, &info)) {
        tvvt_debug_print(u":Failed getting file(%s) version err=%d\n", path, win::GetLastError());
        return false;
    }
    // Each 32-bit half packs two 16-bit numbers: 0x00010000 in both halves reads as 1.0.1.0.
    unsigned major = info.dwFileVersionMS >> 16, minor = info.dwFileVersionMS & 0xFFFF;
    unsigned build = info.dwFileVersionLS >> 16, revision = info.dwFileVersionLS & 0xFFFF;
    tvvt_debug_print(u"%s version = %d.%d.%d.%d\n", path, major, minor, build, revision);
    return major > 1 || (major == 1 && minor > 0) || (major == 1 && minor == 0 && build >= 1);
}

}  // namespace tvvt
