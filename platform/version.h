// File version information: the version block of a named file and its fixed part.
#pragma once

#include "platform/types.h"

namespace win {

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
inline constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003F;
inline constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004;
inline constexpr DWORD VFT_UNKNOWN = 0;
inline constexpr DWORD VFT_APP = 1;
inline constexpr DWORD VFT_DLL = 2;
inline constexpr DWORD VFT_DRV = 3;
inline constexpr DWORD VFT2_DRV_NETWORK = 6;

// A name without a folder is looked for in the system directory, as modules are found.
// The size of the file's version block; 0 with ERROR_FILE_NOT_FOUND or ERROR_RESOURCE_TYPE_NOT_FOUND.
DWORD GetFileVersionInfoSizeW(const char16_t* fileName, DWORD* handle);
// Copies the version block; a buffer smaller than the block fails with ERROR_INSUFFICIENT_BUFFER.
BOOL GetFileVersionInfoW(const char16_t* fileName, DWORD handle, DWORD length, void* data);
// "\" gives the VS_FIXEDFILEINFO inside the block; other sub-blocks are not present.
BOOL VerQueryValueW(const void* block, const char16_t* subBlock, void** buffer, UINT* length);

}  // namespace win
