/*
 * Records change entries to the system journal and, when a log file is set, as one JSON line each
 * to that file, then reads them back as the same entries. RecordChange fills the blanks of an
 * entry, sends it to the journal and appends it to the file. ReadChanges goes to the file alone if
 * one is set, otherwise to the journal. The file path and the current change id are shared by all
 * threads under one mutex, so both should be set before the changes they are meant to cover.
 */
#include "platform/changelog.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/safe_open.h"

namespace win {

namespace {

using nlohmann::ordered_json;

constexpr char kIdentifier[] = "mivora-team";

// Guards g_file and g_change. It is not recursive, so no function here may call ChangeLogFile or
// CurrentChange while holding it.
std::mutex g_mutex;
std::string g_file;    // set by SetChangeLogFile
std::string g_change;  // set by SetCurrentChange

std::string NowTextImpl() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char text[40];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // The milliseconds are cut, not rounded: 45678901 ns divides to 45 and is written as ".045Z".
    std::snprintf(text + n, sizeof text - n, ".%03ldZ", now.tv_nsec / 1000000);
    return text;
}

// Looks up the effective user, not the login user. Without a usable passwd entry the numeric id
// stands in, so the result is never empty on that path.
std::string UserNameImpl() {
    char buffer[1024];
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
    return std::to_string(geteuid());
}

void SendToJournal(const ChangeEntry& e) {
    std::vector<std::string> fields = {
        "MESSAGE=" + (e.message.empty() ? e.event : e.message),
        std::string("SYSLOG_IDENTIFIER=") + kIdentifier,
        // A refused change or a lost link is a warning; the rest is news.
        std::string("PRIORITY=") +
            ((e.result && *e.result != 50000 && *e.result != 50044) || e.to == "down" ? "4" : "6"),
        "ZV_EVENT=" + e.event,
        "ZV_WHO=" + e.who,
        "ZV_USER=" + e.user,
        "ZV_TIME=" + e.time,
    };
    // Empty values are left out altogether; JournalField gives an empty string for an absent
    // field, so the entry reads back alike.
    auto add = [&](const char* key, const std::string& value) {
        if (!value.empty()) fields.push_back(std::string(key) + "=" + value);
    };
    add("ZV_TEAM", e.team);
    add("ZV_TEAM_ID", e.teamId);
    add("ZV_ADAPTER", e.adapter);
    add("ZV_ADAPTER_ID", e.adapterId);
    add("ZV_CHANGE", e.change);
    add("ZV_FROM", e.from);
    add("ZV_TO", e.to);
    if (e.result) add("ZV_RESULT", std::to_string(*e.result));
    // The vectors point into the strings of fields, so they are built only after the last
    // push_back; a later one could move the strings and leave the pointers dangling.
    std::vector<iovec> vectors;
    for (std::string& f : fields) vectors.push_back({f.data(), f.size()});
    // Without a journal (a container, a test) the entry is lost there; the file may still have it.
    sd_journal_sendv(vectors.data(), static_cast<int>(vectors.size()));
}

void AppendToFile(const std::string& path, const std::string& line) {
    // Never blocks on a FIFO, never follows a link, and writes only into a regular file of ours.
    std::string why;
    int fd = OpenOwnRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, why);
    if (fd < 0) return;
    {
        // One write per entry under the file's lock: programs writing at once never interleave.
        flock(fd, LOCK_EX);
        // The newline goes into the same buffer as the entry, so both normally leave in a single
        // write.
        std::string text = line + "\n";
        const char* p = text.data();
        std::size_t left = text.size();
        // A write may take only part of the text or be interrupted by a signal; the loop goes on
        // from where it stopped and gives up on any other error.
        while (left > 0) {
            ssize_t n = write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        flock(fd, LOCK_UN);
    }
    close(fd);
}

// A missing key, a null or a value of another type all come back as an empty string, which mirrors
// the null that ChangeEntryJson writes for empty text.
std::string Field(const ordered_json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Fails only when the file cannot be opened: error is then set and the list is empty. Lines that
// do not parse are skipped silently.
std::vector<ChangeEntry> ReadFile(const std::string& path, std::optional<std::time_t> since, std::string& error) {
    std::vector<ChangeEntry> entries;
    // Only a regular file is read: a FIFO would never end, a device never stop.
    std::string why;
    int fd = OpenOwnRegularFile(path, O_RDONLY, why);
    if (fd < 0) {
        error = "the log file " + why;
        return entries;
    }
    struct stat st {};
    fstat(fd, &st);
    // What the file held when it was opened: lines appended meanwhile wait for the next reading.
    std::string text;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    // If the file shrank or a read failed, fewer bytes arrived than were asked for; the unread
    // tail of zeros is cut off.
    text.resize(got);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline still counts. For "a\nb" the lines are 0 to 1 and 2 to 3,
        // then at becomes 4 and the loop ends.
        if (end == std::string::npos) end = text.size();
        std::optional<ChangeEntry> e = ParseChangeEntry(text.substr(at, end - at));
        at = end + 1;
        if (!e) continue;
        if (since) {
            std::optional<std::time_t> t = ChangeEntryTime(*e);
            // With a since limit, an entry whose time cannot be read is dropped; without a limit
            // it is kept.
            if (!t || *t < *since) continue;
        }
        entries.push_back(std::move(*e));
    }
    return entries;
}

// The journal hands back "KEY=value" and keeps ownership of the bytes, so they are copied. Only
// the first equals sign splits, so a value may contain more of them.
std::string JournalField(sd_journal* j, const char* key) {
    const void* data = nullptr;
    std::size_t length = 0;
    if (sd_journal_get_data(j, key, &data, &length) < 0) return {};
    std::string text(static_cast<const char*>(data), length);
    std::size_t eq = text.find('=');
    return eq == std::string::npos ? std::string() : text.substr(eq + 1);
}

std::vector<ChangeEntry> ReadJournal(std::optional<std::time_t> since, std::string& error) {
    std::vector<ChangeEntry> entries;
    sd_journal* j = nullptr;
    if (int r = sd_journal_open(&j, SD_JOURNAL_LOCAL_ONLY); r < 0) {
        error = std::string("the system journal cannot be read: ") + std::strerror(-r);
        return entries;
    }
    // A match on another field narrows the result, so an entry needs this identifier and also one
    // of the user ids below.
    sd_journal_add_match(j, "SYSLOG_IDENTIFIER=mivora-team", 0);
    // Only what this user or root sent: any user can send an entry under the identifier. The
    // matches of one field are either-or.
    sd_journal_add_match(j, "_UID=0", 0);
    if (uid_t me = geteuid(); me != 0) {
        std::string mine = "_UID=" + std::to_string(me);
        sd_journal_add_match(j, mine.c_str(), 0);
    }
    // Seconds become microseconds, and the next step lands on the first entry at or after that
    // moment. This goes by the journal's own timestamps, whereas ReadFile compares the time held
    // in the entry.
    if (since) sd_journal_seek_realtime_usec(j, static_cast<std::uint64_t>(*since) * 1000000);
    while (sd_journal_next(j) > 0) {
        ChangeEntry e;
        e.time = JournalField(j, "ZV_TIME");
        e.event = JournalField(j, "ZV_EVENT");
        if (e.event.empty()) continue;
        e.who = JournalField(j, "ZV_WHO");
        // The process id comes from the journal's own _PID field, as SendToJournal sends none.
        std::string pid = JournalField(j, "_PID");
        e.pid = pid.empty() ? 0 : std::atoll(pid.c_str());
        e.user = JournalField(j, "ZV_USER");
        e.team = JournalField(j, "ZV_TEAM");
        e.teamId = JournalField(j, "ZV_TEAM_ID");
        e.adapter = JournalField(j, "ZV_ADAPTER");
        e.adapterId = JournalField(j, "ZV_ADAPTER_ID");
        e.change = JournalField(j, "ZV_CHANGE");
        e.from = JournalField(j, "ZV_FROM");
        e.to = JournalField(j, "ZV_TO");
        std::string result = JournalField(j, "ZV_RESULT");
        if (!result.empty()) e.result = static_cast<std::uint32_t>(std::strtoul(result.c_str(), nullptr, 10));
        // An entry sent without a message comes back with its event name here, because
        // SendToJournal puts that in MESSAGE.
        e.message = JournalField(j, "MESSAGE");
        entries.push_back(std::move(e));
    }
    sd_journal_close(j);
    return entries;
}

}  // namespace

std::string ChangeTimeNow() {
    return NowTextImpl();
}

std::string EffectiveUserName() {
    return UserNameImpl();
}

void SetCurrentChange(const std::string& id) {
    std::lock_guard lock(g_mutex);
    g_change = id;
}

std::string CurrentChange() {
    std::lock_guard lock(g_mutex);
    return g_change;
}

// Tells whether a record has somewhere to go: a log file is named, or the journal's socket exists.
// It does not try to write to either.
bool ChangesKept() {
    if (ChangeLogFile()) return true;
    struct stat st {};
    return stat("/run/systemd/journal/socket", &st) == 0 && S_ISSOCK(st.st_mode);
}

void SetChangeLogFile(const std::string& path) {
    std::lock_guard lock(g_mutex);
    g_file = path;
}

// A path given to SetChangeLogFile wins over ZV_LOG_FILE; setting an empty path brings the
// environment variable back into effect.
std::optional<std::string> ChangeLogFile() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_file.empty()) return g_file;
    }
    const char* env = std::getenv("ZV_LOG_FILE");
    if (env != nullptr && *env != 0) return std::string(env);
    return std::nullopt;
}

void RecordChange(ChangeEntry entry) {
    try {
        if (entry.time.empty()) entry.time = ChangeTimeNow();
        if (entry.who.empty()) entry.who = program_invocation_short_name;
        if (entry.pid == 0) entry.pid = getpid();
        if (entry.user.empty()) entry.user = EffectiveUserName();
        // The lock ends with this block, before ChangeLogFile below takes the same mutex; holding
        // it longer would deadlock.
        if (entry.change.empty()) {
            std::lock_guard lock(g_mutex);
            entry.change = g_change;
        }
        SendToJournal(entry);
        if (std::optional<std::string> file = ChangeLogFile()) AppendToFile(*file, ChangeEntryJson(entry));
    } catch (...) {
        // A record that cannot be made must not undo or fail the change it records.
    }
}

std::vector<ChangeEntry> ReadChanges(std::optional<std::time_t> since, std::string& error) {
    error.clear();
    if (std::optional<std::string> file = ChangeLogFile()) return ReadFile(*file, since, error);
    return ReadJournal(since, error);
}

std::string ChangeEntryJson(const ChangeEntry& e) {
    auto text = [](const std::string& s) { return s.empty() ? ordered_json(nullptr) : ordered_json(s); };
    ordered_json j = {{"time", e.time},
                      {"event", e.event},
                      {"who", text(e.who)},
                      {"pid", e.pid},
                      {"user", text(e.user)},
                      {"team", text(e.team)},
                      {"teamId", text(e.teamId)},
                      {"adapter", text(e.adapter)},
                      {"adapterId", text(e.adapterId)},
                      {"change", text(e.change)},
                      {"from", text(e.from)},
                      {"to", text(e.to)},
                      {"result", e.result ? ordered_json(*e.result) : ordered_json(nullptr)},
                      {"message", text(e.message)}};
    // Without indentation the dump is a single line, with newlines inside text escaped, which
    // ReadFile relies on to split entries. Invalid UTF-8 is replaced rather than thrown on, so the
    // entry is still written.
    return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::optional<ChangeEntry> ParseChangeEntry(const std::string& line) {
    // Parsing without exceptions yields a discarded value for bad input, which is not an object
    // and so ends in nullopt. Only event is required.
    ordered_json j = ordered_json::parse(line, nullptr, false);
    if (!j.is_object() || !j.contains("event") || !j["event"].is_string()) return std::nullopt;
    ChangeEntry e;
    e.time = Field(j, "time");
    e.event = Field(j, "event");
    e.who = Field(j, "who");
    if (j.contains("pid") && j["pid"].is_number_integer()) e.pid = j["pid"].get<std::int64_t>();
    e.user = Field(j, "user");
    e.team = Field(j, "team");
    e.teamId = Field(j, "teamId");
    e.adapter = Field(j, "adapter");
    e.adapterId = Field(j, "adapterId");
    e.change = Field(j, "change");
    e.from = Field(j, "from");
    e.to = Field(j, "to");
    // A null, negative or non-integer result leaves the field unset, which is distinct from a
    // result of 0.
    if (j.contains("result") && j["result"].is_number_unsigned()) e.result = j["result"].get<std::uint32_t>();
    e.message = Field(j, "message");
    return e;
}

std::optional<std::time_t> ChangeEntryTime(const ChangeEntry& e) {
    std::tm t{};
    // Parsing stops after the seconds, so the fraction is ignored, and timegm reads the fields as
    // UTC. "1970-01-02T00:00:05.900Z" gives 86405.
    const char* end = strptime(e.time.c_str(), "%Y-%m-%dT%H:%M:%S", &t);
    if (end == nullptr) return std::nullopt;
    return timegm(&t);
}

}  // namespace win
