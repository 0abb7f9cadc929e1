// The record of changes: every change one of our programs commits, and every failover a watcher
// sees, goes to the system journal with structured fields, and to a log file of JSON lines when one
// is set (`SetChangeLogFile`, else $ZV_LOG_FILE). Either machine calls RecordChange at commit time.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace win {

struct ChangeEntry {
    std::string time;                     // UTC, "2026-12-25T17:03:01.123Z"; RecordChange sets it
    std::string event;                    // "create-team", "delete-team", ..., "link", "activeChanged", "lacp"
    std::string who;                      // the program, "zvteam"; RecordChange sets it when empty
    std::int64_t pid = 0;                 // RecordChange sets it
    std::string user;                     // RecordChange sets it
    std::string team;                     // the team's name, when known
    std::string teamId;                   // braced id, when known
    std::string adapter;                  // the adapter an event is about, its full name
    std::string adapterId;                // its braced id, when known
    std::string change;                   // the change (zvteam apply) it belongs to or undoes
    std::string from, to;                 // what changed: "up" -> "down", "#1" -> "#2"
    std::optional<std::uint32_t> result;  // the library's result code of a change
    std::string message;                  // one sentence for people
};

// Now, as entries carry their time: UTC with milliseconds, "2026-12-25T17:03:01.123Z".
std::string ChangeTimeNow();
// The effective user's name (its number when it has none), as entries carry it.
std::string EffectiveUserName();

// Writes `entry` to the journal and, when set, to the log file. Never throws; a journal or file that
// cannot be written loses the entry there, silently.
void RecordChange(ChangeEntry entry);

// The change this process runs now (empty: none): RecordChange puts its id in every entry.
void SetCurrentChange(const std::string& id);
std::string CurrentChange();

// Whether entries can be kept anywhere: a log file in force, or a running system journal.
bool ChangesKept();

// The log file for this process (a command line's --log); empty: $ZV_LOG_FILE, else none.
void SetChangeLogFile(const std::string& path);
// The log file in force, if any.
std::optional<std::string> ChangeLogFile();

// The entries since `since` (all when none), oldest first: from the log file when one is set, else
// from the journal. `error` says why nothing could be read.
std::vector<ChangeEntry> ReadChanges(std::optional<std::time_t> since, std::string& error);

// One entry as a JSON object text (one line), and back; nullopt for a line that is not one.
std::string ChangeEntryJson(const ChangeEntry& entry);
std::optional<ChangeEntry> ParseChangeEntry(const std::string& line);

// Seconds since the epoch of an entry's time, or nullopt.
std::optional<std::time_t> ChangeEntryTime(const ChangeEntry& entry);

}  // namespace win
