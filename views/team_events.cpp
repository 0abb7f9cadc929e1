/*
 * Takes a snapshot of the machine's teams, adapters and links, and turns the differences between
 * two snapshots into worded events. ReadMachineState does the library and driver calls;
 * DiffMachineState then works on two finished MachineState values and asks the machine nothing. A
 * snapshot holds copies keyed by id, not pointers into the records, so it outlives the lists it
 * was read from and two of them can be matched by id. SummarizeEvents joins the sentences of one
 * comparison into a line.
 */
#include "views/team_events.h"

#include <algorithm>
#include <memory>

#include "platform/guid.h"
#include "platform/text.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"
#include "views/driver_status.h"
#include "views/member_status.h"
#include "views/member_why.h"

namespace views {

namespace {

using tvvt::FieldText;

// Flattens the configuration into one string that DiffMachineState compares for equality and
// nothing parses back. Live state such as links or the active member stays out, or a lost link
// would also report the team as changed.
std::string Settings(const tvvt::TeamRecord& t) {
    std::string s = win::Utf16ToUtf8(FieldText(t.name)) + "|" + std::to_string(t.type) + "|" +
                    std::to_string(t.failbackType) + "|" + std::to_string(t.distributionType) + "|" +
                    std::to_string(t.lacpMode) + "|" + std::to_string(t.failbackDelay) + "|" +
                    std::to_string(t.hasStaticMac) + std::string(reinterpret_cast<const char*>(t.staticMac), 6) + "|";
    // The id counts only while its flag is set, so different bytes in an unused field do not read
    // as a change.
    if (t.hasPreferredPrimary != 0) s += win::GuidToUtf8(t.preferredPrimary.id);
    // Members go in by record order, so swapping two of them changes the string too.
    for (std::uint32_t m = 0; m < tvvt::MemberCount(t); ++m) s += "|m" + win::GuidToUtf8(t.members[m].id);
    for (std::uint32_t v = 0; v < tvvt::VirtualCount(t); ++v) {
        const tvvt::VirtualRecord& vr = t.virtuals[v];
        s += "|v" + win::GuidToUtf8(vr.id) + win::Utf16ToUtf8(FieldText(vr.name)) + std::to_string(vr.vlanId) +
             std::to_string(vr.tagged);
    }
    const std::uint32_t properties = std::min(t.properties.count, tvvt::kMaxProperties);
    for (std::uint32_t p = 0; p < properties; ++p)
        s += "|p" + std::to_string(t.properties.values[p].id) + "=" + std::to_string(t.properties.values[p].value);
    return s;
}

// Returns "" when the device cannot be opened or the media state is not available; the caller then
// stores no link, and the comparison makes no event from it.
std::string AdapterLink(const tvvt::AdapterRecord& adapter) {
    if (OpenAdapterDevice(adapter) != 0) return "";
    tvvt::AdapterStatus s{};
    QueryAdapterStatus(&s);
    CloseStatusDevice();
    if (s.mediaState == kNotAvailable32) return "";
    return s.mediaState == 0 ? "up" : "down";
}

std::u16string Short(const TeamState& team, const std::u16string& member) {
    return ShortMemberName(member, team.members);
}

// `team` must be the snapshot the names come from, since they are shortened against its member
// list. No names give an empty text.
std::u16string Joined(const TeamState& team, const std::vector<std::u16string>& names) {
    std::u16string text;
    for (const std::u16string& n : names) text += (text.empty() ? u"" : u", ") + Short(team, n);
    return text;
}

}  // namespace

// On failure the state comes back empty. Compared with a filled one it would yield a teamDeleted
// for every team, so `ok` has to be checked first.
MachineState ReadMachineState(bool& ok) {
    MachineState state;
    auto teams = std::make_unique<tvvt::TeamsList>();
    auto adapters = std::make_unique<tvvt::AdaptersList>();
    ok = tvvt::tvvt_get_teams_and_adapters(teams.get(), adapters.get()) == tvvt::TVVT_SUCCESS;
    if (!ok) return state;
    for (std::uint32_t t = 0; t < tvvt::TeamCount(*teams); ++t) {
        const tvvt::TeamRecord& record = teams->teams[t];
        TeamLive live = GatherTeamLive(record);
        // Runs before the Vlan check below, so an adapter in a hidden Vlan team still gets its
        // name and link.
        for (const MemberLive& m : live.members) {
            state.adapterNames[m.adapter->id] = std::u16string(FieldText(m.adapter->name));
            if (std::string link = m.Link(); !link.empty()) state.links[m.adapter->id] = link;
        }
        // An adapter's hidden Vlan team is the adapter's business, not a team's.
        if (record.type == tvvt::kTeamVlan) continue;
        TeamState& team = state.teams[record.id];
        team.name = std::u16string(FieldText(record.name));
        team.settings = Settings(record);
        team.dynamic = record.type == tvvt::kTeam8023adDynamic;
        // Tells an empty `active` that means no active member from one that means the status was
        // not answered.
        team.known = live.status != nullptr;
        for (const MemberLive& m : live.members) {
            team.members.emplace_back(FieldText(m.adapter->name));
            team.memberIds.push_back(m.adapter->id);
            // Members without a verdict or not Active stop here, so the LACP test below looks at
            // active members alone. One of them with valid LACP data and the distributing bit set
            // marks the team as aggregated.
            if (!m.verdict || m.verdict->state != MemberState::Active) continue;
            team.active.emplace_back(FieldText(m.adapter->name));
            if (m.bind && m.bind->lacp.valid != 0 && (m.bind->lacp.actorOperState & tvvt::kLacpDistributing) != 0)
                team.aggregated = true;
        }
    }
    // Also covers adapters in no team. For an adapter met above as a member, an answered link
    // replaces the stored one, and an unanswered one leaves it.
    const std::uint32_t count = std::min(adapters->count, tvvt::kMaxAdapters);
    for (std::uint32_t a = 0; a < count; ++a) {
        const tvvt::AdapterRecord& adapter = adapters->adapters[a];
        state.adapterNames[adapter.id] = std::u16string(FieldText(adapter.name));
        if (std::string link = AdapterLink(adapter); !link.empty()) state.links[adapter.id] = link;
    }
    return state;
}

// Events come out as links first, then the teams of `after` in id order, then deletions. One team
// can give several, such as teamChanged followed by activeChanged.
std::vector<TeamEvent> DiffMachineState(const MachineState& before, const MachineState& after) {
    std::vector<TeamEvent> events;
    // Looks in `after`, so an adapter that has left its team since is reported without one.
    auto teamOf = [&](const win::GUID& adapter) -> std::pair<std::string, const TeamState*> {
        for (const auto& [id, team] : after.teams)
            if (std::find(team.memberIds.begin(), team.memberIds.end(), adapter) != team.memberIds.end())
                return {win::GuidToUtf8(id), &team};
        return {"", nullptr};
    };
    for (const auto& [id, name] : after.adapterNames) {
        auto was = before.links.find(id);
        auto is = after.links.find(id);
        // Both snapshots must have an answer: a new adapter, or one whose query failed once, gives
        // no event.
        if (was == before.links.end() || is == after.links.end() || was->second == is->second) continue;
        TeamEvent e;
        e.event = "link";
        auto [teamId, team] = teamOf(id);
        if (team != nullptr) {
            e.team = team->name;
            e.teamId = teamId;
        }
        e.adapter = name;
        e.adapterId = win::GuidToUtf8(id);
        e.from = was->second;
        e.to = is->second;
        e.sentence = name + (is->second == "down" ? u" lost its link" : u" has its link again");
        events.push_back(std::move(e));
    }
    for (const auto& [id, team] : after.teams) {
        const std::string teamId = win::GuidToUtf8(id);
        auto old = before.teams.find(id);
        // A new team has no earlier state to compare with, so it gives this one event.
        if (old == before.teams.end()) {
            events.push_back({"teamCreated", team.name, teamId, u"", "", "", u"Team " + team.name + u" was created"});
            continue;
        }
        const TeamState& was = old->second;
        if (was.settings != team.settings)
            events.push_back({"teamChanged", team.name, teamId, u"", "", "", u"Team " + team.name + u" was changed"});
        // Without both status answers, an unanswered query would read as the team losing its
        // active adapters. With {A} before and {B} after, `from` names A and `to` names B.
        if (was.known && team.known && was.active != team.active) {
            TeamEvent e{"activeChanged",
                        team.name,
                        teamId,
                        u"",
                        win::Utf16ToUtf8(Joined(was, was.active)),
                        win::Utf16ToUtf8(Joined(team, team.active)),
                        u""};
            // With two or more active members `adapter` and `adapterId` stay empty, and `to`
            // carries the list. The id is looked up by name because `active` holds names.
            if (team.active.size() == 1) {
                e.adapter = team.active.front();
                for (const auto& [adapterId, name] : after.adapterNames)
                    if (name == e.adapter) e.adapterId = win::GuidToUtf8(adapterId);
            }
            e.sentence = team.active.empty() ? team.name + u" has no active adapter"
                                             : team.name + u" now uses " + Joined(team, team.active);
            events.push_back(std::move(e));
        }
        // A team that was switched to or from 802.3ad Dynamic is left to teamChanged, as its type
        // is part of the settings string.
        if (team.dynamic && was.dynamic && was.known && team.known && was.aggregated != team.aggregated)
            events.push_back(
                {"lacp", team.name, teamId, u"", was.aggregated ? "aggregated" : "individual",
                 team.aggregated ? "aggregated" : "individual",
                 team.name + (team.aggregated ? u" gained its LACP aggregation" : u" lost its LACP aggregation")});
    }
    // Name and id come from `before`, the one snapshot that still has the team.
    for (const auto& [id, team] : before.teams)
        if (!after.teams.count(id))
            events.push_back(
                {"teamDeleted", team.name, win::GuidToUtf8(id), u"", "", "", u"Team " + team.name + u" was deleted"});
    return events;
}

std::u16string SummarizeEvents(const std::vector<TeamEvent>& events) {
    std::u16string text;
    for (const TeamEvent& e : events) {
        if (!text.empty()) text += u"; ";
        text += e.sentence;
    }
    return text;
}

}  // namespace views
