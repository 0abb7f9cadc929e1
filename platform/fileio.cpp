/*
 * Carries out the Windows file calls on a POSIX file system. Most calls map the path to a host
 * path, work on the host file and turn errno into the last error. Open files and devices are heap
 * records whose addresses serve as handles; the set of live records validates handles and settles
 * sharing conflicts within this process. A second list holds a locked descriptor for each
 * temporary file until that file is deleted, moved or opened delete-on-close. One mutex guards
 * both lists, and the helpers that touch them expect the caller to hold it.
 */
#include "platform/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "platform/machine.h"
#include "platform/text.h"

namespace win {

namespace {

// Identity of what a handle refers to: device and inode numbers for a host file, the GUID for a
// device object. Different paths or hard links to one file therefore compare equal, which
// comparing path texts would miss.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    GUID device{};
    bool isDevice = false;
    friend bool operator==(const FileId& a, const FileId& b) {
        return a.isDevice == b.isDevice && (a.isDevice ? a.device == b.device : a.dev == b.dev && a.ino == b.ino);
    }
};

struct Handle {
    FileId id;
    // Owned by the record and closed by CloseHandle; stays -1 for a device object.
    int fd = -1;
    // ReadFile, WriteFile and FlushFileBuffers test this and not the descriptor, which may allow
    // more: CREATE_ALWAYS without write access still opens the host file for writing in order to
    // truncate it.
    DWORD access = 0;
    DWORD share = 0;
    std::string hostPath;
};

// Not recursive: code that holds it must not call another function here that takes it. The
// machine's OwnsHostPath is also called while it is held, so that must not come back into these
// calls either.
std::mutex g_mutex;
std::set<Handle*>& Handles() {
    static std::set<Handle*> handles;
    return handles;
}
// Files made by GetTempFileNameW that are still there: each carries an advisory lock (flock) from
// its creation until this process deletes or moves it, or dies, so that another process can tell
// a temporary file of a live process from one a killed process left.
struct TempFile {
    FileId id;
    // The descriptor that created the file, kept open for its lock alone; closing it gives up the
    // lock.
    int lockFd = -1;
    bool fresh = true;  // nobody has opened it yet
};
std::vector<TempFile>& TempFiles() {
    static std::vector<TempFile> files;
    return files;
}

HANDLE FailHandle(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// ENOENT is read as a missing file. Callers that must tell a missing folder apart use MissingError
// or choose the code themselves.
DWORD ErrnoToError(int e) {
    switch (e) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// A missing file in a missing folder is a path error, as the platform reports it.
DWORD MissingError(const std::string& hostPath) {
    std::size_t slash = hostPath.find_last_of('/');
    // The folder part: "a/b.txt" gives "a", "/b.txt" gives "/", and "b.txt" gives ".".
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

// Read-only means that no write bit is set for anybody: 0444 is, 0644 is not. Whether this user
// may write is not asked.
bool IsReadOnly(const struct stat& st) {
    return (st.st_mode & 0222) == 0;
}

// The value is looked up as an address before anything is read through it, so null,
// INVALID_HANDLE_VALUE or a closed handle gives null. The result is good only while g_mutex is
// held.
Handle* Lookup(HANDLE h) {
    auto* handle = static_cast<Handle*>(h);
    return Handles().count(handle) ? handle : nullptr;
}

// Two opens of one file coexist only when each shares what the other asks for.
bool SharingConflict(const FileId& id, DWORD access, DWORD share) {
    for (Handle* other : Handles()) {
        if (!(other->id == id)) continue;
        // Tested both ways. If a file is open for writing with FILE_SHARE_READ, a new reader that
        // shares only reading still clashes, because it does not share the writing already going
        // on; it must pass FILE_SHARE_WRITE too.
        bool clash = ((access & GENERIC_READ) && !(other->share & FILE_SHARE_READ)) ||
                     ((access & GENERIC_WRITE) && !(other->share & FILE_SHARE_WRITE)) ||
                     ((other->access & GENERIC_READ) && !(share & FILE_SHARE_READ)) ||
                     ((other->access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE));
        if (clash) return true;
    }
    return false;
}

// Lets the first CREATE_NEW on a name from GetTempFileNameW succeed although the file already
// exists. Clearing `fresh` makes this true at most once for each file; the entry and its lock
// stay.
bool TakeReservation(const FileId& id) {
    for (TempFile& t : TempFiles()) {
        if (t.id == id && t.fresh) {
            t.fresh = false;
            return true;
        }
    }
    return false;
}

// An ordinary open uses up the reservation as well, so a later CREATE_NEW finds the file taken.
void DropReservation(const FileId& id) {
    TakeReservation(id);
}

// The file is no longer one of our temporary files: its lock goes.
void ForgetTempFile(const FileId& id) {
    auto& files = TempFiles();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it->id == id) {
            ::close(it->lockFd);
            // Erasing invalidates the iterator, so the search must end here. An id that is not
            // listed changes nothing.
            files.erase(it);
            return;
        }
    }
}

// Removes from `folder` the temporary files of `prefix` (ours: "<prefix>XXXXXXXX.TMP", regular,
// of this user) that no live process holds any more. Never blocks: a FIFO planted under such a
// name is opened without waiting and left alone.
void SweepStaleTempFiles(const std::string& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    int dirFd = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        // Twelve is eight digits plus the four characters of ".TMP": with prefix "abc",
        // "abc0012F3AB.TMP" has 15 characters and matches. Lower-case digits do not match, as the
        // names are made with %08X.
        if (name.size() != prefix.size() + 12 || !name.starts_with(prefix) || !name.ends_with(".TMP")) continue;
        std::string_view digits = name.substr(prefix.size(), 8);
        if (digits.find_first_not_of("0123456789ABCDEF") != std::string_view::npos) continue;
        // Opened relative to the folder's descriptor, so renaming the folder meanwhile does no
        // harm. O_NOFOLLOW makes a symbolic link fail here and be skipped.
        int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {
        }, now{};
        // The order matters. The lock can be had only if nobody holds it, and this process's own
        // temporary files refuse it too, since their locks sit on other descriptors. Once it is
        // held, the name is looked up again: if it now leads to another inode, the file was
        // replaced meanwhile and the new one must stay.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dirFd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The number is octal and follows the six characters of "Umask:"; strtoul skips the blank
        // between. "Umask: 0022" gives 022.
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    // Used when the status file cannot be read or has no such line.
    return 022;
}

// One of the machine's own files (its state): no program replaces, truncates or deletes it.
bool IsMachineHostPath(const std::string& host) {
    MachineBackend* machine = CurrentMachine();
    if (machine == nullptr) return false;
    // The folder alone is resolved, because the last component may not exist yet. "/srv/x/../a"
    // splits into "/srv/x/.." and "a" and, if "/srv/x" is a plain folder, becomes "/srv/a".
    std::size_t slash = host.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    std::string leaf = slash == std::string::npos ? host : host.substr(slash + 1);
    char* real = ::realpath(folder.c_str(), nullptr);
    // A folder that cannot be resolved counts as not the machine's; the caller's own file call
    // then reports what is wrong with it.
    if (real == nullptr) return false;
    std::string resolved = std::string(real) + (std::string_view(real) == "/" ? "" : "/") + leaf;
    std::free(real);
    return machine->OwnsHostPath(resolved);
}

FileId IdOf(const struct stat& st) {
    return FileId{st.st_dev, st.st_ino, {}, false};
}

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// "dir\..\file" components, resolved so that a drive path never leaves its drive.
std::string NormalizedComponents(std::u16string_view rest) {
    std::vector<std::u16string> parts;
    std::u16string part;
    auto flush = [&] {
        // A ".." with nothing left to remove is dropped, which keeps the path under its drive:
        // "\a\..\..\b" becomes "/b". Empty components and "." vanish, so doubled separators do no
        // harm.
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char16_t c : rest) {
        if (IsSeparator(c)) {
            flush();
        } else {
            part.push_back(c);
        }
    }
    // The last component has no separator after it and would be lost without this.
    flush();
    std::string out;
    for (auto& p : parts) {
        out += '/';
        out += Utf16ToUtf8(p);
    }
    return out;
}

// A leading slash marks a host path, taken as it stands. A drive letter or a single leading
// backslash leads below the machine's drive root, and anything else is relative to the current
// directory. With root "/m", "C:\Dir\a.txt" becomes "/m/c/Dir/a.txt"; the case of names is kept.
std::optional<std::string> MapPath(std::u16string_view path, DWORD& error) {
    // Set in advance for the returns below that name no error of their own: an empty path and a
    // missing drive root. On success the value means nothing.
    error = ERROR_PATH_NOT_FOUND;
    if (path.empty()) return std::nullopt;
    if (path.substr(0, 4) == u"\\\\?\\") path.remove_prefix(4);
    if (path[0] == u'/') return Utf16ToUtf8(path);
    char16_t drive = 0;
    std::u16string_view rest;
    if (path.size() >= 2 && path[1] == u':' &&
        ((path[0] >= u'a' && path[0] <= u'z') || (path[0] >= u'A' && path[0] <= u'Z'))) {
        // Setting bit 0x20 turns an ASCII capital into its small letter. There is no current
        // folder per drive, so "c:file" means the same as "c:\file".
        drive = static_cast<char16_t>(path[0] | 0x20);
        rest = path.substr(2);
    } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // Must come before the test for one backslash, or "\\server\share" would be mapped onto
        // drive c.
        error = ERROR_BAD_NETPATH;
        return std::nullopt;
    } else if (path[0] == u'\\') {
        drive = u'c';
        rest = path;
    }
    if (drive == 0) {
        std::u16string relative(path);
        // Only the separators change here; ".." is left for the host to resolve.
        for (auto& c : relative)
            if (c == u'\\') c = u'/';
        return Utf16ToUtf8(relative);
    }
    MachineBackend* machine = CurrentMachine();
    std::string root = machine ? machine->DriveRoot() : std::string{};
    if (root.empty()) return std::nullopt;
    return root + "/" + static_cast<char>(drive) + NormalizedComponents(rest);
}

// A file opened delete-on-close loses its name at once: no later open reaches it (as the platform
// refuses opens of a file about to be deleted), and the host frees it when its last descriptor
// closes, also when the process is killed.
void DeleteNameNow(const std::string& host, const FileId& id) {
    struct stat st {};
    // The name goes only if it still leads to the very file that was opened. lstat does not follow
    // links, so a symbolic link, or another file put there since, stays.
    if (::lstat(host.c_str(), &st) == 0 && IdOf(st) == id) ::unlink(host.c_str());
    ForgetTempFile(id);
}

constexpr std::u16string_view kDevicePrefix = u"\\\\.\\";

HANDLE OpenDevice(std::u16string_view name, DWORD access, DWORD share) {
    // What follows the prefix must parse as a GUID; any other device name is reported as not
    // found.
    auto id = GuidFromString(name.substr(kDevicePrefix.size()));
    if (!id) return FailHandle(ERROR_FILE_NOT_FOUND);
    MachineBackend* machine = CurrentMachine();
    DWORD error = machine ? machine->OpenDevice(*id) : ERROR_FILE_NOT_FOUND;
    if (error) return FailHandle(error);
    FileId fileId{0, 0, *id, true};
    std::lock_guard lock(g_mutex);
    if (SharingConflict(fileId, access, share)) return FailHandle(ERROR_SHARING_VIOLATION);
    // There is no descriptor behind a device, so the file calls must test isDevice before they use
    // fd.
    auto* handle = new Handle{fileId, -1, access, share, {}};
    Handles().insert(handle);
    SetLastError(NO_ERROR);
    return handle;
}

int OpenFlags(DWORD access) {
    // Access with neither bit still opens for reading, since the host needs some mode; ReadFile
    // refuses such a handle all the same. O_CLOEXEC keeps the descriptor out of programs this
    // process starts.
    bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    return (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY) | O_CLOEXEC;
}

bool CopyContents(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        // write may take less than it is given, so the rest of the block is offered again until
        // all of it is out. On failure errno is left for the caller.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return false;
            done += w;
        }
    }
}

}  // namespace

// Writes `error` only when the path cannot be mapped; the pointer may be null.
std::optional<std::string> HostPath(std::u16string_view path, DWORD* error) {
    DWORD e = 0;
    auto mapped = MapPath(path, e);
    if (!mapped && error) *error = e;
    return mapped;
}

// Arguments and injected faults are dealt with first, then device names branch off, and only then
// is the path mapped. The last error matters on success too: ERROR_ALREADY_EXISTS tells a caller
// of CREATE_ALWAYS or OPEN_ALWAYS that the file was there before, and NO_ERROR stands for
// everything else.
HANDLE CreateFileW(const char16_t* fileName, DWORD access, DWORD share, SECURITY_ATTRIBUTES*, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
    if (fileName == nullptr) return FailHandle(ERROR_INVALID_PARAMETER);
    std::u16string_view name(fileName);
    if (DWORD fault = InjectedError("CreateFileW")) return FailHandle(fault);
    // A second fault key with the name in it, such as "CreateFileW(C:\a.txt)", so that a fault can
    // be aimed at one file.
    if (DWORD fault = InjectedError("CreateFileW(" + Utf16ToUtf8(name) + ")")) return FailHandle(fault);
    // The range test relies on the dispositions being consecutive numbers from CREATE_NEW to
    // TRUNCATE_EXISTING.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return FailHandle(ERROR_INVALID_PARAMETER);
    if (templateFile != nullptr && templateFile != INVALID_HANDLE_VALUE) return FailHandle(ERROR_NOT_SUPPORTED);
    if (name.substr(0, kDevicePrefix.size()) == kDevicePrefix) return OpenDevice(name, access, share);

    DWORD error = 0;
    auto host = MapPath(name, error);
    if (!host) return FailHandle(error);
    const bool wantsWrite = access & GENERIC_WRITE;
    const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    if (disposition == TRUNCATE_EXISTING && !wantsWrite) return FailHandle(ERROR_INVALID_PARAMETER);

    // Held from the sharing check until the new handle is listed; otherwise two threads could both
    // pass the check for one file.
    std::lock_guard lock(g_mutex);
    // Each round looks at the file and then acts on what it saw. If another process changes the
    // file in between, the round is void and the decision starts again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat st {};
        // stat follows links, so the identity and the sharing rules are those of the link's
        // target.
        if (::stat(host->c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return FailHandle(ERROR_ACCESS_DENIED);
            // Only regular files are files here: a device node, FIFO or socket is never opened (a FIFO
            // would block the open).
            if (!S_ISREG(st.st_mode)) return FailHandle(ERROR_ACCESS_DENIED);
            FileId id = IdOf(st);
            bool reserved = false;
            if (disposition == CREATE_NEW) {
                // The size is tested first, so a reserved file that already has content is refused
                // without using up its reservation.
                reserved = st.st_size == 0 && TakeReservation(id);
                if (!reserved) return FailHandle(ERROR_FILE_EXISTS);
            }
            if ((wantsWrite || truncates) && IsReadOnly(st)) return FailHandle(ERROR_ACCESS_DENIED);
            if ((wantsWrite || truncates) && IsMachineHostPath(*host)) return FailHandle(ERROR_ACCESS_DENIED);
            // Must come before the open: with O_TRUNC the open itself would empty a file that
            // another handle is using.
            if (SharingConflict(id, access, share)) return FailHandle(ERROR_SHARING_VIOLATION);
            // Truncating needs a writable descriptor even when the caller asked to read only.
            int openFlags = truncates && !wantsWrite ? (O_RDWR | O_CLOEXEC) : OpenFlags(access);
            if (truncates) openFlags |= O_TRUNC;
            // Without waiting, in case the file was swapped for a FIFO since it was looked at.
            int fd = ::open(host->c_str(), openFlags | O_NONBLOCK);
            if (fd < 0) {
                if (errno == ENOENT) continue;  // removed meanwhile: decide again
                return FailHandle(ErrnoToError(errno));
            }
            // The checks above were made on a name, so the descriptor is compared with the inode
            // they saw before it is handed out.
            struct stat opened {};
            if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !(IdOf(opened) == id)) {
                ::close(fd);
                continue;  // replaced meanwhile: decide again
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            DropReservation(id);
            // A reserved temporary file opened as new gets the mode a new read-only file would have.
            if (reserved && (flags & FILE_ATTRIBUTE_READONLY) && ::fchmod(fd, 0444 & ~CurrentUmask()) != 0) {
                int e = errno;
                ::close(fd);
                return FailHandle(ErrnoToError(e));
            }
            // The mask takes away the write bits and keeps the rest, so 0644 becomes 0444. The
            // descriptor already open keeps its own access.
            if (disposition == CREATE_ALWAYS && (flags & FILE_ATTRIBUTE_READONLY)) ::fchmod(fd, st.st_mode & 07555);
            auto* handle = new Handle{id, fd, access, share, *host};
            Handles().insert(handle);
            if (flags & FILE_FLAG_DELETE_ON_CLOSE) DeleteNameNow(*host, id);
            bool existed = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
            SetLastError(existed && !reserved ? ERROR_ALREADY_EXISTS : NO_ERROR);
            return handle;
        }
        // Still the errno of the stat above. Anything but a missing file ends the call.
        if (errno != ENOENT) return FailHandle(ErrnoToError(errno));
        if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) return FailHandle(MissingError(*host));
        if (IsMachineHostPath(*host)) return FailHandle(ERROR_ACCESS_DENIED);
        // A new file: readable by its creator through this handle even when it is made read-only.
        mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
        // O_EXCL makes looking and creating one step: a file that appeared since the stat gives
        // EEXIST and not a silent open. The mode applies to later opens, so a 0444 file can still
        // be written through this descriptor.
        int fd = ::open(host->c_str(), OpenFlags(access) | O_CREAT | O_EXCL, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;  // created meanwhile: decide again
            // When creating, ENOENT can only concern the folder, as the file itself need not
            // exist.
            return FailHandle(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno));
        }
        struct stat created {};
        ::fstat(fd, &created);
        // No sharing check is needed: a file made just now has no other handle here.
        auto* handle = new Handle{IdOf(created), fd, access, share, *host};
        Handles().insert(handle);
        if (flags & FILE_FLAG_DELETE_ON_CLOSE) DeleteNameNow(*host, handle->id);
        SetLastError(NO_ERROR);
        return handle;
    }
    // Reached after eight void rounds. A dangling symbolic link ends here too, because stat finds
    // no file while O_EXCL finds the name taken.
    return FailHandle(ERROR_SHARING_VIOLATION);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped) {
    if (bytesRead) *bytesRead = 0;
    if (DWORD fault = InjectedError("ReadFile")) return Fail(fault);
    // Held during the read itself, so CloseHandle on another thread cannot close the descriptor
    // under it.
    std::lock_guard lock(g_mutex);
    Handle* h = Lookup(file);
    if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (overlapped != nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (h->id.isDevice) return Fail(ERROR_INVALID_FUNCTION);
    if (!(h->access & GENERIC_READ)) return Fail(ERROR_ACCESS_DENIED);
    if (buffer == nullptr && bytesToRead != 0) return Fail(ERROR_INVALID_USER_BUFFER);
    DWORD total = 0;
    auto* out = static_cast<char*>(buffer);
    // Repeats until the buffer is full or the file ends, so a short count with TRUE means the end
    // of the file. Reading at the end gives TRUE and zero bytes.
    while (total < bytesToRead) {
        ssize_t n = ::read(h->fd, out + total, bytesToRead - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(ErrnoToError(errno));
        if (n == 0) break;
        total += static_cast<DWORD>(n);
    }
    if (bytesRead) *bytesRead = total;
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, OVERLAPPED* overlapped) {
    if (bytesWritten) *bytesWritten = 0;
    if (DWORD fault = InjectedError("WriteFile")) return Fail(fault);
    std::lock_guard lock(g_mutex);
    Handle* h = Lookup(file);
    if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (overlapped != nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (h->id.isDevice) return Fail(ERROR_INVALID_FUNCTION);
    if (!(h->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
    if (buffer == nullptr && bytesToWrite != 0) return Fail(ERROR_INVALID_USER_BUFFER);
    DWORD total = 0;
    auto* in = static_cast<const char*>(buffer);
    while (total < bytesToWrite) {
        ssize_t n = ::write(h->fd, in + total, bytesToWrite - total);
        if (n < 0 && errno == EINTR) continue;
        // The bytes already written are reported with the failure: if the disk fills up after 4096
        // of 10000 bytes, the count is 4096 and the error ERROR_DISK_FULL.
        if (n < 0) {
            if (bytesWritten) *bytesWritten = total;
            return Fail(ErrnoToError(errno));
        }
        total += static_cast<DWORD>(n);
    }
    if (bytesWritten) *bytesWritten = total;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod) {
    if (DWORD fault = InjectedError("SetFilePointer")) {
        SetLastError(fault);
        return INVALID_SET_FILE_POINTER;
    }
    std::lock_guard lock(g_mutex);
    Handle* h = Lookup(file);
    auto fail = [](DWORD e) {
        SetLastError(e);
        return INVALID_SET_FILE_POINTER;
    };
    if (h == nullptr) return fail(ERROR_INVALID_HANDLE);
    if (h->id.isDevice) return fail(ERROR_INVALID_FUNCTION);
    int whence = moveMethod == FILE_BEGIN     ? SEEK_SET
                 : moveMethod == FILE_CURRENT ? SEEK_CUR
                 : moveMethod == FILE_END     ? SEEK_END
                                              : -1;
    if (whence < 0) return fail(ERROR_INVALID_PARAMETER);
    // The low half is made unsigned first, or its sign would overwrite the high half. High 1 and
    // low 0 give 4294967296; high -1 and low -10 give -10. Without a high half, the 32-bit
    // distance keeps its own sign.
    std::int64_t move = distanceHigh ? (static_cast<std::int64_t>(*distanceHigh) << 32) | static_cast<DWORD>(distance)
                                     : static_cast<std::int64_t>(distance);
    // The base is fetched separately so that a target before the start gets its own error code: in
    // a 10-byte file, FILE_END with -20 comes to -10 and is refused.
    off_t base = whence == SEEK_SET ? 0 : ::lseek(h->fd, 0, whence);
    if (base < 0) return fail(ErrnoToError(errno));
    if (base + move < 0) return fail(ERROR_NEGATIVE_SEEK);
    off_t at = ::lseek(h->fd, static_cast<off_t>(base + move), SEEK_SET);
    if (at < 0) return fail(ErrnoToError(errno));
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(at) >> 32);
    // Position 0xFFFFFFFF has the same low half as the failure value, so a cleared last error is
    // what tells the caller that the call succeeded.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(at & 0xFFFFFFFF);
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    std::lock_guard lock(g_mutex);
    Handle* h = Lookup(file);
    struct stat st {};
    // The null test comes first and guards the two after it. A failing fstat is reported with the
    // same code as a device.
    if (h == nullptr || h->id.isDevice || ::fstat(h->fd, &st) != 0) {
        SetLastError(h == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_FUNCTION);
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<std::uint64_t>(st.st_size);
    // 5368709120 bytes, for example, come out as high 1 and low 1073741824. As with
    // SetFilePointer, the cleared last error tells a low half of 0xFFFFFFFF from a failure.
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size & 0xFFFFFFFF);
}

BOOL FlushFileBuffers(HANDLE file) {
    std::lock_guard lock(g_mutex);
    Handle* h = Lookup(file);
    if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (h->id.isDevice) return Fail(ERROR_INVALID_FUNCTION);
    if (!(h->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
    // Returns after the host has passed the file's data to storage, where WriteFile leaves it in
    // the host's cache.
    if (::fsync(h->fd) != 0) return Fail(ErrnoToError(errno));
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    std::lock_guard lock(g_mutex);
    Handle* h = Lookup(handle);
    if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
    // Taken out of the set before it is freed, so a second close is answered with
    // ERROR_INVALID_HANDLE. A temporary file stays locked after this, as its lock is on a
    // descriptor of its own.
    Handles().erase(h);
    if (h->fd >= 0) ::close(h->fd);
    delete h;
    return TRUE;
}

BOOL DeleteFileW(const char16_t* fileName) {
    if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (DWORD fault = InjectedError("DeleteFileW")) return Fail(fault);
    DWORD error = 0;
    auto host = MapPath(fileName, error);
    if (!host) return Fail(error);
    std::lock_guard lock(g_mutex);
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link is deleted and not its target.
    if (::lstat(host->c_str(), &st) != 0) return Fail(errno == ENOENT ? MissingError(*host) : ErrnoToError(errno));
    if (S_ISDIR(st.st_mode) || IsReadOnly(st) || IsMachineHostPath(*host)) return Fail(ERROR_ACCESS_DENIED);
    FileId id = IdOf(st);
    // Each handle this process has on the file must have allowed deletion. Those handles go on
    // working afterwards, since the host keeps an unlinked file until its last descriptor closes.
    for (Handle* other : Handles())
        if (other->id == id && !(other->share & FILE_SHARE_DELETE)) return Fail(ERROR_SHARING_VIOLATION);
    if (::unlink(host->c_str()) != 0) return Fail(ErrnoToError(errno));
    // Closes the lock's descriptor as well; left open, it would keep the deleted file's space in
    // use.
    ForgetTempFile(id);
    return TRUE;
}

DWORD GetFileAttributesW(const char16_t* fileName) {
    auto fail = [](DWORD e) {
        SetLastError(e);
        return INVALID_FILE_ATTRIBUTES;
    };
    if (fileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (DWORD fault = InjectedError("GetFileAttributesW")) return fail(fault);
    DWORD error = 0;
    auto host = MapPath(fileName, error);
    if (!host) return fail(error);
    struct stat st {};
    if (::stat(host->c_str(), &st) != 0) return fail(errno == ENOENT ? MissingError(*host) : ErrnoToError(errno));
    // One attribute is returned and never a combination, so a folder without write bits is still
    // just a directory.
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    if (!S_ISREG(st.st_mode)) return FILE_ATTRIBUTE_DEVICE;
    return IsReadOnly(st) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesW(const char16_t* fileName, DWORD attributes) {
    if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (DWORD fault = InjectedError("SetFileAttributesW")) return Fail(fault);
    DWORD error = 0;
    auto host = MapPath(fileName, error);
    if (!host) return Fail(error);
    struct stat st {};
    if (::stat(host->c_str(), &st) != 0) return Fail(errno == ENOENT ? MissingError(*host) : ErrnoToError(errno));
    mode_t mode = st.st_mode & 07777;
    // Setting read-only clears every write bit, but clearing it gives back only the owner's: 0664
    // becomes 0444 and then 0644. Other attributes are ignored.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
    if (::chmod(host->c_str(), mode) != 0) return Fail(ErrnoToError(errno));
    return TRUE;
}

BOOL CopyFileW(const char16_t* existingFileName, const char16_t* newFileName, BOOL failIfExists) {
    if (existingFileName == nullptr || newFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (DWORD fault = InjectedError("CopyFileW")) return Fail(fault);
    DWORD error = 0;
    auto from = MapPath(existingFileName, error);
    if (!from) return Fail(error);
    auto to = MapPath(newFileName, error);
    if (!to) return Fail(error);
    // The source is opened before the target is touched, so a missing source leaves an existing
    // target as it was.
    int in = ::open(from->c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(errno == ENOENT ? MissingError(*from) : ErrnoToError(errno));
    struct stat src {};
    ::fstat(in, &src);
    // Each return from here on goes through this, which closes the source. The error code is an
    // argument, so errno has been read before close can change it.
    auto done = [&](BOOL result, DWORD e) {
        ::close(in);
        if (!result) SetLastError(e);
        return result;
    };
    if (S_ISDIR(src.st_mode)) return done(FALSE, ERROR_ACCESS_DENIED);
    struct stat dst {};
    if (::stat(to->c_str(), &dst) == 0) {
        if (failIfExists) return done(FALSE, ERROR_FILE_EXISTS);
        if (S_ISDIR(dst.st_mode) || IsReadOnly(dst)) return done(FALSE, ERROR_ACCESS_DENIED);
        // Opening the target truncates it; if both names lead to one file, the source would be
        // empty before it was read.
        if (IdOf(dst) == IdOf(src)) return done(FALSE, ERROR_SHARING_VIOLATION);
    }
    // This mode counts only for a new file and is cut by the umask, so the source's permissions
    // are set again after the copy.
    int out = ::open(to->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, src.st_mode & 0777);
    if (out < 0) return done(FALSE, errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno));
    bool copied = CopyContents(in, out);
    // Saved now because the two calls below may overwrite it.
    int copyErrno = errno;
    ::fchmod(out, src.st_mode & 0777);
    ::close(out);
    return copied ? done(TRUE, 0) : done(FALSE, ErrnoToError(copyErrno));
}

BOOL MoveFileExW(const char16_t* existingFileName, const char16_t* newFileName, DWORD flags) {
    if (existingFileName == nullptr || newFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (DWORD fault = InjectedError("MoveFileExW")) return Fail(fault);
    DWORD error = 0;
    auto from = MapPath(existingFileName, error);
    if (!from) return Fail(error);
    auto to = MapPath(newFileName, error);
    if (!to) return Fail(error);
    struct stat src {};
    if (::lstat(from->c_str(), &src) != 0) return Fail(errno == ENOENT ? MissingError(*from) : ErrnoToError(errno));
    struct stat dst {};
    // Two names of one inode do not count as replacing, so moving a file onto itself needs no
    // MOVEFILE_REPLACE_EXISTING.
    if (::lstat(to->c_str(), &dst) == 0 && IdOf(dst) != IdOf(src)) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
        // A folder, device node, FIFO or socket is never replaced by a file.
        bool replaceable = S_ISREG(dst.st_mode) || S_ISLNK(dst.st_mode);
        if (!replaceable || IsReadOnly(dst)) return Fail(ERROR_ACCESS_DENIED);
    }
    if (IsMachineHostPath(*to) || IsMachineHostPath(*from)) return Fail(ERROR_ACCESS_DENIED);
    // rename swaps the name in one step, so other programs see either the old target or the new
    // file and never a gap.
    if (::rename(from->c_str(), to->c_str()) != 0) {
        if (errno != EXDEV) return Fail(ErrnoToError(errno));
        if (!(flags & MOVEFILE_COPY_ALLOWED)) return Fail(ERROR_NOT_SAME_DEVICE);
        // rename cannot cross file systems, so the file is copied and the source removed after
        // that succeeds. Replacing was settled above, hence FALSE; a failed copy has already set
        // the last error.
        if (!CopyFileW(existingFileName, newFileName, FALSE)) return FALSE;
        ::unlink(from->c_str());
    }
    {
        // Moved into place, a temporary file is an ordinary file of its new name.
        std::lock_guard lock(g_mutex);
        ForgetTempFile(IdOf(src));
    }
    // The move has already happened, so a failure to open or flush the file here is not reported.
    if (flags & MOVEFILE_WRITE_THROUGH) {
        int fd = ::open(to->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return TRUE;
}

DWORD GetTempPathW(DWORD size, char16_t* buffer) {
    if (DWORD fault = InjectedError("GetTempPathW")) {
        SetLastError(fault);
        return 0;
    }
    const char* env = std::getenv("TMPDIR");
    // A relative or unset TMPDIR is passed over in favour of /tmp.
    std::string dir = env && env[0] == '/' ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    std::u16string path = Utf8ToUtf16(dir);
    // The two results differ by the terminator: for "/tmp/" a buffer that is too small gets 6, the
    // size needed, and one that fits gets 5, the length written. A result larger than `size` means
    // that nothing was written.
    if (buffer == nullptr || size < path.size() + 1) return static_cast<DWORD>(path.size() + 1);
    path.copy(buffer, path.size());
    buffer[path.size()] = 0;
    return static_cast<DWORD>(path.size());
}

// The number argument is ignored: a random one is drawn every time, and the file is created. The
// caller's buffer must hold MAX_PATH characters.
UINT GetTempFileNameW(const char16_t* path, const char16_t* prefix, UINT, char16_t* tempFileName) {
    if (path == nullptr || tempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (DWORD fault = InjectedError("GetTempFileNameW")) {
        SetLastError(fault);
        return 0;
    }
    std::u16string_view folder(path);
    DWORD error = 0;
    auto hostFolder = MapPath(folder, error);
    struct stat st {};
    if (!hostFolder || ::stat(hostFolder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // A path that was mapped but is missing or no folder gives ERROR_DIRECTORY; otherwise the
        // mapping's own error stands.
        SetLastError(hostFolder ? ERROR_DIRECTORY : error);
        return 0;
    }
    std::u16string_view start = prefix ? std::u16string_view(prefix) : std::u16string_view();
    start = start.substr(0, 3);
    bool needsSeparator = folder.empty() || !IsSeparator(folder.back());
    // Follows the style of the folder given: "C:\tmp" is continued with a backslash, "/tmp" with a
    // slash.
    char16_t separator = folder.find(u'\\') != std::u16string_view::npos ? u'\\' : u'/';
    std::lock_guard lock(g_mutex);
    SweepStaleTempFiles(*hostFolder, Utf16ToUtf8(start));
    for (int attempt = 0; attempt < 64; ++attempt) {
        UINT number = 0;
        // Zero is this function's sign of failure, so it is never used as a number.
        while (number == 0) {
            if (::getrandom(&number, sizeof number, 0) != sizeof number) {
                SetLastError(ERROR_GEN_FAILURE);
                return 0;
            }
        }
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", number);
        std::u16string leaf = std::u16string(start) + Utf8ToUtf16(hex) + u".TMP";
        std::u16string full = std::u16string(folder) + (needsSeparator ? std::u16string(1, separator) : u"") + leaf;
        // MAX_PATH includes the terminator. Checked before the file is created, so a name that is
        // too long leaves nothing behind.
        if (full.size() + 1 > MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::string host = *hostFolder + (hostFolder->back() == '/' ? "" : "/") + Utf16ToUtf8(leaf);
        // O_EXCL makes the host refuse a name already in use, and another number is then drawn.
        int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            SetLastError(ErrnoToError(errno));
            return 0;
        }
        ::fchmod(fd, 0600);  // exactly owner-only, whatever the umask
        // Held from the start, so that a sweep by another process never takes it for litter.
        ::flock(fd, LOCK_EX);
        struct stat created {};
        ::fstat(fd, &created);
        // The descriptor stays open in the list on purpose; closing it would release the lock and
        // let another process sweep the file away.
        TempFiles().push_back(TempFile{IdOf(created), fd, true});
        full.copy(tempFileName, full.size());
        tempFileName[full.size()] = 0;
        return number;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

// Follows links in the last component by hand and lets realpath resolve only the folder, so the
// file itself need not exist. The result is a host path with slashes, not a drive path.
std::optional<std::u16string> FinalPath(std::u16string_view path, DWORD* error) {
    DWORD e = 0;
    auto host = MapPath(path, e);
    auto fail = [&](DWORD code) -> std::optional<std::u16string> {
        if (error) *error = code;
        return std::nullopt;
    };
    if (!host) return fail(e);
    std::string current = *host;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        // Ends a circle of links, such as a to b and back to a, which would otherwise never stop.
        if (hops == 40) return fail(ERROR_CANT_RESOLVE_FILENAME);
        std::vector<char> target(4096);
        ssize_t n = ::readlink(current.c_str(), target.data(), target.size() - 1);
        if (n < 0) return fail(ErrnoToError(errno));
        // readlink adds no terminator, so the length must come from its result.
        std::string next(target.data(), static_cast<std::size_t>(n));
        if (next.empty()) return fail(ERROR_PATH_NOT_FOUND);
        // A relative target counts from the folder of the link: "/d/link" pointing to "f" leads to
        // "/d/f".
        if (next[0] != '/') {
            std::size_t slash = current.find_last_of('/');
            next = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
        }
        current = next;
    }
    std::size_t slash = current.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : current.substr(0, slash);
    std::string leaf = slash == std::string::npos ? current : current.substr(slash + 1);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr) return fail(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno));
    std::string resolved = std::string(real) + (std::string_view(real) == "/" ? "" : "/") + leaf;
    std::free(real);
    return Utf8ToUtf16(resolved);
}

// A path that cannot be mapped is answered with false.
bool IsMachineFile(std::u16string_view path) {
    DWORD e = 0;
    auto host = MapPath(path, e);
    return host && IsMachineHostPath(*host);
}

// Counts files and devices together, but not the descriptors that hold the locks of temporary
// files.
int OpenHandleCount() {
    std::lock_guard lock(g_mutex);
    return static_cast<int>(Handles().size());
}

namespace detail {
// Takes the lock itself, so the caller must not hold it. The id is copied out and stays usable if
// the handle is closed afterwards; file handles and unknown handles both give false.
bool DeviceOfHandle(HANDLE handle, GUID* device) {
    std::lock_guard lock(g_mutex);
    Handle* h = Lookup(handle);
    if (h == nullptr || !h->id.isDevice) return false;
    if (device) *device = h->id.device;
    return true;
}
}  // namespace detail

}  // namespace win
