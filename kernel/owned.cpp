/*
 * Keeps the machine's record of kernel links, members' earlier settings and static MACs as JSON in
 * the state folder, once as the owned record and once as the intent of a change. Files are reached
 * through one folder descriptor opened by the constructor, and a record is replaced by renaming a
 * finished staging file over it. Loading and saving do not take the lock themselves: a caller that
 * needs the steps to belong together holds LockKernel's result around them.
 */
#include "kernel/owned.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "kernel/files.h"

namespace kernel {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxRecordBytes = 4 * 1024 * 1024;

// The runtime_error is no json::exception, so it passes through OwnedFromJson's handler with its
// own text.
Mac MacFrom(const std::string& text) {
    std::optional<Mac> mac = ParseMac(text);
    if (!mac) throw std::runtime_error("\"" + text + "\" is not a MAC address");
    return *mac;
}

// Owns the locked descriptor: the lock lasts exactly as long as this object.
class FlockHold final : public OwnedStore::Lock {
public:
    explicit FlockHold(int fd) : fd_(fd) {}
    ~FlockHold() override {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }

private:
    int fd_;
};

}  // namespace

// A failed open does not throw here; the -1 is kept and Dir() reports it at the first use.
// O_NOFOLLOW guards only the last component of the path.
OwnedStore::OwnedStore(std::string dir) : dir_(std::move(dir)) {
    int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    dirFd_ = std::shared_ptr<const int>(new int(fd), [](const int* held) {
        if (*held >= 0) ::close(*held);
        delete held;
    });
}

int OwnedStore::Dir() const {
    if (*dirFd_ < 0) throw std::runtime_error("cannot open the folder " + dir_ + " (it must not be a symbolic link)");
    return *dirFd_;
}

bool OwnedRecord::Owns(const std::string& name) const {
    return std::find(links.begin(), links.end(), name) != links.end();
}

// The order of arguments matters: `a` is the older record. If it has a member with mtu 1500 and
// `b` has the same one with 9000, the result keeps 1500.
OwnedRecord OwnedRecord::Union(const OwnedRecord& a, const OwnedRecord& b) {
    OwnedRecord u = a;
    for (auto& l : b.links)
        if (!u.Owns(l)) u.links.push_back(l);
    // The older record's priors win: they are what the adapter was before the machine took it. A
    // feature only the newer one names was first changed by it, so its prior is the newer one's.
    for (auto& [name, prior] : b.members) {
        auto [it, added] = u.members.try_emplace(name, prior);
        if (!added)
            for (auto& [feature, on] : prior.features) it->second.features.try_emplace(feature, on);
    }
    for (auto& [name, mac] : b.staticMacs) u.staticMacs.try_emplace(name, mac);
    return u;
}

std::string OwnedToJson(const OwnedRecord& record) {
    json doc = {{"links", record.links}, {"members", json::object()}, {"staticMacs", json::object()}};
    for (auto& [name, prior] : record.members)
        doc["members"][name] = {{"mtu", prior.mtu}, {"up", prior.up}, {"features", prior.features}};
    for (auto& [name, mac] : record.staticMacs) doc["staticMacs"][name] = MacText(mac);
    return doc.dump(2) + "\n";
}

// "links" and "members" are required, and at() throws when one is missing; "features" and
// "staticMacs" may be absent and then stay empty.
OwnedRecord OwnedFromJson(const std::string& text) {
    OwnedRecord record;
    try {
        json doc = json::parse(text);
        record.links = doc.at("links").get<std::vector<std::string>>();
        for (auto& [name, prior] : doc.at("members").items())
            record.members[name] = {prior.at("mtu").get<std::uint32_t>(), prior.at("up").get<bool>(),
                                    prior.value("features", FeatureValues{})};
        if (doc.contains("staticMacs"))
            for (auto& [name, mac] : doc["staticMacs"].items())
                record.staticMacs[name] = MacFrom(mac.get<std::string>());
    } catch (const json::exception& e) {
        throw std::runtime_error(std::string("not a record of the kernel's links: ") + e.what());
    }
    return record;
}

// Blocks until the lock is free. A flock belongs to the open file, so a second call by a thread
// that still holds the first result would wait forever.
std::unique_ptr<OwnedStore::Lock> OwnedStore::LockKernel() const {
    std::string path = dir_ + "/kernel.lock";
    // Not a link, never waited on as a FIFO, and only a regular file of ours with one name.
    int fd = ::openat(Dir(), "kernel.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    // Checks the descriptor, not the path, so the answer is about the very file that gets locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
        ::close(fd);
        throw std::runtime_error(path + " is not a regular file of this user with one link, so it is not used");
    }
    // Only the open needed O_NONBLOCK; flock waits or not by its own LOCK_NB flag.
    if (int status = ::fcntl(fd, F_GETFL); status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        int e = errno;
        ::close(fd);
        throw std::runtime_error("cannot lock " + path + ": " + std::strerror(e));
    }
    return std::make_unique<FlockHold>(fd);
}

// Only a missing file gives nullopt; every other failure throws, so an unreadable record is not
// mistaken for none.
std::optional<std::string> OwnedStore::Read(const std::string& name) const {
    std::string path = dir_ + "/" + name;
    FileText file = ReadBoundedFileAt(Dir(), name, kMaxRecordBytes);
    switch (file.status) {
        case FileText::Status::kRead:
            return std::move(file.text);
        case FileText::Status::kMissing:
            return std::nullopt;
        case FileText::Status::kUnreadable:
            throw std::runtime_error("cannot read " + path + ": " + std::strerror(file.error));
        case FileText::Status::kNotRegular:
        case FileText::Status::kTooLarge:
            break;
    }
    throw std::runtime_error(path + " is not a regular file of at most 4 MB");
}

void OwnedStore::Write(const std::string& name, const std::string& text) const {
    int dir = Dir();
    std::string staging;
    int fd = -1;
    // O_EXCL never reuses an existing file, so a leftover staging name moves on to the next
    // number: "-0", then "-1". Another error ends the loop at once, with errno still telling the
    // cause.
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        staging = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::openat(dir, staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw std::runtime_error("cannot write in " + dir_ + ": " + std::strerror(errno));
    // The data is synced before the rename, so the final name is not given to content still
    // unwritten. A short write counts as failure.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::renameat(dir, staging.c_str(), dir, name.c_str()) != 0) {
        // Saved first, since unlinkat may overwrite errno.
        int e = errno;
        ::unlinkat(dir, staging.c_str(), 0);
        throw std::runtime_error("cannot write " + dir_ + "/" + name + ": " + std::strerror(e));
    }
}

// No file means nothing is owned yet, hence an empty record; LoadIntent keeps that case apart as
// nullopt.
OwnedRecord OwnedStore::Load() const {
    auto text = Read("kernel-owned.json");
    return text ? OwnedFromJson(*text) : OwnedRecord{};
}

void OwnedStore::Save(const OwnedRecord& record) const {
    Write("kernel-owned.json", OwnedToJson(record));
}

std::optional<OwnedRecord> OwnedStore::LoadIntent() const {
    auto text = Read("kernel-intent.json");
    if (!text) return std::nullopt;
    return OwnedFromJson(*text);
}

void OwnedStore::SaveIntent(const OwnedRecord& intent) const {
    Write("kernel-intent.json", OwnedToJson(intent));
}

void OwnedStore::ClearIntent() const {
    std::string path = dir_ + "/kernel-intent.json";
    // An intent already gone counts as cleared, so the call can be repeated.
    if (::unlinkat(Dir(), "kernel-intent.json", 0) != 0 && errno != ENOENT)
        throw std::runtime_error("cannot remove " + path + ": " + std::strerror(errno));
}

}  // namespace kernel
