// The checkpoint of a change: each team the change touched, as it was before and as the change
// left it. Undoing the change is applying the checkpoint: a team that is still as the change left
// it gets its old self back (ids included); one another program changed since is left as that
// program left it and named, with the cause.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/profile.h"

namespace core {

// Whether two teams say the same: type, name, settings, members, VLANs (name, id, tagging,
// enabled, address) and properties, whatever the order of the lists and the VLANs' ids.
bool SameContent(const TeamProfile& a, const TeamProfile& b);
bool SameContent(const std::optional<TeamProfile>& a, const std::optional<TeamProfile>& b);

struct CheckpointEntry {
    win::GUID id{};
    std::optional<TeamProfile> before;  // none: the change made it
    std::optional<TeamProfile> after;   // none: the change deleted it
    // What the change left at the commit before the last: a program killed between recording its
    // commit here and making it leaves the team in this state.
    std::optional<TeamProfile> previous;
};

struct Checkpoint {
    std::vector<TeamProfile> start;  // every team when the change began
    std::vector<CheckpointEntry> entries;
    // Takes in a commit of the change: `teams` are the machine's teams it leaves.
    void Record(const std::vector<TeamProfile>& teams);
};

nlohmann::json CheckpointToJson(const Checkpoint& checkpoint);
// Throws ProfileError for a record that is not one.
Checkpoint CheckpointFromJson(const nlohmann::json& json);

// A team that was not put back, and why.
struct NotPutBack {
    std::u16string team;
    std::string cause;
};

// What an undo did.
struct UndoOutcome {
    std::vector<std::u16string> putBack;  // teams given their old selves again (made again, if deleted)
    std::vector<std::u16string> removed;  // teams the change made
    std::vector<NotPutBack> notPutBack;
};

// The teams once `checkpoint` is applied to `now` (the machine's teams as they are), and what that
// does. `adapters` name members in the causes.
std::vector<TeamProfile> ApplyCheckpoint(const Checkpoint& checkpoint, const std::vector<TeamProfile>& now,
                                         const std::vector<AdapterProfile>& adapters, UndoOutcome& outcome);

}  // namespace core
