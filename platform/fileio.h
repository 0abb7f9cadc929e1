// Files: real files behind Windows-style calls, with the access, sharing, disposition and read-only
// semantics of the platform, and temporary files. Device objects (\\.\{GUID}) open through the same
// CreateFileW.
//
// Paths: an absolute POSIX path is used as it is; a drive path ("C:\dir\file", or "\dir\file" for
// the current drive C:) lives below the current machine's drive root (DriveRoot()/c/dir/file);
// any other path is relative to the working directory, with backslashes read as separators.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/guid.h"
#include "platform/types.h"

namespace win {

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;

inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;

inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

inline constexpr std::size_t MAX_PATH = 260;

inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_BAD_NETPATH = 53;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

// INVALID_HANDLE_VALUE on failure (last error set). CREATE_ALWAYS and OPEN_ALWAYS on an existing
// file succeed with ERROR_ALREADY_EXISTS as the last error. A file whose attributes say read-only
// cannot be opened for writing or truncated, whoever asks. Only regular files open: a device node,
// FIFO or socket of the host is ERROR_ACCESS_DENIED, decided without opening it. The machine's own
// files (IsMachineFile) are not opened for writing. FILE_FLAG_DELETE_ON_CLOSE takes the file's name
// away at once (no later open finds it); the file goes with its last handle, or with the process.
HANDLE CreateFileW(const char16_t* fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Synchronous only: `overlapped` must be null.
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, OVERLAPPED* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL FlushFileBuffers(HANDLE file);
BOOL CloseHandle(HANDLE handle);

BOOL DeleteFileW(const char16_t* fileName);
// FILE_ATTRIBUTE_DEVICE for a host device node, FIFO or socket (looked at, never opened).
DWORD GetFileAttributesW(const char16_t* fileName);
// Only the read-only attribute has an effect; FILE_ATTRIBUTE_NORMAL alone clears it.
BOOL SetFileAttributesW(const char16_t* fileName, DWORD attributes);
BOOL CopyFileW(const char16_t* existingFileName, const char16_t* newFileName, BOOL failIfExists);
// Never replaces a folder, device node, FIFO or socket, nor one of the machine's own files.
BOOL MoveFileExW(const char16_t* existingFileName, const char16_t* newFileName, DWORD flags);

// The user's temporary folder ($TMPDIR, else /tmp) with a trailing separator. Returns its length;
// when `size` is too small, the size needed (terminator included); 0 on failure.
DWORD GetTempPathW(DWORD size, char16_t* buffer);
// Creates a new empty file in `path` whose name begins with the first three characters of `prefix`,
// and writes its path (at most MAX_PATH units with the terminator) to `tempFileName`. The name is
// always fresh and unpredictable and the file is created exclusively, readable and writable by its
// owner only: a fixed `unique` number is not used for the name, since a name made from it could be
// planted by another user of a shared folder. Returns the random number in the name, 0 on failure.
// A later CreateFileW with CREATE_NEW on that still empty file opens it, as it would have on a
// platform that does not create the file when given a unique number (FILE_ATTRIBUTE_READONLY then
// gives it the mode of a new read-only file: 0444 less the umask).
// Each such file carries an advisory lock (flock) while this process lives and has not deleted or
// moved it; before making a new one, the files of the same prefix in `path` that no live process
// holds any more (left by a killed one) are removed.
UINT GetTempFileNameW(const char16_t* path, const char16_t* prefix, UINT unique, char16_t* tempFileName);

// Where a path lives on this host, following the rules at the top; nullopt (and the Windows error)
// when it cannot exist here.
std::optional<std::string> HostPath(std::u16string_view path, DWORD* error = nullptr);

// The host path a write to `path` reaches: symbolic links followed to the file they name, the
// folders resolved. nullopt (and the Windows error) when a folder is missing or links loop.
std::optional<std::u16string> FinalPath(std::u16string_view path, DWORD* error = nullptr);
// Whether `path` is one of the machine's own files (its state), which no program may replace.
bool IsMachineFile(std::u16string_view path);

// Observation: file and device handles open and not yet closed in this process.
int OpenHandleCount();

namespace detail {
// The device a handle was opened on; false for other handles.
bool DeviceOfHandle(HANDLE handle, GUID* device);
}  // namespace detail

}  // namespace win
