/*
 * Turns the library's team, adapter and VLAN records into ordered JSON, and their numeric codes
 * into the words and names zvteam prints. TeamJson takes the longest path: it walks a team's
 * members, VLANs and properties, passes the first two to AdapterJson and VlanJson, and looks its
 * codes up in the word tables. What a record cannot tell about an adapter comes in from the caller
 * as AdapterFacts. The tables are function-local statics, built at first use and then shared by
 * reference. Keys keep their order of insertion, so moving an initialiser moves the key in the
 * output.
 */
#include "cli/records_json.h"

#include <cstdio>

#include "cli/lookup.h"
#include "forms/mac_text.h"
#include "options/team_types.h"
#include "tvvtapi/record_lookup.h"
#include "views/connection_state.h"

namespace zvcli {

using tvvt::FieldText;

// The VLAN team type has no entry, so WordOf with this table gives "unknown" for kTeamVlan,
// although TeamTypeName has a name for it.
const Words<std::uint32_t>& TeamTypeWords() {
    static const Words<std::uint32_t> words = {{"failsafe", tvvt::kTeamFailsafe},
                                               {"static", tvvt::kTeam8023adStatic},
                                               {"dynamic", tvvt::kTeam8023adDynamic},
                                               {"slb", tvvt::kTeamSwitchIndependent}};
    return words;
}

const Words<std::uint32_t>& FailbackWords() {
    // TeamJson looks failbackType up in this table, so renaming a word changes the JSON as well as
    // the option.
    static const Words<std::uint32_t> words = {{"none", tvvt::kFailbackNone},
                                               {"primary", tvvt::kFailbackPreferredPrimary},
                                               {"auto", tvvt::kFailbackAutoSelect}};
    return words;
}

const Words<std::uint32_t>& DistributionWords() {
    static const Words<std::uint32_t> words = {{"none", tvvt::kDistributionNone},
                                               {"auto", tvvt::kDistributionAutoSelect},
                                               {"mac", tvvt::kDistributionMacBased}};
    return words;
}

const Words<std::uint32_t>& LacpWords() {
    static const Words<std::uint32_t> words = {{"active", tvvt::kLacpActive}, {"passive", tvvt::kLacpPassive}};
    return words;
}

// A linear search in which the first match wins. A value without a word loses its number here,
// unlike in TeamTypeJson.
std::string WordOf(const Words<std::uint32_t>& words, std::uint32_t value) {
    for (const auto& [word, v] : words)
        if (v == value) return word;
    return "unknown";
}

nlohmann::ordered_json TeamTypeJson(std::uint32_t type) {
    std::string_view word = zvopt::TeamTypeWord(type);
    // An empty word means the type has none. The number goes out instead, so a reader of "type"
    // must take either a string or a number.
    if (word.empty()) return type;
    return std::string(word);
}

std::string TeamTypeName(std::uint32_t type) {
    switch (type) {
        case tvvt::kTeamFailsafe:
            return "Failsafe";
        case tvvt::kTeam8023adStatic:
            return "802.3ad Static";
        case tvvt::kTeam8023adDynamic:
            return "802.3ad Dynamic";
        case tvvt::kTeamVlan:
            return "Vlan";
        case tvvt::kTeamSwitchIndependent:
            return "Switch Independent Load Balancing";
        default:
            return "Unknown";
    }
}

// States not listed, new ones included, fall to "not-usable".
std::string ConnectionName(int state) {
    switch (state) {
        case views::kAdapterConnected:
            return "connected";
        case views::kAdapterMediaDisconnected:
            return "media-disconnected";
        case views::kAdapterNotPresent:
            return "not-present";
        case views::kAdapterNotBound:
            return "not-bound";
        default:
            return "not-usable";
    }
}

// The parameter is a reference to an array of exactly six bytes, so a bare pointer or another
// length does not compile.
std::string MacText(const std::uint8_t (&m)[6]) {
    return Utf8(forms::MacText(m, false));
}

nlohmann::ordered_json AdapterJson(const tvvt::AdapterRecord& a, const AdapterFacts& facts) {
    nlohmann::ordered_json j = {{"id", IdText(a.id)},
                                {"name", Utf8(FieldText(a.name))},
                                {"hardwareId", Utf8(FieldText(a.hardwareId))},
                                {"location", Utf8(FieldText(a.location))},
                                {"maker", facts.maker},
                                {"cna", a.cnaEnabled != 0},
                                {"npar", a.nicPartition != 0}};
    // Facts that were not gathered leave their key out, rather than writing null as TeamJson does
    // for its unset fields.
    if (facts.connection) j["connection"] = ConnectionName(*facts.connection);
    if (facts.interface) j["interface"] = *facts.interface;
    return j;
}

nlohmann::ordered_json VlanJson(const tvvt::VirtualRecord& v) {
    // Only the value 1 counts as tagged, the same test Session::Cause makes. The id is written for
    // an untagged VLAN too.
    return {{"id", IdText(v.id)}, {"name", Utf8(FieldText(v.name))}, {"vlanId", v.vlanId}, {"tagged", v.tagged == 1}};
}

// Calls `facts` once per member, so it must hold a callable whenever the team has members: an
// empty std::function throws.
nlohmann::ordered_json TeamJson(const tvvt::TeamRecord& team, const AdapterFactsFn& facts) {
    nlohmann::ordered_json members = nlohmann::ordered_json::array();
    for (std::uint32_t m = 0; m < tvvt::MemberCount(team); ++m)
        members.push_back(AdapterJson(team.members[m], facts(team.members[m])));
    nlohmann::ordered_json vlans = nlohmann::ordered_json::array();
    for (std::uint32_t v = 0; v < tvvt::VirtualCount(team); ++v) vlans.push_back(VlanJson(team.virtuals[v]));
    nlohmann::ordered_json properties = nlohmann::ordered_json::array();
    // A count above kMaxProperties is cut to it, which bounds the loop whatever the record says.
    std::uint32_t count = team.properties.count < tvvt::kMaxProperties ? team.properties.count : tvvt::kMaxProperties;
    for (std::uint32_t p = 0; p < count; ++p) {
        const tvvt::PropertyValue& value = team.properties.values[p];
        properties.push_back({{"id", value.id}, {"keyword", Utf8(FieldText(value.keyword))}, {"value", value.value}});
    }
    // preferredPrimary and staticMac stay in the object as null when their flags are off, so a
    // reader can rely on both keys.
    return {{"id", IdText(team.id)},
            {"name", Utf8(FieldText(team.name))},
            {"type", TeamTypeJson(team.type)},
            {"typeName", TeamTypeName(team.type)},
            {"failback", WordOf(FailbackWords(), team.failbackType)},
            {"distribution", WordOf(DistributionWords(), team.distributionType)},
            {"lacpMode", WordOf(LacpWords(), team.lacpMode)},
            {"failbackDelay", team.failbackDelay},
            {"preferredPrimary",
             team.hasPreferredPrimary ? nlohmann::ordered_json(IdText(team.preferredPrimary.id)) : nullptr},
            {"staticMac", team.hasStaticMac ? nlohmann::ordered_json(MacText(team.staticMac)) : nullptr},
            {"members", members},
            {"vlans", vlans},
            {"properties", properties}};
}

// Recurses through the children, and a line without any ends it with an empty array. Line "A" with
// one valued child "B" gives A's text and children, then B's text, value and an empty children
// list; A has no "value" key.
nlohmann::ordered_json LinesJson(const std::vector<views::DataLine>& lines) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const views::DataLine& line : lines) {
        nlohmann::ordered_json j = {{"text", Utf8(line.text)}};
        if (line.value) j["value"] = *line.value;
        j["children"] = LinesJson(line.children);
        out.push_back(std::move(j));
    }
    return out;
}

}  // namespace zvcli
