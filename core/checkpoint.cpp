/*
 * Records what a change did to the teams, commit by commit, and works out the team list that
 * undoes it. Record compares the teams a commit leaves with `start`, which must be filled before
 * the first call, and keeps an entry for a team that differs. The JSON functions write that record
 * out and read it back. ApplyCheckpoint then edits a copy of the present teams in two passes,
 * removals before restorations, and acts on a team only when SameContent finds it in a state the
 * change left. It returns the new list and leaves carrying it out to the caller.
 */
#include "core/checkpoint.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <tuple>

#include "platform/text.h"
#include "tvvtapi/records.h"

namespace core {

namespace {

using nlohmann::json;

// Takes its own copy to sort. The key holds the same fields SameContent compares, so two VLANs
// that tie are equal to it and their order does not matter.
std::vector<VirtualProfile> SortedVirtuals(std::vector<VirtualProfile> list) {
    auto key = [](const VirtualProfile& v) {
        return std::tie(v.vlanId, v.tagged, v.name, v.enabled, v.ipAddress, v.ipMask);
    };
    std::sort(list.begin(), list.end(),
              [&](const VirtualProfile& a, const VirtualProfile& b) { return key(a) < key(b); });
    return list;
}

// The pointer leads into `teams` and is void once that vector changes, which is why callers that
// go on to edit the list copy the team through Optional.
const TeamProfile* Find(const std::vector<TeamProfile>& teams, const win::GUID& id) {
    for (const TeamProfile& t : teams)
        if (t.id == id) return &t;
    return nullptr;
}

std::optional<TeamProfile> Optional(const TeamProfile* team) {
    return team ? std::optional<TeamProfile>(*team) : std::nullopt;
}

json TeamOrNull(const std::optional<TeamProfile>& team) {
    return team ? TeamToJson(*team) : json(nullptr);
}

std::optional<TeamProfile> TeamFrom(const json& j, const std::string& where) {
    if (j.is_null()) return std::nullopt;
    return ParseTeam(j, where);
}

std::u16string AdapterName(const std::vector<AdapterProfile>& adapters, const win::GUID& id) {
    for (const AdapterProfile& a : adapters)
        if (a.id == id) return a.name;
    // An adapter missing from the list is named by its GUID, so a cause can still be worded.
    return win::Utf8ToUtf16(win::GuidToUtf8(id));
}

}  // namespace

// The team's own id is not compared; callers pair teams by id first.
bool SameContent(const TeamProfile& a, const TeamProfile& b) {
    auto settings = [](const TeamProfile& t) {
        return std::tie(t.type, t.name, t.failbackType, t.distributionType, t.lacpMode, t.failbackDelay,
                        t.preferredPrimary, t.staticMac, t.properties);
    };
    if (settings(a) != settings(b)) return false;
    std::vector<win::GUID> ma = a.members, mb = b.members;
    std::sort(ma.begin(), ma.end());
    std::sort(mb.begin(), mb.end());
    if (ma != mb) return false;
    std::vector<VirtualProfile> va = SortedVirtuals(a.virtuals), vb = SortedVirtuals(b.virtuals);
    // Must come before the loop, which indexes both lists by the length of the first.
    if (va.size() != vb.size()) return false;
    for (std::size_t i = 0; i < va.size(); ++i) {
        if (std::tie(va[i].vlanId, va[i].tagged, va[i].name, va[i].enabled, va[i].ipAddress, va[i].ipMask) !=
            std::tie(vb[i].vlanId, vb[i].tagged, vb[i].name, vb[i].enabled, vb[i].ipAddress, vb[i].ipMask))
            return false;
    }
    return true;
}

bool SameContent(const std::optional<TeamProfile>& a, const std::optional<TeamProfile>& b) {
    // Two absent teams are the same, an absent and a present one are not. ApplyCheckpoint relies
    // on this for a team the change deleted: `after` and the present state are both none.
    if (!a || !b) return !a && !b;
    return SameContent(*a, *b);
}

void Checkpoint::Record(const std::vector<TeamProfile>& teams) {
    std::vector<win::GUID> ids;
    for (const TeamProfile& t : start) ids.push_back(t.id);
    for (const TeamProfile& t : teams)
        if (!Find(start, t.id)) ids.push_back(t.id);
    // A team that the change made and later deleted is in neither `start` nor `teams`; without
    // this its entry would keep the old `after`.
    for (const CheckpointEntry& e : entries)
        if (std::find(ids.begin(), ids.end(), e.id) == ids.end()) ids.push_back(e.id);
    for (const win::GUID& id : ids) {
        std::optional<TeamProfile> now = Optional(Find(teams, id));
        auto known = std::find_if(entries.begin(), entries.end(), [&](const CheckpointEntry& e) { return e.id == id; });
        if (known != entries.end()) {
            // The order matters: `after` moves down to `previous` before it is overwritten. If the
            // first commit turns A into A1 and the second into A2, the entry ends with before A,
            // previous A1, after A2.
            known->previous = known->after;
            known->after = std::move(now);
            continue;
        }
        std::optional<TeamProfile> before = Optional(Find(start, id));
        // Exactly as it began (ids included): the change has not touched it.
        if (before && now && TeamToJson(*before) == TeamToJson(*now)) continue;
        if (!before && !now) continue;
        // At a team's first entry the state one commit back is its starting state, so `before`
        // also serves as `previous`. It is none for a team the change made.
        entries.push_back({id, before, std::move(now), before});
    }
}

json CheckpointToJson(const Checkpoint& checkpoint) {
    json start = json::array(), entries = json::array();
    for (const TeamProfile& t : checkpoint.start) start.push_back(TeamToJson(t));
    for (const CheckpointEntry& e : checkpoint.entries)
        entries.push_back({{"id", win::GuidToUtf8(e.id)},
                           {"before", TeamOrNull(e.before)},
                           {"after", TeamOrNull(e.after)},
                           {"previous", TeamOrNull(e.previous)}});
    return {{"start", start}, {"teams", entries}};
}

Checkpoint CheckpointFromJson(const json& j) {
    // The keys are tested before they are read because operator[] on a const JSON object must not
    // be given a missing key.
    if (!j.is_object() || !j.contains("start") || !j["start"].is_array() || !j.contains("teams") ||
        !j["teams"].is_array())
        throw ProfileError("checkpoint: must hold \"start\" and \"teams\" arrays");
    Checkpoint checkpoint;
    for (std::size_t i = 0; i < j["start"].size(); ++i)
        checkpoint.start.push_back(ParseTeam(j["start"][i], "checkpoint.start[" + std::to_string(i) + "]"));
    for (std::size_t i = 0; i < j["teams"].size(); ++i) {
        const json& e = j["teams"][i];
        std::string where = "checkpoint.teams[" + std::to_string(i) + "]";
        if (!e.is_object() || !e.contains("id") || !e["id"].is_string()) throw ProfileError(where + ".id: is missing");
        std::optional<win::GUID> id = win::GuidFromUtf8(e["id"].get<std::string>());
        if (!id) throw ProfileError(where + ".id: is not a braced GUID");
        // A missing state reads as null and so as none, the same as a null that was written out.
        checkpoint.entries.push_back({*id, TeamFrom(e.value("before", json(nullptr)), where + ".before"),
                                      TeamFrom(e.value("after", json(nullptr)), where + ".after"),
                                      TeamFrom(e.value("previous", json(nullptr)), where + ".previous")});
    }
    return checkpoint;
}

std::vector<TeamProfile> ApplyCheckpoint(const Checkpoint& checkpoint, const std::vector<TeamProfile>& now,
                                         const std::vector<AdapterProfile>& adapters, UndoOutcome& outcome) {
    outcome = {};
    // The checks below run on this working copy, so they see the removals and restorations already
    // made.
    std::vector<TeamProfile> teams = now;
    // Looks the team up afresh at each use, since erase and insert invalidate earlier iterators.
    // It is dereferenced or erased only after Find has shown that the id is there.
    auto position = [&](const win::GUID& id) {
        return std::find_if(teams.begin(), teams.end(), [&](const TeamProfile& t) { return t.id == id; });
    };
    // Teams the change made go first: their members are free again for the teams put back.
    for (const CheckpointEntry& e : checkpoint.entries) {
        if (e.before) continue;
        // A copy, because the name is still needed after the erase.
        std::optional<TeamProfile> current = Optional(Find(teams, e.id));
        if (!current) continue;  // gone already: as it was
        if (!SameContent(current, e.after) && !SameContent(current, e.previous)) {
            outcome.notPutBack.push_back({current->name, "another program changed it since, so it was left as it is"});
            continue;
        }
        teams.erase(position(e.id));
        outcome.removed.push_back(current->name);
    }
    for (const CheckpointEntry& e : checkpoint.entries) {
        if (!e.before) continue;
        std::optional<TeamProfile> current = Optional(Find(teams, e.id));
        if (SameContent(current, e.before)) continue;
        // For a team the change deleted, `after` is none, so its absence matches and it is made
        // again. If `after` holds a team and `previous` does too, absence matches neither, and the
        // deletion is put down to another program.
        if (!SameContent(current, e.after) && !SameContent(current, e.previous)) {
            outcome.notPutBack.push_back(
                {e.before->name, current ? "another program changed it since, so it was left as it is"
                                         : "another program deleted it since"});
            continue;
        }
        // Its members must be free: in no team but itself.
        std::string cause;
        // Teams removed in the first pass no longer hold members here. The test on `cause` keeps
        // the first clash found, so one reason is reported per team.
        for (const win::GUID& member : e.before->members)
            for (const TeamProfile& other : teams)
                if (other.id != e.id && cause.empty() &&
                    std::find(other.members.begin(), other.members.end(), member) != other.members.end())
                    cause = "its adapter \"" + win::Utf16ToUtf8(AdapterName(adapters, member)) +
                            "\" is now in the team \"" + win::Utf16ToUtf8(other.name) + "\"";
        // Replacing a team leaves the count as it is, so the limit matters only when one is added.
        if (cause.empty() && !current && teams.size() >= tvvt::kMaxTeams)
            cause = "the machine has " + std::to_string(tvvt::kMaxTeams) + " teams, the most it can hold";
        if (!cause.empty()) {
            outcome.notPutBack.push_back({e.before->name, cause});
            continue;
        }
        if (current) {
            *position(e.id) = *e.before;
        } else {
            // Back where it was among the teams that began the change.
            std::size_t at = 0;
            for (const TeamProfile& t : checkpoint.start) {
                if (t.id == e.id) break;
                // Counts the teams that stood before this one at the start and are still present.
                // With A, B, C at the start and A, C now, B gets position 1 and lands between
                // them; if A is gone too, it gets 0.
                if (Find(teams, t.id)) ++at;
            }
            teams.insert(teams.begin() + static_cast<std::ptrdiff_t>(std::min(at, teams.size())), *e.before);
        }
        outcome.putBack.push_back(e.before->name);
    }
    return teams;
}

}  // namespace core
