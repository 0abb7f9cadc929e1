#include "core/state_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/machine_error.h"
#include "platform/text.h"

namespace core {

namespace {

std::string Why(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Opens a file of the state directory through its descriptor: never through a symbolic link,
// never waiting on a FIFO or device, and only when it is a regular file of this user with one link
// (another user's file, or a link to a file elsewhere, would be written as ours). Throws
// MachineError naming the file.
int OpenOwnFile(int dirFd, const std::string& dir, const char* name, int flags) {
    std::string path = dir + "/" + name;
    int fd = ::openat(dirFd, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        if (errno == ELOOP) throw MachineError(path + " is a symbolic link, which the machine does not follow");
        throw MachineError(Why("cannot open", path));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw MachineError(path + " is not a regular file");
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        throw MachineError(path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")");
    }
    if (st.st_nlink > 1) {
        ::close(fd);
        throw MachineError(path + " has " + std::to_string(st.st_nlink) +
                           " links: another name for it could be a file elsewhere, so it is not used");
    }
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

// An open descriptor with an flock on it, given up on destruction (and by the kernel at exit).
class FileLock {
public:
    FileLock(int dirFd, const std::string& dir, const char* name, int operation) {
        std::string path = dir + "/" + name;
        fd_ = OpenOwnFile(dirFd, dir, name, O_RDWR | O_CREAT);
        while (::flock(fd_, operation) != 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd_);
            fd_ = -1;
            errno = e;
            if (e == EWOULDBLOCK) return;
            throw MachineError(Why("cannot lock", path));
        }
    }
    ~FileLock() {
        if (fd_ < 0) return;
        // Unlock first: a forked child holding a copy of the descriptor must not keep the lock.
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

// The holder's description lives in the lock file itself and is cleared before the lock is given
// up, so that a contender never reads a former holder's text while the lock is held.
class FileWriteLock final : public WriteLockHold {
public:
    explicit FileWriteLock(std::unique_ptr<FileLock> lock) : lock_(std::move(lock)) {}
    ~FileWriteLock() override {
        if (::ftruncate(lock_->Fd(), 0) != 0) {
            // Nothing to do: a stale description is only read while someone holds the lock.
        }
    }

private:
    std::unique_ptr<FileLock> lock_;
};

constexpr std::string_view kStagingPrefix = ".state-";

// Removes the staging files of writers that were killed before their rename: those no live
// process holds (each writer keeps an flock on its own), or with `all` every one (a reset). Writers
// run under the state lock, so none is mid-write here anyway. Never blocks: a FIFO under such a
// name is not waited on.
void RemoveStaleStagingFiles(int dirFd, bool all) {
    int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* folder = ::fdopendir(listFd);
    if (folder == nullptr) {
        ::close(listFd);
        return;
    }
    while (dirent* entry = ::readdir(folder)) {
        std::string_view name(entry->d_name);
        if (name.size() != kStagingPrefix.size() + 6 || !name.starts_with(kStagingPrefix)) continue;
        int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // A symbolic link or something else we cannot open: not a staging file of ours.
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (all || ::flock(fd, LOCK_EX | LOCK_NB) == 0))
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

// A new owner-only file with a fresh name `prefix` + six characters, made in the folder itself.
int MakeStagingFile(int dirFd, std::string_view prefix, std::string& name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name.assign(prefix);
        for (int i = 0; i < 6; ++i) name.push_back(kLetters[random() % (sizeof kLetters - 1)]);
        int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes `text` to `name` by way of a fresh owner-only file in the same folder, so that readers
// see the old file or the new one, never a part.
void WriteAtomically(int dirFd, const std::string& dir, const char* name, const std::string& text, bool reset) {
    RemoveStaleStagingFiles(dirFd, reset);
    std::string temp;
    int fd = MakeStagingFile(dirFd, kStagingPrefix, temp);
    if (fd < 0) throw MachineError(Why("cannot create a file in", dir));
    std::string tempPath = dir + "/" + temp;
    // Held until this writer is done or dies: the mark of a staging file in use.
    ::flock(fd, LOCK_EX);
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            ::unlinkat(dirFd, temp.c_str(), 0);
            errno = e;
            throw MachineError(Why("cannot write", tempPath));
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlinkat(dirFd, temp.c_str(), 0);
        throw MachineError(Why("cannot write", tempPath));
    }
    if (::renameat(dirFd, temp.c_str(), dirFd, name) != 0) {
        int e = errno;
        ::unlinkat(dirFd, temp.c_str(), 0);
        errno = e;
        throw MachineError(Why("cannot replace", dir + "/" + name));
    }
    ::fsync(dirFd);
}

void PruneExpiredHolds(Profile& state) {
    double now = WallClockSeconds();
    std::erase_if(state.lockHolds, [now](const LockHoldProfile& h) { return h.until <= now; });
}

// A folder others cannot change: owned by this user or root, and writable by nobody else unless
// sticky (then only an entry's owner may rename it, and each entry is checked in turn).
bool TrustedFolder(const struct stat& st) {
    return (st.st_uid == ::geteuid() || st.st_uid == 0) && ((st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// The folders the state directory is in, from its own real path up to /: none may be one that
// another user could rename the directory out of, or swap for one of theirs.
void CheckParents(int dirFd, const std::string& dir) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
    char buffer[4096];
    ssize_t n = ::readlink(link, buffer, sizeof buffer - 1);
    if (n <= 0 || buffer[0] != '/') return;  // no /proc: nothing more to look at
    std::string real(buffer, static_cast<std::size_t>(n));
    while (real.size() > 1) {
        std::string::size_type cut = real.find_last_of('/');
        real = cut == 0 ? "/" : real.substr(0, cut);
        struct stat st {};
        if (::lstat(real.c_str(), &st) != 0) throw MachineError(Why("cannot use the state directory", dir));
        if (!TrustedFolder(st))
            throw MachineError("the state directory " + dir + " is in " + real +
                               ", which another user can change (uid " + std::to_string(st.st_uid) + ", mode " +
                               ModeText(st.st_mode) + ")");
    }
}

}  // namespace

StateStore::StateStore(std::string dir) : dir_(std::move(dir)) {
    while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
    if (dir_.empty()) throw MachineError("the state directory has no name");
    constexpr int kOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    bool made = false;
    dirFd_ = ::open(dir_.c_str(), kOpen);
    if (dirFd_ < 0 && errno == ENOENT) {
        // Its folders as any program makes them; the directory itself owner-only from the start.
        std::string::size_type cut = dir_.find_last_of('/');
        std::error_code error;
        if (cut != std::string::npos && cut > 0) std::filesystem::create_directories(dir_.substr(0, cut), error);
        made = ::mkdir(dir_.c_str(), 0700) == 0;
        if (!made && errno != EEXIST) throw MachineError(Why("cannot create the state directory", dir_));
        dirFd_ = ::open(dir_.c_str(), kOpen);
    }
    if (dirFd_ < 0) {
        // With O_DIRECTORY a link to a folder fails as "not a directory".
        struct stat link {};
        if (errno == ENOTDIR && ::lstat(dir_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) errno = ELOOP;
        if (errno == ELOOP)
            throw MachineError("the state directory " + dir_ +
                               " is a symbolic link, which the machine does not follow");
        if (errno == ENOTDIR) throw MachineError(dir_ + " is not a directory");
        throw MachineError(Why("cannot use the state directory", dir_));
    }
    try {
        Check(made);
    } catch (...) {
        ::close(dirFd_);
        throw;
    }
}

void StateStore::Check(bool made) {
    struct stat st {};
    if (::fstat(dirFd_, &st) != 0) throw MachineError(Why("cannot use the state directory", dir_));
    // Refused at once: every change would fail, and the lock would be waited for in vain.
    if (st.st_uid != ::geteuid())
        throw MachineError("the state directory " + dir_ + " belongs to another user (uid " +
                           std::to_string(st.st_uid) + ")");
    if (made) ::fchmod(dirFd_, 0700);
    if (!made && (st.st_mode & 022) != 0)
        throw MachineError("the state directory " + dir_ + " can be written by other users (mode " +
                           ModeText(st.st_mode) + ")");
    CheckParents(dirFd_, dir_);
    if ((st.st_mode & S_IWUSR) == 0 || ::faccessat(dirFd_, ".", W_OK | X_OK, 0) != 0)
        throw MachineError("the state directory " + dir_ + " is read-only");
    // Its own files are regular files of this user or absent: anything else is refused now, not at
    // the first change (where the lock would be tried in vain).
    for (const char* name : {"state.json", "state.lock", "netcfg.lock", "intent.json", "intent.lock"}) {
        std::string path = dir_ + "/" + name;
        struct stat own {};
        if (::fstatat(dirFd_, name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(own.st_mode)) throw MachineError(path + " is a symbolic link, which the machine does not follow");
        if (!S_ISREG(own.st_mode)) throw MachineError(path + " is not a regular file");
        if (own.st_uid != ::geteuid())
            throw MachineError(path + " belongs to another user (uid " + std::to_string(own.st_uid) + ")");
        if (own.st_nlink > 1)
            throw MachineError(path + " has " + std::to_string(own.st_nlink) +
                               " links: another name for it could be a file elsewhere, so it is not used");
    }
    for (const char* folder : {"drive", "drive/c"}) {
        if (::mkdirat(dirFd_, folder, 0755) != 0 && errno != EEXIST)
            throw MachineError(Why("cannot create", dir_ + "/" + folder));
    }
}

StateStore::~StateStore() {
    if (dirFd_ >= 0) ::close(dirFd_);
}

bool StateStore::ReadStamp(Stamp& stamp) const {
    struct stat st {};
    if (::fstatat(dirFd_, "state.json", &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    stamp = Stamp{st.st_dev, st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                  st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec, st.st_size};
    return true;
}

Profile StateStore::ReadFile(Stamp& stamp) const {
    std::string path = StatePath();
    int fd = OpenOwnFile(dirFd_, dir_, "state.json", O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    if (static_cast<std::size_t>(st.st_size) > kMaxProfileBytes) {
        ::close(fd);
        throw MachineError(path + " is larger than 16 MB");
    }
    stamp = Stamp{st.st_dev, st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                  st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec, st.st_size};
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            throw MachineError(Why("cannot read", path));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxProfileBytes) {
            ::close(fd);
            throw MachineError(path + " is larger than 16 MB");
        }
    }
    ::close(fd);
    try {
        disk_ = ParseProfile(text);
        return disk_;
    } catch (const ProfileError& e) {
        throw ProfileError(path + ": " + e.what());
    }
}

void StateStore::WriteFile(const Profile& state, bool reset) {
    std::string text = ProfileToJson(state).dump(2) + "\n";
    // A state that would not read back is refused here: written, it would stop every process.
    try {
        ParseProfile(text);
    } catch (const ProfileError& e) {
        throw MachineError(StatePath() + ": the change would leave a state that cannot be read (" + e.what() + ")");
    }
    WriteAtomically(dirFd_, dir_, "state.json", text, reset);
    ReadStamp(stamp_);
    disk_ = state;
}

Profile StateStore::OpenOrCreate(const Profile& initial) {
    {
        // Reading takes a shared lock: readers do not wait for one another, only for a writer.
        FileLock shared(dirFd_, dir_, "state.lock", LOCK_SH);
        Stamp stamp;
        if (ReadStamp(stamp)) return ReadFile(stamp_);
    }
    FileLock lock(dirFd_, dir_, "state.lock", LOCK_EX);
    Stamp stamp;
    if (!ReadStamp(stamp)) {
        WriteFile(initial);
        return initial;
    }
    return ReadFile(stamp_);
}

void StateStore::Overwrite(const Profile& state) {
    FileLock lock(dirFd_, dir_, "state.lock", LOCK_EX);
    WriteFile(state, true);
}

bool StateStore::Refresh(Profile& state) {
    Stamp now;
    if (!ReadStamp(now) || now == stamp_) return false;
    try {
        Stamp read;
        Profile fresh = ReadFile(read);
        state = std::move(fresh);
        stamp_ = read;
        return true;
    } catch (const std::exception&) {
        // A damaged or vanished file: keep what we had, and try again at the next change.
        return false;
    }
}

void StateStore::Update(Profile& state, const std::function<void(Profile&)>& change, const Written& written) {
    FileLock lock(dirFd_, dir_, "state.lock", LOCK_EX);
    Stamp now;
    if (ReadStamp(now) && !(now == stamp_)) {
        try {
            state = ReadFile(stamp_);
        } catch (const ProfileError&) {
            // Someone wrote a bad file by hand: our state replaces it, and theirs is kept aside.
            std::string aside = "state.json.damaged-" + std::to_string(static_cast<long long>(WallClockSeconds()));
            ::renameat(dirFd_, "state.json", dirFd_, aside.c_str());
        }
    }
    Profile next = state;
    change(next);
    PruneExpiredHolds(next);
    Profile before = written ? disk_ : Profile{};
    WriteFile(next);
    if (written) written(before, next);
    state = std::move(next);
}

std::u16string StateStore::ReadHolder() const {
    std::string text;
    try {
        int fd = OpenOwnFile(dirFd_, dir_, "netcfg.lock", O_RDONLY);
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
    } catch (const MachineError&) {
        return u"";
    }
    try {
        auto j = nlohmann::json::parse(text);
        return win::Utf8ToUtf16(j.at("holder").get<std::string>());
    } catch (const std::exception&) {
        return u"";
    }
}

std::unique_ptr<WriteLockHold> StateStore::TryLockWrite(std::u16string_view client, std::u16string& holder) {
    auto lock = std::make_unique<FileLock>(dirFd_, dir_, "netcfg.lock", LOCK_EX | LOCK_NB);
    if (!lock->Held()) {
        // The holder writes its description just after it locks: give it a moment.
        for (int i = 0; i < 20 && (holder = ReadHolder()).empty(); ++i) ::usleep(1000);
        return nullptr;
    }
    std::string record = nlohmann::json{{"holder", win::Utf16ToUtf8(client)}, {"pid", ::getpid()}}.dump() + "\n";
    if (::ftruncate(lock->Fd(), 0) != 0 || ::pwrite(lock->Fd(), record.data(), record.size(), 0) < 0) {
        // The lock is ours all the same; contenders will see no description.
    }
    return std::make_unique<FileWriteLock>(std::move(lock));
}

IntentClaim::~IntentClaim() {
    if (fd_ < 0) return;
    if (!handedOver_) ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

int IntentClaim::HandOver() {
    handedOver_ = true;
    int flags = ::fcntl(fd_, F_GETFD);
    if (flags >= 0) ::fcntl(fd_, F_SETFD, flags & ~FD_CLOEXEC);
    return fd_;
}

std::unique_ptr<IntentClaim> StateStore::ClaimIntent() {
    int fd = OpenOwnFile(dirFd_, dir_, "intent.lock", O_RDWR | O_CREAT);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<IntentClaim>(fd);
}

bool StateStore::IsClaimFile(int fd) const {
    struct stat held {
    }, here{};
    return ::fstat(fd, &held) == 0 && ::fstatat(dirFd_, "intent.lock", &here, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == here.st_dev && held.st_ino == here.st_ino;
}

void StateStore::WriteIntent(const std::string& text) {
    WriteAtomically(dirFd_, dir_, "intent.json", text, false);
}

std::optional<std::string> StateStore::ReadIntent() const {
    struct stat st {};
    if (::fstatat(dirFd_, "intent.json", &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    int fd = OpenOwnFile(dirFd_, dir_, "intent.json", O_RDONLY);
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxProfileBytes) break;
    }
    ::close(fd);
    return text;
}

void StateStore::RemoveIntent() {
    if (::unlinkat(dirFd_, "intent.json", 0) != 0 && errno != ENOENT)
        throw MachineError(Why("cannot remove", dir_ + "/intent.json"));
    ::fsync(dirFd_);
}

bool StateStore::WriteLockHeld(std::u16string& holder) {
    FileLock probe(dirFd_, dir_, "netcfg.lock", LOCK_SH | LOCK_NB);
    if (probe.Held()) return false;
    holder = ReadHolder();
    return true;
}

}  // namespace core
