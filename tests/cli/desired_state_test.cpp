// Reading a configuration document: each rule broken once, from one good document.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/desired_state.h"

namespace {

using namespace zvcli::desired;
using nlohmann::json;

// The number goes into the first field and the last byte, so Id(2) is
// {7E5A0002-F00D-4C0D-8E00-000000000002}. Distinct numbers give distinct ids, which the member
// comparisons rely on.
win::GUID Id(std::uint8_t n) {
    return {0x7E5A0000u + n, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, n}};
}

// P1 to P17 are maker adapters; "Other" is another vendor's.
std::vector<AdapterInfo> Adapters() {
    // Seventeen is one more than a team may hold, so the "17 members" row can name real adapters
    // and fail on the count alone.
    std::vector<AdapterInfo> list;
    for (std::uint8_t n = 1; n <= 17; ++n)
        list.push_back(
            {Id(n), "P" + std::to_string(n), "PCI\\VEN_F00D&DEV_C0DE", "slot " + std::to_string(n), true, true, false});
    // The first of the three flags is false for this adapter only. A team of it alone therefore
    // breaks the maker adapter rule and no other.
    list.push_back({Id(30), "Other", "PCI\\VEN_0BE0&DEV_0001", "slot 30", false, true, false});
    // Two adapters of one name, told apart by their place.
    list.push_back({Id(31), "Twin", "PCI\\VEN_F00D&DEV_C0DE", "slot 31", true, true, false});
    // The twins also share their hardware id, so the location is all that separates them. A member
    // given as plain "Twin" is ambiguous; one with "slot 32" is not.
    list.push_back({Id(32), "Twin", "PCI\\VEN_F00D&DEV_C0DE", "slot 32", true, true, false});
    return list;
}

const tvvt::PropertyTable& Table() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for every caller.
    static const tvvt::PropertyTable table = [] {
        // The braces zero the descriptors that are not filled in. The count has to match those
        // that are, so raise it when adding one.
        tvvt::PropertyTable t{};
        t.count = 2;
        // The good document asks for 9014, exactly the upper limit, and the out-of-range row asks
        // for 10000.
        t.descriptors[0] = {5, {}, u"*JumboPacket", u"Jumbo Packet", 1514, 1514, 9014, 0};
        // It has to be in the table for the 802.3ad row: without it, that team would be refused
        // for an unknown keyword instead of for its type.
        t.descriptors[1] = {9, {}, u"*TCPConnectionOffloadIPv4", u"TCP Connection Offload (IPv4)", 0, 0, 1, 0};
        return t;
    }();
    return table;
}

// Each call parses a new document, so a test may edit its copy freely. The first team uses most
// fields and both ways to write a member, a plain name and an object. The third leaves out nearly
// everything, to show what is filled in.
json Good() {
    return json::parse(R"({"version": 1, "teams": [
        {"name": "Uplink", "type": "failsafe", "members": ["P1", {"name": "P2"}], "preferredPrimary": "P1",
         "failback": "primary", "failbackDelay": 30, "staticMac": "02-AA-BB-CC-DD-EE",
         "vlans": [{"name": "Native", "id": 0, "tagged": false}, {"name": "Sales", "id": 10, "tagged": true}],
         "properties": {"*JumboPacket": 9014}},
        {"name": "Trunk", "type": "dynamic", "members": ["P3"], "lacpMode": "passive", "distribution": "mac"},
        {"type": "vlan", "members": ["P4"], "vlans": [{"id": 20}]}]})");
}

struct Read {
    std::vector<ParsedTeam> teams;
    std::vector<Problem> problems;
};

// The order matters: the two later steps work on the teams the first one made. All three add to
// one problem list, so problems come out by step first and by team second.
Read ReadAll(const json& document) {
    Read r;
    r.teams = ParseDocument(document, r.problems);
    ResolveAdapters(r.teams, Adapters(), r.problems);
    ResolveProperties(r.teams, Table(), r.problems);
    return r;
}

TEST(DesiredStateTest, AGoodDocumentReadsAsTheTeamsItDescribes) {
    Read r = ReadAll(Good());
    // The message is evaluated only when the check fails, and then there is a problem to index.
    ASSERT_TRUE(r.problems.empty()) << r.problems[0].Line();
    ASSERT_EQ(r.teams.size(), 3u);
    const Team& uplink = r.teams[0].team;
    EXPECT_EQ(uplink.members, (std::vector<win::GUID>{Id(1), Id(2)}));
    EXPECT_EQ(uplink.primary, Id(1));
    EXPECT_EQ(uplink.failback, tvvt::kFailbackPreferredPrimary);
    EXPECT_EQ(uplink.failbackDelay, 30u);
    // The document has this address in capitals. Addresses are kept in small letters, so two
    // spellings of one address compare equal.
    EXPECT_EQ(uplink.staticMac, "02-aa-bb-cc-dd-ee");
    EXPECT_EQ(uplink.vlans, (std::vector<Vlan>{{"Native", 0, false}, {"Sales", 10, true}}));
    EXPECT_EQ(uplink.properties, (std::map<std::string, std::uint32_t>{{"*JumboPacket", 9014}}));
    const Team& trunk = r.teams[1].team;
    EXPECT_EQ(trunk.lacp, tvvt::kLacpPassive);
    EXPECT_EQ(trunk.distribution, tvvt::kDistributionMacBased);
    // What is left out is what a new team gets: its own untagged VLAN, the default properties.
    EXPECT_EQ(trunk.vlans, (std::vector<Vlan>{{"Vlan0", 0, false}}));
    EXPECT_TRUE(trunk.properties.empty());
    // A Vlan team is named after its adapter, its VLAN as the library names one.
    const Team& vlanTeam = r.teams[2].team;
    // The document gives this team neither a team name nor a VLAN name: "P4" comes from its one
    // member and "Vlan20" from the id 20. Tagged is likewise assumed when left out.
    EXPECT_EQ(vlanTeam.name, "P4");
    EXPECT_EQ(vlanTeam.vlans, (std::vector<Vlan>{{"Vlan20", 20, true}}));
}

TEST(DesiredStateTest, AnAdapterIsFoundByNameElseByHardwareIdAndLocation) {
    json document = Good();
    // Three ways to a match: P1 by its name, "Renamed" by hardware id and "slot 2", which is P2,
    // and "Twin" by name with the location deciding between the two.
    document["teams"][0]["members"] = json::parse(
        R"([{"name": "P1"}, {"name": "Renamed", "hardwareId": "PCI\\VEN_F00D&DEV_C0DE", "location": "slot 2"},
            {"name": "Twin", "hardwareId": "PCI\\VEN_F00D&DEV_C0DE", "location": "slot 32"}])");
    Read r = ReadAll(document);
    ASSERT_TRUE(r.problems.empty()) << r.problems[0].Line();
    EXPECT_EQ(r.teams[0].team.members, (std::vector<win::GUID>{Id(1), Id(2), Id(32)}));
}

TEST(DesiredStateTest, EachBrokenRuleIsRefusedWithTheLibrarysCode) {
    using Edit = std::function<void(json&)>;
    // The inner lambda copies the field and the value, because the edit runs long after this call
    // has returned.
    auto team0 = [](const char* field, json value) -> Edit { return [=](json& d) { d["teams"][0][field] = value; }; };
    auto vlans0 = [](const char* text) -> Edit { return [=](json& d) { d["teams"][0]["vlans"] = json::parse(text); }; };
    // The table holds one broken rule per row, and the loop insists on exactly one problem. An
    // edit that would break a second rule has to change more of the document to avoid it.
    struct Row {
        const char* quirk;
        Edit edit;
        tvvt::ResultCode code;
        const char* says;
    } rows[] = {
        {"no version", [](json& d) { d.erase("version"); }, 50058, "version: is missing"},
        {"a later version", [](json& d) { d["version"] = 2; }, 50058, "2 is not a version"},
        {"no teams list", [](json& d) { d.erase("teams"); }, 50058, "teams: is missing"},
        {"an unknown field", team0("colour", "blue"), 50058, "colour: is not a field"},
        {"an invalid team name", team0("name", "Up/link"), 50058,
         "name: 1 to 259 letters, digits, spaces, '-' and '_', with at least one letter or digit"},
        {"two teams of one name", [](json& d) { d["teams"][1]["name"] = "Uplink"; }, 50010,
         "another team of the document has this name"},
        {"an unknown type", team0("type", "mesh"), 50058, "type takes failsafe|static|dynamic|slb|vlan"},
        {"no members", [](json& d) { d["teams"][1]["members"] = json::array(); }, 50007, "at least one adapter"},
        {"17 members",
         [](json& d) {
             // The other teams are dropped first. P1, P2 and P4 belong to them, and listing these
             // here as well would add problems about adapters in two teams.
             d["teams"] = json::array({d["teams"][1]}),
             d["teams"][0]["members"] = json{"P1",  "P2",  "P3",  "P4",  "P5",  "P6",  "P7",  "P8", "P9",
                                             "P10", "P11", "P12", "P13", "P14", "P15", "P16", "P17"};
         },
         50057, "at most 16"},
        {"an adapter this machine does not have", team0("members", json{"P1", "Port 9"}), 50018,
         "member \"Port 9\" is not an adapter of this machine"},
        {"a name two adapters have", team0("members", json{"P1", "Twin"}), 50018, "names more than one adapter"},
        {"an adapter in two teams", [](json& d) { d["teams"][1]["members"] = json{"P2"}; }, 50017,
         "is also a member of teams[0]"},
        {"no maker adapter", [](json& d) { d["teams"][1]["members"] = json{"Other"}; }, 50007,
         "at least one maker adapter"},
        {"a primary that is not a member", team0("preferredPrimary", "P5"), 50008, "is not a member"},
        {"failback on an 802.3ad team", [](json& d) { d["teams"][1]["failback"] = "auto"; }, 50058,
         "failback: applies to Failsafe teams only"},
        {"a delay too long", team0("failbackDelay", 300), 50048, "failbackDelay: a whole number from 0 to 299"},
        {"load balancing without a mode",
         [](json& d) {
             // Changing the type alone would leave an LACP mode on a team that is no longer
             // 802.3ad, so that field goes too. What remains to refuse is the distribution "none".
             d["teams"][1]["type"] = "slb", d["teams"][1].erase("lacpMode"), d["teams"][1]["distribution"] = "none";
         },
         50006, "needs auto or mac"},
        {"a multicast MAC", team0("staticMac", "01-00-5E-00-00-01"), 50060, "is not a usable address"},
        {"a tagged VLAN with id 0", vlans0(R"([{"name": "A", "id": 0, "tagged": true}])"), 50022,
         "VLAN Id 0 is not allowed"},
        {"an untagged VLAN with an id", vlans0(R"([{"name": "A", "id": 5, "tagged": false}])"), 50022,
         "A non-zero VLAN Id is not allowed"},
        {"a VLAN id above 4094", vlans0(R"([{"name": "A", "id": 4095}])"), 50022, "range 1 to 4094"},
        {"one VLAN id twice", vlans0(R"([{"name": "A", "id": 7}, {"name": "B", "id": 7}])"), 50024,
         "VLAN id 7 is given twice"},
        {"one VLAN name twice", vlans0(R"([{"name": "A", "id": 7}, {"name": "A", "id": 8}])"), 50025,
         "\"A\" is given twice"},
        {"two untagged VLANs (both have id 0)",
         vlans0(R"([{"name": "A", "tagged": false}, {"name": "B", "id": 0, "tagged": false}])"), 50024,
         "VLAN id 0 is given twice"},
        {"65 VLANs",
         [](json& d) {
             // Ids 1 to 65 are distinct and within range, and the names are left to be filled in,
             // so only the limit of 64 is broken.
             json vlans = json::array();
             for (int i = 1; i <= 65; ++i) vlans.push_back({{"id", i}});
             d["teams"][0]["vlans"] = vlans;
         },
         50031, "at most 64 VLANs"},
        {"an untagged VLAN on a Vlan team",
         [](json& d) { d["teams"][2]["vlans"] = json::parse(R"([{"name": "U", "tagged": false}])"); }, 50023,
         "tagged VLANs only"},
        {"a Vlan team without VLANs", [](json& d) { d["teams"][2]["vlans"] = json::array(); }, 50058,
         "needs at least one tagged VLAN"},
        {"an unknown property", team0("properties", json{{"*Turbo", 1}}), 50037, "no team property has the keyword"},
        {"a property out of range", team0("properties", json{{"*JumboPacket", 10000}}), 50058, "is out of range"},
        {"TCP offload on an 802.3ad team",
         [](json& d) {
             // The edit goes to the second team because the rule depends on its type, "dynamic".
             // The value 1 is within the property's range and is refused for the team, not for
             // itself.
             d["teams"][1]["properties"] = json{{"*TCPConnectionOffloadIPv4", 1}};
         },
         50058, "Enabling TCP Connection Offload on 802.3ad teams is not supported."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        json document = Good();
        row.edit(document);
        Read r = ReadAll(document);
        // A wrong size with a list that is not empty means at least two problems, so index 1
        // exists and shows the unexpected one. The assertion also guards the index 0 used below.
        ASSERT_EQ(r.problems.size(), 1u) << (r.problems.empty() ? "none" : r.problems[1].Line());
        // The code and the text are checked separately, since many rules share 50058 and only the
        // words tell them apart.
        EXPECT_EQ(r.problems[0].code, row.code) << r.problems[0].Line();
        EXPECT_NE(r.problems[0].text.find(row.says), std::string::npos) << r.problems[0].Line();
    }
}

TEST(DesiredStateTest, EveryProblemOfTheDocumentIsReportedAtOnce) {
    json document = Good();
    // Two of the three mistakes can be seen in the document alone. "Port 9" needs the list of
    // adapters, so it is found in a later step.
    document["teams"][0]["failbackDelay"] = 300;
    document["teams"][1]["members"] = json{"Port 9"};
    document["teams"][2]["vlans"] = json::array();
    Read r = ReadAll(document);
    ASSERT_EQ(r.problems.size(), 3u);
    EXPECT_EQ(r.problems[0].where, "teams[0] \"Uplink\"");
    // The place carries a name only if the document gave one. The third team has none, so its
    // index stands alone.
    EXPECT_EQ(r.problems[1].where, "teams[2]");
    // The second team comes last because its problem arises in ResolveAdapters, after the whole
    // document has been parsed.
    EXPECT_EQ(r.problems[2].where, "teams[1] \"Trunk\"");
}

TEST(DesiredStateTest, TheDocumentOfAConfigurationReadsBackAsIt) {
    Read first = ReadAll(Good());
    ASSERT_TRUE(first.problems.empty());
    Config config;
    for (const ParsedTeam& p : first.teams) config.teams.push_back(p.team);
    // Going through text and back, as a saved file would, also catches a value that does not
    // survive being written.
    json written = json::parse(ToDocument(config, Adapters(), {"*JumboPacket"}).dump());
    Read again = ReadAll(written);
    ASSERT_TRUE(again.problems.empty()) << again.problems[0].Line();
    ASSERT_EQ(again.teams.size(), config.teams.size());
    // Whole teams are compared after their adapters are resolved, so a field lost in writing shows
    // up here unless its default is the same.
    for (std::size_t t = 0; t < config.teams.size(); ++t) EXPECT_EQ(again.teams[t].team, config.teams[t]);
    // Members are written with what finds them on another machine.
    EXPECT_EQ(written["teams"][0]["members"][1],
              (json{{"name", "P2"}, {"hardwareId", "PCI\\VEN_F00D&DEV_C0DE"}, {"location", "slot 2"}}));
    // A Failsafe team has no LACP mode and the third team no static MAC. Such fields are left out
    // rather than written empty.
    EXPECT_FALSE(written["teams"][0].contains("lacpMode"));
    EXPECT_FALSE(written["teams"][2].contains("staticMac"));
}

}  // namespace
