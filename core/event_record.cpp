/*
 * Turns the difference between two machine states into events, keeps them as one JSON object per
 * line in a current file with one older generation beside it, and lets a reader follow them.
 * StateEvents makes the events, AppendEvents numbers and writes them, and EventTail reads them
 * back through ParseMachineEvent. The number in each line ties the parts together: the writer
 * continues from the last one on disk, and the reader uses it to pass over what it has had and to
 * count gaps. Numbering reads before it writes, so appends must not overlap; AppendEventsLocking
 * takes the state lock for callers that do not hold it.
 */
#include "core/event_record.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/changelog.h"
#include "platform/debugout.h"
#include "platform/text.h"

namespace core {

namespace {

using nlohmann::ordered_json;

constexpr char kCurrent[] = "/events.jsonl";
constexpr char kOlder[] = "/events.1.jsonl";
constexpr char16_t kParametersKey[] = u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tolvex\\Parameters";
// Compared with a team's type to choose between the words "Vlan team" and "Team" in the messages.
constexpr std::uint32_t kTeamVlan = 4;

void Say(const std::string& line) {
    std::u16string text = win::Utf8ToUtf16("record of events: " + line + "\n");
    win::OutputDebugStringW(text.c_str());
}

// A file of the record: never through a symbolic link, never a FIFO or device.
int OpenRecordFile(const std::string& path, int flags) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for its other end, so that the check below
    // gets to refuse it. The mode counts only when the flags hold O_CREAT.
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno: AppendEvents prints errno as the reason.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The last complete line of a file, empty when there is none; `terminated` says whether the file
// ends in a newline (a writer killed mid-line leaves it without one).
std::string LastLine(int fd, bool& terminated) {
    // An empty file counts as terminated, so the first event is not preceded by a blank line.
    terminated = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size == 0) return {};
    const off_t size = st.st_size;
    // A team's change with many long VLAN names makes a long line: the window grows until the line
    // starts in it.
    for (off_t window = 8192;; window *= 8) {
        // For a file of 100000 bytes the windows are 8192, 65536 and then 524288, which is larger
        // than the file, so the third read starts at 0.
        off_t from = size > window ? size - window : 0;
        std::string tail(static_cast<std::size_t>(size - from), '\0');
        ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
        if (n <= 0) return {};
        tail.resize(static_cast<std::size_t>(n));
        terminated = tail.back() == '\n';
        std::size_t end = tail.rfind('\n');
        if (end == std::string::npos) {
            // No newline back to the start of the file: all it holds is one unfinished line, and
            // there is no complete one.
            if (from == 0) return {};
            continue;
        }
        // With the newline at 0, end - 1 would wrap round and the search would find that same
        // newline again.
        std::size_t start = end == 0 ? std::string::npos : tail.rfind('\n', end - 1);
        // The line's beginning may lie before the window, and a line cut at the front would not
        // parse.
        if (start == std::string::npos && from > 0) continue;
        // For "a\nbc\nd" the last newline is at 4 and the one before it at 1, so the line starts
        // at 2 and is "bc"; the "d" is the unfinished rest.
        start = start == std::string::npos ? 0 : start + 1;
        return tail.substr(start, end - start);
    }
}

// The number of the last event in an open file of the record: that of its last line, else (a line
// that is not one) the largest of all.
std::uint64_t LastSeqIn(int fd) {
    bool terminated = true;
    // Numbers rise through the file, so the last line normally has the largest and the scan of the
    // whole file is left for a last line that does not parse.
    if (std::optional<MachineEvent> e = ParseMachineEvent(LastLine(fd, terminated))) return e->seq;
    std::uint64_t largest = 0;
    std::string line;
    char buffer[65536];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) break;
        at += n;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                // The line is carried from one buffer to the next, so an event that straddles two
                // reads is still parsed whole. Bytes after the last newline are not parsed.
                line.push_back(buffer[i]);
                continue;
            }
            if (std::optional<MachineEvent> e = ParseMachineEvent(line)) largest = std::max(largest, e->seq);
            line.clear();
        }
    }
    return largest;
}

std::uint64_t LastSeqOf(const std::string& path) {
    int fd = OpenRecordFile(path, O_RDONLY);
    // 0 stands for "no event", since numbering starts at 1; a file that cannot be opened is
    // answered the same way as an empty one.
    if (fd < 0) return 0;
    std::uint64_t seq = LastSeqIn(fd);
    ::close(fd);
    return seq;
}

std::string Text(const std::u16string& s) {
    return win::Utf16ToUtf8(s);
}

std::string Quoted(const std::u16string& s) {
    return "\"" + Text(s) + "\"";
}

std::u16string AdapterName(const Profile& state, const win::GUID& id) {
    for (const AdapterProfile& a : state.adapters)
        if (a.id == id) return a.name;
    // An adapter that the state does not list is named by its GUID, so the message still says
    // which one it was.
    return win::Utf8ToUtf16(win::GuidToUtf8(id));
}

// What a team's change changed, for people: "VLAN \"Sales\" (10) added; members ...".
std::string WhatChanged(const Profile& before, const Profile& after, const TeamProfile& a, const TeamProfile& b) {
    // Collects one phrase per difference from a to b, in a fixed order. Both states are needed for
    // the names: an adapter that joined is looked up in the later one and an adapter that left in
    // the earlier one, since it may be gone from the later.
    std::vector<std::string> parts;
    if (a.name != b.name) parts.push_back("renamed from " + Quoted(a.name));
    if (a.type != b.type) parts.push_back("type " + TeamTypeName(a.type) + " -> " + TeamTypeName(b.type));
    // However many of these differ, the text gets the one word "settings".
    if (a.failbackType != b.failbackType || a.distributionType != b.distributionType || a.lacpMode != b.lacpMode ||
        a.failbackDelay != b.failbackDelay || a.preferredPrimary != b.preferredPrimary || a.staticMac != b.staticMac)
        parts.push_back("settings");
    for (const win::GUID& m : b.members)
        if (std::find(a.members.begin(), a.members.end(), m) == a.members.end())
            parts.push_back(Quoted(AdapterName(after, m)) + " joined");
    for (const win::GUID& m : a.members)
        if (std::find(b.members.begin(), b.members.end(), m) == b.members.end())
            parts.push_back(Quoted(AdapterName(before, m)) + " left");
    auto findVirtual = [](const TeamProfile& t, const win::GUID& id) -> const VirtualProfile* {
        for (const VirtualProfile& v : t.virtuals)
            if (v.id == id) return &v;
        return nullptr;
    };
    auto vlan = [](const VirtualProfile& v) {
        return "VLAN " + Quoted(v.name) + " (" + std::to_string(v.vlanId) + ")";
    };
    for (const VirtualProfile& v : b.virtuals) {
        // Matched by id, so a renamed VLAN is reported as changed and not as one removed and
        // another added.
        const VirtualProfile* old = findVirtual(a, v.id);
        if (!old)
            parts.push_back(vlan(v) + " added");
        else if (old->name != v.name || old->vlanId != v.vlanId || old->tagged != v.tagged ||
                 old->enabled != v.enabled || old->ipAddress != v.ipAddress || old->ipMask != v.ipMask)
            parts.push_back(vlan(v) + " changed");
    }
    for (const VirtualProfile& v : a.virtuals)
        if (!findVirtual(b, v.id)) parts.push_back(vlan(v) + " removed");
    if (a.properties != b.properties) parts.push_back("properties");
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
    // Empty when the teams differ in something not compared above; StateEvents then says just that
    // the team was changed.
    return text;
}

bool SameTeam(const TeamProfile& a, const TeamProfile& b) {
    // Compared as the JSON the state is written in, so a field that ProfileToJson writes counts as
    // a change without being listed here.
    return ProfileToJson(Profile{.teams = {a}})["teams"] == ProfileToJson(Profile{.teams = {b}})["teams"];
}

// The Parameters values that are the machine-wide settings, by the names `zvteam settings` uses.
std::map<std::string, std::string> Settings(const Profile& state) {
    // A value that the registry does not hold has no entry in the map, which StateEvents relies on
    // to tell "not set" from a number.
    std::map<std::string, std::string> values;
    for (const RegistryKeyProfile& key : state.registry) {
        if (key.path != kParametersKey) continue;
        for (const RegistryValueProfile& v : key.values) {
            std::uint32_t number = 0;
            // The first four bytes are taken in the host's byte order; shorter data leaves the
            // number at 0, which gives "0" and "off".
            if (v.data.size() >= 4) std::memcpy(&number, v.data.data(), 4);
            if (v.name == u"NetConfLockWait") values["lockRetries"] = std::to_string(number);
            if (v.name == u"8023adOverCNA") values["allow8023adOverCna"] = number != 0 ? "on" : "off";
        }
    }
    return values;
}

// An adapter's link as its driver answers it: none while it is absent or disabled.
std::optional<bool> LinkUp(const AdapterProfile& a) {
    // No answer rather than "down": disabling an adapter or taking it out is then not reported as
    // a lost link.
    if (!a.present || !a.enabled) return std::nullopt;
    return a.cable == Cable::Connected;
}

}  // namespace

std::string MachineEventJson(const MachineEvent& e) {
    // Empty text is written as null, and ParseMachineEvent reads null back as empty, so an event
    // survives the round trip.
    auto text = [](const std::string& s) { return s.empty() ? ordered_json(nullptr) : ordered_json(s); };
    ordered_json j = {{"seq", e.seq},
                      {"time", e.time},
                      {"event", e.event},
                      {"team", text(e.team)},
                      {"teamId", text(e.teamId)},
                      {"adapter", text(e.adapter)},
                      {"adapterId", text(e.adapterId)},
                      {"from", text(e.from)},
                      {"to", text(e.to)},
                      {"who", text(e.who)},
                      {"pid", e.pid},
                      {"user", text(e.user)},
                      {"change", text(e.change)},
                      {"setting", text(e.setting)},
                      {"message", text(e.message)}};
    // Without indentation, and with newlines inside strings escaped, an event takes exactly one
    // line, which the readers depend on. Bytes that are not UTF-8 are replaced; the default
    // handler would throw and lose the whole batch.
    return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::optional<MachineEvent> ParseMachineEvent(const std::string& line) {
    // With exceptions off, text that is not JSON gives a discarded value, which fails the
    // is_object test below.
    ordered_json j = ordered_json::parse(line, nullptr, false);
    // The number and the kind are what makes a line an event. A negative or fractional number is
    // refused, since seq is unsigned.
    if (!j.is_object() || !j.contains("seq") || !j["seq"].is_number_unsigned() || !j.contains("event") ||
        !j["event"].is_string())
        return std::nullopt;
    // A key that is missing or of another type reads as empty, so a line with fewer fields is
    // still an event.
    auto field = [&](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    MachineEvent e;
    e.seq = j["seq"].get<std::uint64_t>();
    e.time = field("time");
    e.event = field("event");
    e.team = field("team");
    e.teamId = field("teamId");
    e.adapter = field("adapter");
    e.adapterId = field("adapterId");
    e.from = field("from");
    e.to = field("to");
    e.who = field("who");
    if (j.contains("pid") && j["pid"].is_number_integer()) e.pid = j["pid"].get<long long>();
    e.user = field("user");
    e.change = field("change");
    e.setting = field("setting");
    e.message = field("message");
    return e;
}

// Compares by id, in the order links, teams made or changed, teams deleted, settings. The events
// come out without number, time and author, which AppendEvents fills in.
std::vector<MachineEvent> StateEvents(const Profile& before, const Profile& after, bool links) {
    std::vector<MachineEvent> events;
    if (links) {
        for (const AdapterProfile& a : after.adapters) {
            auto old = std::find_if(before.adapters.begin(), before.adapters.end(),
                                    [&](const AdapterProfile& b) { return b.id == a.id; });
            // An adapter that was not there before has no earlier link to compare with.
            if (old == before.adapters.end()) continue;
            std::optional<bool> was = LinkUp(*old), is = LinkUp(a);
            // An event needs an answer on both sides and a difference: Connected to Unplugged
            // gives "up" to "down", while unplugging a disabled adapter gives nothing.
            if (!was || !is || *was == *is) continue;
            MachineEvent e;
            e.event = "link";
            for (const TeamProfile& t : after.teams)
                if (std::find(t.members.begin(), t.members.end(), a.id) != t.members.end()) {
                    e.team = Text(t.name);
                    e.teamId = win::GuidToUtf8(t.id);
                }
            e.adapter = Text(a.name);
            e.adapterId = win::GuidToUtf8(a.id);
            e.from = *was ? "up" : "down";
            e.to = *is ? "up" : "down";
            e.message = e.adapter + (*is ? " has its link again" : " lost its link");
            events.push_back(std::move(e));
        }
    }
    auto teamEvent = [](const char* event, const TeamProfile& t, std::string sentence) {
        MachineEvent e;
        e.event = event;
        e.team = Text(t.name);
        e.teamId = win::GuidToUtf8(t.id);
        e.message = std::move(sentence);
        return e;
    };
    for (const TeamProfile& t : after.teams) {
        auto old =
            std::find_if(before.teams.begin(), before.teams.end(), [&](const TeamProfile& b) { return b.id == t.id; });
        std::string kind = t.type == kTeamVlan ? "Vlan team " : "Team ";
        // Teams are matched by id, so a rename is a change of the same team.
        if (old == before.teams.end()) {
            events.push_back(teamEvent("teamCreated", t, kind + Text(t.name) + " was created"));
        } else if (!SameTeam(*old, t)) {
            std::string what = WhatChanged(before, after, *old, t);
            events.push_back(
                teamEvent("teamChanged", t, kind + Text(t.name) + " was changed" + (what.empty() ? "" : ": " + what)));
        }
    }
    for (const TeamProfile& t : before.teams)
        if (std::none_of(after.teams.begin(), after.teams.end(), [&](const TeamProfile& a) { return a.id == t.id; }))
            events.push_back(teamEvent("teamDeleted", t,
                                       (t.type == kTeamVlan ? "Vlan team " : "Team ") + Text(t.name) + " was deleted"));
    std::map<std::string, std::string> was = Settings(before), is = Settings(after);
    for (const auto& [name, value] : is) {
        auto old = was.find(name);
        // Reported when the setting has a value on both sides and the two differ; a value set for
        // the first time has no "from" and gives no event.
        if (old == was.end() || old->second == value) continue;
        MachineEvent e;
        e.event = "settingsChanged";
        e.setting = name;
        e.from = old->second;
        e.to = value;
        e.message = "The setting " + name + " was changed from " + old->second + " to " + value;
        events.push_back(std::move(e));
    }
    return events;
}

void AppendEvents(const std::string& dir, std::vector<MachineEvent> events) {
    if (events.empty()) return;
    try {
        std::string path = dir + kCurrent;
        // Opened for reading too, because the last number is looked up through the same
        // descriptor. O_APPEND puts each write at the end of the file.
        int fd = OpenRecordFile(path, O_RDWR | O_APPEND | O_CREAT);
        if (fd < 0) {
            Say("cannot open " + path + ": " + std::strerror(errno));
            return;
        }
        bool terminated = true;
        // Called for its second result; the line itself is read again by LastSeqIn.
        LastLine(fd, terminated);
        std::uint64_t seq = LastSeqIn(fd);
        // The current file holds no event when it is new or when a writer stopped just after
        // setting the old one aside. Numbering then goes on from the older generation: if that
        // ends at 120, the next event is 121.
        if (seq == 0) seq = LastSeqOf(dir + kOlder);
        struct stat st {};
        ::fstat(fd, &st);
        // Checked before the write, so a file of exactly 2097152 bytes still takes this batch
        // whole and passes the limit by it.
        if (static_cast<std::size_t>(st.st_size) > kMaxEventRecordBytes) {
            // The older generation goes; readers holding it open still read it to its end.
            ::close(fd);
            if (::rename(path.c_str(), (dir + kOlder).c_str()) != 0) Say("cannot keep " + path + " aside");
            fd = OpenRecordFile(path, O_RDWR | O_APPEND | O_CREAT);
            if (fd < 0) {
                Say("cannot open " + path + ": " + std::strerror(errno));
                return;
            }
            terminated = true;
        }
        // A line a killed writer left unfinished is ended, so that ours stays whole.
        std::string text = terminated ? "" : "\n";
        std::string time = win::ChangeTimeNow(), who = program_invocation_short_name, user = win::EffectiveUserName(),
                    change = win::CurrentChange();
        for (MachineEvent& e : events) {
            e.seq = ++seq;
            e.time = time;
            // The author is one group: an event that already names one, as the links told by the
            // kernel do, keeps its own pid, user and change, even where these are empty.
            if (e.who.empty()) {
                e.who = who;
                e.pid = ::getpid();
                e.user = user;
                e.change = change;
            }
            text += MachineEventJson(e) + "\n";
        }
        // One write: a reader never finds a commit's events in part.
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            // A signal before the first byte is no failure. After a short write the loop goes on
            // with the bytes that are left.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                Say("cannot write " + path + ": " + std::strerror(errno));
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(fd);
    } catch (const std::exception& e) {
        Say(e.what());
    }
}

// Must not be called by a holder of the state lock: a flock belongs to the open file, so this
// second open would wait for the caller's own lock for ever.
void AppendEventsLocking(const std::string& dir, std::vector<MachineEvent> events) {
    if (events.empty()) return;
    int fd = OpenRecordFile(dir + "/state.lock", O_RDWR | O_CREAT);
    if (fd < 0) {
        Say("cannot open the state lock: " + std::string(std::strerror(errno)));
        return;
    }
    // A signal that interrupts the wait starts it again.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    AppendEvents(dir, std::move(events));
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

EventTail::EventTail(std::string dir) : dir_(std::move(dir)) {}

EventTail::~EventTail() {
    if (fd_ >= 0) ::close(fd_);
}

void EventTail::SkipToEnd() {
    // The newest number first, then the file from its start: what is appended in between is
    // numbered after it and read, and what came before is passed over by its number.
    last_ = std::max(LastSeqOf(dir_ + kCurrent), LastSeqOf(dir_ + kOlder));
    started_ = true;
    OpenCurrent();
}

// Starts the current file from its beginning and forgets the half line of the one before. last_
// stays, so Take passes over the events already returned.
bool EventTail::OpenCurrent() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = OpenRecordFile(dir_ + kCurrent, O_RDONLY);
    offset_ = 0;
    partial_.clear();
    ino_ = 0;
    if (fd_ < 0) return false;
    struct stat st {};
    ::fstat(fd_, &st);
    // Kept so that Read can notice when the path has come to name another file.
    ino_ = st.st_ino;
    return true;
}

void EventTail::Take(std::vector<MachineEvent>& out, MachineEvent event) {
    // Makes reading a file again harmless: what was returned, or skipped by SkipToEnd, has a
    // number up to last_.
    if (event.seq <= last_) return;
    // After 5, an event 9 adds three missed ones: 6, 7 and 8. While last_ is 0 nothing was read
    // yet, and a first number above 1 is not a gap.
    if (last_ != 0 && event.seq > last_ + 1) missed_ += event.seq - last_ - 1;
    last_ = event.seq;
    out.push_back(std::move(event));
}

// Returns the complete lines from offset on and leaves an unfinished last one in partial, to be
// joined with what the next call reads. Lines that are not events are passed over.
void EventTail::ReadFrom(int fd, off_t& offset, std::string& partial, std::vector<MachineEvent>& out) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        offset += n;
        partial.append(buffer, static_cast<std::size_t>(n));
        std::size_t at = 0;
        for (std::size_t end; (end = partial.find('\n', at)) != std::string::npos; at = end + 1)
            if (std::optional<MachineEvent> e = ParseMachineEvent(partial.substr(at, end - at)))
                Take(out, std::move(*e));
        partial.erase(0, at);
    }
}

std::vector<MachineEvent> EventTail::Read() {
    std::vector<MachineEvent> out;
    if (!started_) {
        // From the oldest kept: the older generation first.
        started_ = true;
        int older = OpenRecordFile(dir_ + kOlder, O_RDONLY);
        if (older >= 0) {
            off_t offset = 0;
            // Its own buffer, so that an unfinished end of the older file is not joined to the
            // first line of the current one.
            std::string partial;
            ReadFrom(older, offset, partial, out);
            ::close(older);
        }
        OpenCurrent();
    }
    // Before the first event there is no file; each later call tries to open it again.
    if (fd_ < 0 && !OpenCurrent()) return out;
    ReadFrom(fd_, offset_, partial_, out);
    // The file was set aside since: this one is read to its end, then the new one from its start.
    struct stat st {};
    std::string path = dir_ + kCurrent;
    if (::lstat(path.c_str(), &st) == 0 && st.st_ino != ino_) {
        // The writer may have appended here between the first read and the renaming, so those
        // events are fetched before this file is let go.
        ReadFrom(fd_, offset_, partial_, out);
        // If the file was replaced more than once since the last call, the generations in between
        // were not read; Take counts their events as missed from the jump in the numbers.
        if (OpenCurrent()) ReadFrom(fd_, offset_, partial_, out);
    }
    return out;
}

}  // namespace core
