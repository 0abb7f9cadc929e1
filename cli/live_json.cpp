/*
 * Turns the driver's live answers into JSON objects whose keys stay the same whether or not a
 * value was answered. TeamLiveJson builds a team's object, calling MemberLiveJson for its members
 * and, for an 802.3ad Dynamic team with a status, LacpJson. MemberLiveJson in turn takes speed and
 * duplex from LinkJson, which can also be called on its own. Nothing is kept between calls.
 */
#include "cli/live_json.h"

#include <algorithm>
#include <map>

#include "cli/lookup.h"
#include "cli/records_json.h"
#include "platform/guid.h"
#include "platform/text.h"
#include "tvvtapi/record_lookup.h"
#include "views/driver_status.h"

namespace zvcli {

namespace {

using nlohmann::ordered_json;

ordered_json Name(const tvvt::AdapterRecord& adapter) {
    return win::Utf16ToUtf8(tvvt::FieldText(adapter.name));
}

ordered_json Mac(const std::uint8_t (&mac)[6]) {
    return MacText(mac);
}

// The LACP state of an 802.3ad Dynamic team: this end's system and key, the partner of the active
// port, and the aggregation groups with the members whose ports are in them.
ordered_json LacpJson(const views::TeamLive& live) {
    // The status is dereferenced unchecked, so the caller must have tested it, as TeamLiveJson
    // does.
    const tvvt::TeamStatus& status = *live.status;
    const std::uint32_t count = std::min(status.memberCount, tvvt::kMaxStatusMembers);
    // Port number -> member name, from the driver's entries.
    std::map<std::uint32_t, std::string> ports;
    // The port number joins the two lists: groups name ports, while only these entries tie a port
    // to a member's id. An entry whose id matches no live member adds nothing.
    for (std::uint32_t i = 0; i < count; ++i) {
        const tvvt::MemberBindInfo& entry = status.members[i];
        std::u16string id(entry.memberId, win::WideLengthBounded(entry.memberId, tvvt::kMemberIdUnits));
        for (const views::MemberLive& m : live.members)
            if (win::GuidToString(m.adapter->id) == id)
                ports[entry.lacp.actorPortNumber] = win::Utf16ToUtf8(tvvt::FieldText(m.adapter->name));
    }
    // An activeIndex at or past the count gives no active entry, which leaves key and partner null
    // and every group inactive.
    const tvvt::MemberBindInfo* active = status.activeIndex < count ? &status.members[status.activeIndex] : nullptr;
    ordered_json lacp = {{"actor", {{"system", Mac(status.teamMac)}, {"key", nullptr}}},
                         {"partner", nullptr},
                         {"groups", ordered_json::array()}};
    if (active != nullptr && active->lacp.valid != 0) {
        lacp["actor"]["key"] = active->lacp.actorOperKey;
        if (active->lacp.partnerOperState != 0)
            lacp["partner"] = {{"system", Mac(active->lacp.partnerSystem)}, {"key", active->lacp.partnerOperKey}};
    }
    for (std::uint32_t g = 0; g < std::min(status.groupCount, tvvt::kMaxAggregationGroups); ++g) {
        const tvvt::AggregationGroup& group = status.groups[g];
        ordered_json members = ordered_json::array();
        for (std::uint32_t p = 0; p < std::min(group.portCount, tvvt::kMaxGroupPorts); ++p) {
            // A port with no known member becomes null instead of being dropped, so the list is
            // still as long as the group's clamped port count.
            auto it = ports.find(group.localPorts[p]);
            members.push_back(it != ports.end() ? ordered_json(it->second) : ordered_json(nullptr));
        }
        bool isActive = active != nullptr && active->lacp.valid != 0 && active->lacp.aggregatorId == group.groupId;
        lacp["groups"].push_back({{"id", group.groupId}, {"active", isActive}, {"members", members}});
    }
    return lacp;
}

}  // namespace

ordered_json LinkJson(const std::optional<tvvt::AdapterStatus>& s, bool withDuplex) {
    ordered_json out = {{"link", nullptr},
                        {"speedMbps", nullptr},
                        {"duplex", nullptr},
                        {"bytesSent", nullptr},
                        {"bytesReceived", nullptr}};
    if (!s) return out;
    // Any answered media state other than 0 counts as down. Speed is divided as an integer:
    // 10000000 gives 1000, and anything under 10000 gives 0.
    if (s->mediaState != views::kNotAvailable32) out["link"] = s->mediaState == 0 ? "up" : "down";
    // Units of 100 bits per second.
    if (s->linkSpeed != views::kNotAvailable64) out["speedMbps"] = s->linkSpeed / 10000;
    if (withDuplex && s->duplex != views::kNotAvailable32)
        out["duplex"] = s->duplex == 1 ? "full" : s->duplex == 0 ? "half" : "unknown";
    if (s->bytesSent != views::kNotAvailable64) out["bytesSent"] = s->bytesSent;
    if (s->bytesReceived != views::kNotAvailable64) out["bytesReceived"] = s->bytesReceived;
    return out;
}

// The link word comes from the member's own Link(), not from the "link" that LinkJson derives from
// the media state; only speed and duplex are taken over from there.
ordered_json MemberLiveJson(const views::MemberLive& m) {
    ordered_json link = LinkJson(m.status, true);
    std::string linkWord = m.Link();
    ordered_json out = {{"id", IdText(m.adapter->id)},
                        {"name", Name(*m.adapter)},
                        {"link", linkWord.empty() ? ordered_json(nullptr) : ordered_json(linkWord)},
                        {"speedMbps", link["speedMbps"]},
                        {"duplex", link["duplex"]},
                        {"state", nullptr},
                        {"why", nullptr}};
    // Without a verdict both fields stay null; with one, an empty reason still leaves why null.
    if (m.verdict) {
        out["state"] = views::MemberStateName(m.verdict->state);
        if (!m.verdict->why.empty()) out["why"] = win::Utf16ToUtf8(m.verdict->why);
    }
    return out;
}

ordered_json TeamLiveJson(const views::TeamLive& live) {
    const tvvt::TeamRecord& team = *live.team;
    ordered_json out = {{"type", TeamTypeJson(team.type)}, {"typeName", TeamTypeName(team.type)}};
    // Null means there is no status, while an empty array means there is one and no adapter is
    // active.
    if (live.status) {
        ordered_json active = ordered_json::array();
        for (const tvvt::AdapterRecord* a : live.Active()) active.push_back(Name(*a));
        out["activeAdapters"] = active;
    } else {
        out["activeAdapters"] = nullptr;
    }
    out["lacp"] = live.status && team.type == tvvt::kTeam8023adDynamic ? LacpJson(live) : ordered_json(nullptr);
    ordered_json members = ordered_json::array();
    for (const views::MemberLive& m : live.members) members.push_back(MemberLiveJson(m));
    out["members"] = members;
    return out;
}

}  // namespace zvcli
