// The machine's record of events (events.jsonl in the state directory): every change written to
// the state, as the teams, links and settings it changed, numbered in the order of the writes and
// with its author. The writer appends under the state lock, in the same step as the state it
// describes, so a reader that follows the record sees every change once and in order, however
// fast they come. Bounded: past kMaxEventRecordBytes the file becomes events.1.jsonl (the one
// generation before it is dropped).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/profile.h"

namespace core {

inline constexpr std::size_t kMaxEventRecordBytes = 2u * 1024 * 1024;

struct MachineEvent {
    std::uint64_t seq = 0;  // 1, 2, ... in the order of the writes; Append sets it
    std::string time;       // UTC, "2026-12-25T17:03:01.123Z"; Append sets it
    std::string event;      // "teamCreated", "teamChanged", "teamDeleted", "link", "settingsChanged"
    std::string team, teamId, adapter, adapterId;
    std::string from, to;
    std::string who;  // the program that made the change; Append sets it when empty
    long long pid = 0;
    std::string user;
    std::string change;   // the run of changes (zvteam apply) it belongs to
    std::string setting;  // settingsChanged: "lockRetries" or "allow8023adOverCna"
    std::string message;  // one sentence for people, without its author
};

std::string MachineEventJson(const MachineEvent& event);
std::optional<MachineEvent> ParseMachineEvent(const std::string& line);

// What changed from `before` to `after`: teams (Vlan teams too) made, changed or deleted, the
// machine-wide settings, and with `links` the adapters' links (the simulated machine's cables;
// the kernel's come from its notifications instead).
std::vector<MachineEvent> StateEvents(const Profile& before, const Profile& after, bool links);

// Appends `events` to the record of `dir`, numbered after the last one, with this process as
// their author where none is set. The caller holds the state lock. Never throws: an event that
// cannot be written is said on the debug output, and the change it records stands.
void AppendEvents(const std::string& dir, std::vector<MachineEvent> events);
// The same, taking the state lock for it.
void AppendEventsLocking(const std::string& dir, std::vector<MachineEvent> events);

// Follows the record of `dir`: each Read returns the events not returned yet, oldest first.
class EventTail {
public:
    explicit EventTail(std::string dir);
    ~EventTail();
    EventTail(const EventTail&) = delete;
    EventTail& operator=(const EventTail&) = delete;

    // From the oldest event kept (the default), or from after the newest one now.
    void SkipToEnd();
    std::vector<MachineEvent> Read();
    // Events that went by unread (the record wrapped past them); counted, not returned.
    std::uint64_t Missed() const { return missed_; }
    std::uint64_t LastSeq() const { return last_; }

private:
    bool OpenCurrent();
    void ReadFrom(int fd, off_t& offset, std::string& partial, std::vector<MachineEvent>& out);
    void Take(std::vector<MachineEvent>& out, MachineEvent event);

    std::string dir_;
    int fd_ = -1;
    ino_t ino_ = 0;
    off_t offset_ = 0;
    std::string partial_;
    bool started_ = false;
    std::uint64_t last_ = 0;
    std::uint64_t missed_ = 0;
};

}  // namespace core
