/*
 * Answers the file-version calls from the numbers the current machine reports for a file. A caller
 * asks for the size, has the block copied into its own buffer, and then queries that buffer for
 * the fixed part. Both file calls go through Lookup, and the copy is laid out by Build; the query
 * needs no machine, only the block's bytes. Each call first asks InjectedError whether it is to
 * fail, and reports failures through the last error.
 */
#include "platform/version.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/machine.h"

namespace win {

namespace {

// The block as we lay it out: a small header naming it, then the fixed information.
struct VersionBlock {
    // Three WORDs (6 bytes), the key (32) and the padding (2) put the fixed part at offset 40, a
    // multiple of four; its 52 bytes bring the block to 92.
    WORD length;
    WORD valueLength;
    WORD type;
    char16_t key[16];  // "VS_VERSION_INFO" and its terminator
    WORD padding;
    VS_FIXEDFILEINFO fixed;
};
static_assert(offsetof(VersionBlock, fixed) == 40);
static_assert(sizeof(VersionBlock) == 92);

constexpr char16_t kKey[] = u"VS_VERSION_INFO";

// Returns an error code, zero meaning that `numbers` was filled in. With no machine installed,
// every named file counts as not found.
DWORD Lookup(const char16_t* fileName, FileVersionNumbers& numbers) {
    if (fileName == nullptr || *fileName == 0) return ERROR_INVALID_PARAMETER;
    MachineBackend* machine = CurrentMachine();
    if (machine == nullptr) return ERROR_FILE_NOT_FOUND;
    return machine->FileVersion(fileName, numbers);
}

void Build(const FileVersionNumbers& n, VersionBlock& block) {
    // Clearing first gives the fields not set below, such as the file flags and dates, a value of
    // zero and leaves no stray bytes in the caller's copy.
    std::memset(&block, 0, sizeof block);
    block.length = sizeof(VersionBlock);
    block.valueLength = sizeof(VS_FIXEDFILEINFO);
    std::memcpy(block.key, kKey, sizeof kKey);
    block.fixed.dwSignature = VS_FFI_SIGNATURE;
    block.fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    block.fixed.dwFileVersionMS = n.fileMS;
    block.fixed.dwFileVersionLS = n.fileLS;
    block.fixed.dwProductVersionMS = n.productMS;
    block.fixed.dwProductVersionLS = n.productLS;
    block.fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    block.fixed.dwFileOS = VOS_NT_WINDOWS32;
    block.fixed.dwFileType = n.fileType;
    block.fixed.dwFileSubtype = n.fileSubtype;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(const char16_t* fileName, DWORD* handle) {
    if (handle) *handle = 0;
    if (DWORD fault = InjectedError("GetFileVersionInfoSizeW")) {
        SetLastError(fault);
        return 0;
    }
    FileVersionNumbers numbers;
    if (DWORD error = Lookup(fileName, numbers)) {
        SetLastError(error);
        return 0;
    }
    SetLastError(NO_ERROR);
    return sizeof(VersionBlock);
}

BOOL GetFileVersionInfoW(const char16_t* fileName, DWORD, DWORD length, void* data) {
    if (DWORD fault = InjectedError("GetFileVersionInfoW")) {
        SetLastError(fault);
        return FALSE;
    }
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FileVersionNumbers numbers;
    if (DWORD error = Lookup(fileName, numbers)) {
        SetLastError(error);
        return FALSE;
    }
    // Tested after the lookup, so a file that can't be found is reported as such even when the
    // buffer is too small.
    if (length < sizeof(VersionBlock)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    VersionBlock block;
    Build(numbers, block);
    std::memcpy(data, &block, sizeof block);
    return TRUE;
}

BOOL VerQueryValueW(const void* block, const char16_t* subBlock, void** buffer, UINT* length) {
    if (buffer) *buffer = nullptr;
    if (length) *length = 0;
    if (DWORD fault = InjectedError("VerQueryValueW")) {
        SetLastError(fault);
        return FALSE;
    }
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* bytes = static_cast<const unsigned char*>(block);
    VersionBlock header;
    // Only the 40 bytes before the fixed part are read, so header.fixed stays unset and must not
    // be used. Copying also spares the caller's block any alignment demand here.
    std::memcpy(&header, bytes, offsetof(VersionBlock, fixed));
    if (std::memcmp(header.key, kKey, sizeof kKey) != 0) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // The match is exact. The pointer handed out leads into the caller's own block, so it is good
    // only as long as that block is and must not be freed separately.
    if (std::u16string_view(subBlock) != u"\\") {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    *buffer = const_cast<unsigned char*>(bytes + offsetof(VersionBlock, fixed));
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}

}  // namespace win
