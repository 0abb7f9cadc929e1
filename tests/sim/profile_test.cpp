// Profiles: the default machine, a full round trip, and one broken field per case, named.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/profile.h"
#include "platform/text.h"
#include "sim/machine.h"

namespace {

using nlohmann::json;

// The length test comes first, so a text shorter than the prefix is a plain mismatch. After it
// only the first n units are compared, and whatever follows the prefix is ignored.
bool StartsWithNoCase(const std::u16string& text, const char16_t* prefix) {
    std::size_t n = win::WideLength(prefix);
    return text.size() >= n && win::WideCompareNoCase(text.c_str(), prefix, n) == 0;
}

// Counts by property instead of naming adapters, so the default machine can be rearranged as long
// as it keeps this variety. Some counts are exact and some are minimums; adding an adapter outside
// the family breaks the exact `others` count.
TEST(DefaultProfileTest, IsAMachineWorthLookingAt) {
    core::Profile p = sim::DefaultProfile();
    int maker = 0, converged = 0, partitions = 0, disabled = 0, unplugged = 0, others = 0, unflaggedFamily = 0;
    for (auto& a : p.adapters) {
        // Family membership is read from the hardware id, not from the `maker` flag, which is what
        // lets the flag be checked against it below.
        bool family = StartsWithNoCase(a.hardwareId, core::kMakerHardwareIdPrefix) ||
                      StartsWithNoCase(a.hardwareId, core::kConvergedAdapterHardwareId);
        // Each bool adds 0 or 1, so every adapter lands in exactly one of `maker` and `others`.
        maker += family;
        others += !family;
        converged += a.cna;
        partitions += a.npar;
        disabled += !a.enabled;
        unplugged += a.cable == core::Cable::Unplugged;
        unflaggedFamily += family && !a.maker;
    }
    EXPECT_GE(maker, 6);
    EXPECT_EQ(others, 2);
    EXPECT_EQ(converged, 1);
    EXPECT_EQ(partitions, 2);
    EXPECT_GE(disabled, 1);
    EXPECT_GE(unplugged, 1);
    EXPECT_GE(unflaggedFamily, 1);  // one whose standing depends on the driver version
    EXPECT_TRUE(p.teams.empty());
    // These pin how many units StartsWithNoCase compares. For scale, an id written like
    // PCI\VEN_F00D&DEV_CAFE is 4 + 8 + 1 + 8 = 21 units long.
    EXPECT_EQ(std::u16string_view(core::kMakerHardwareIdPrefix).size(), 21u);
    EXPECT_EQ(std::u16string_view(core::kConvergedAdapterHardwareId).size(), 21u);
}

// Compares JSON with JSON: the form made from the parsed text against the form after one more trip
// through ProfileFromJson. Defaults filled in by the first parse therefore stand on both sides.
TEST(ProfileTest, EveryFieldSurvivesARoundTrip) {
    // In a raw string the doubled backslashes reach the JSON parser as written, and the parser
    // turns each pair into one. The second adapter gives only id, name and hardwareId, so it also
    // covers leaving out the rest.
    const char* text = R"({
      "os": {"major": 5, "minor": 2, "build": 3790},
      "systemDirectory": "D:\\WINNT\\system32",
      "netshell": {"loadable": true, "NcFreeNetconProperties": false},
      "components": ["zv_team_p", "ms_tcpip"],
      "adapters": [
        {"id": "{7E5A0001-F00D-4C0D-8E00-000000000001}", "name": "A", "hardwareId": "PCI\\VEN_F00D&DEV_CAFE",
         "location": "slot 1", "maker": true, "cable": "unplugged", "enabled": false, "present": false,
         "connection": false, "mac": "00-0E-1E-00-00-01", "connectionStatus": "hardware-malfunction",
         "connectionName": "Uplink", "cna": true, "npar": true, "physicalFunctionKey": 3,
         "physicalDeviceKey": 18446744073709551615, "deviceOpenError": 31, "properties": {"*JumboPacket": 4088}},
        {"id": "{7E5A0002-F00D-4C0D-8E00-000000000002}", "name": "B", "hardwareId": "PCI\\VEN_0BE0&DEV_0001"}
      ],
      "files": [{"path": "tolvex.dll", "version": "4.7.16.3"}, {"path": "C:\\readme.txt"}],
      "registry": {"HKLM\\SOFTWARE\\Trevik": {"readOnly": true, "values": {
          "Count": 3, "Name": "Mivora", "Big": {"type": "REG_QWORD", "data": 5000000000},
          "List": {"type": "REG_MULTI_SZ", "data": ["a", "b"]}, "Blob": {"type": "REG_BINARY", "hex": "00ff"}}}},
      "teams": [{"id": "{7E5A7001-F00D-4C0D-8E00-000000000001}", "type": "802.3ad-dynamic", "name": "T",
                 "failback": 0, "distribution": 2, "lacpMode": 1, "failbackDelay": 30,
                 "preferredPrimary": "{7E5A0002-F00D-4C0D-8E00-000000000002}", "staticMac": "02-00-00-00-00-01",
                 "members": ["{7E5A0002-F00D-4C0D-8E00-000000000002}"],
                 "virtuals": [{"id": "{7E5A7101-F00D-4C0D-8E00-000000000001}", "name": "V", "tagged": 7, "vlanId": 4094}],
                 "properties": {"*RSS": 0}}],
      "faults": [{"call": "INetCfg::Apply", "error": 5, "times": 2, "after": 1},
                 {"call": "NotifyObject::*", "reboot": true}],
      "lockHolds": [{"holder": "H", "until": 4102444800}]
    })";
    core::Profile p = core::ParseProfile(text);
    json once = core::ProfileToJson(p);
    EXPECT_EQ(core::ProfileToJson(core::ProfileFromJson(once)), once);
    // This is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold exactly, so
    // the key has to stay unsigned all the way.
    EXPECT_EQ(p.adapters[0].physicalDeviceKey, 18446744073709551615ull);
    EXPECT_EQ(p.teams[0].virtuals[0].tagged, 7u);  // kept as stored
    EXPECT_EQ(p.teams[0].properties.at(0), 0u);
    EXPECT_EQ(p.teams[0].properties.at(5), 1514u);  // the rest are the defaults
    // The second fault gives `reboot` in place of an error number and still ends up with a code.
    // Read as an HRESULT, its top bit is clear, so it counts as a success.
    EXPECT_EQ(p.faults[1].code, 0x0004A020u);
}

TEST(ProfileTest, MalformedProfileNamesTheField) {
    // The pairs of a valid adapter without the braces, so that a case can append one bad pair to
    // it.
    const char* adapter = R"("id": "{7E5A0001-F00D-4C0D-8E00-000000000001}", "name": "A", "hardwareId": "PCI\\X")";
    // `extra` must begin with a comma, because it is pasted right after the last pair.
    auto adapters = [&](const std::string& extra) {
        return "{\"adapters\": [{" + std::string(adapter) + extra + "}]}";
    };
    // The machine around the team holds one valid adapter, so a case can name its id as known to
    // the machine yet not a member of the team.
    auto team = [&](const std::string& body) {
        return "{\"adapters\": [{" + std::string(adapter) + "}], \"teams\": [{" + body + "}]}";
    };
    const std::string teamId = R"("id": "{7E5A7001-F00D-4C0D-8E00-000000000001}", "name": "T")";
    struct Case {
        const char* quirk;
        std::string json;
        const char* field;
    };
    // Text that cannot be read as JSON is charged to "profile" as a whole; 1E400 belongs there
    // because it exceeds the range of a double. Other paths count from zero and point at the later
    // offender, so of two equal adapters the second is blamed, as adapters[1].id. VLAN id 4095
    // fails just above the 4094 that the round trip accepts.
    const Case cases[] = {
        {"not JSON", "{", "profile"},
        {"a number too large for any field", R"({"os": {"major": 1E400}})", "profile"},
        {"unknown top field", R"({"adapterz": []})", "adapterz"},
        {"adapter id not a GUID", R"({"adapters": [{"id": "x", "name": "A", "hardwareId": "H"}]})", "adapters[0].id"},
        {"adapter without a name",
         R"({"adapters": [{"id": "{7E5A0001-F00D-4C0D-8E00-000000000001}", "hardwareId": "H"}]})", "adapters[0].name"},
        {"unknown adapter field", adapters(R"(, "name2": 1)"), "adapters[0].name2"},
        {"name longer than its field",
         R"({"adapters": [{"id": "{7E5A0001-F00D-4C0D-8E00-000000000001}", "hardwareId": "H", "name": ")" +
             std::string(80, 'x') + "\"}]}",
         "adapters[0].name"},
        {"cable neither way", adapters(R"(, "cable": "loose")"), "adapters[0].cable"},
        {"bad MAC", adapters(R"(, "mac": "00-11")"), "adapters[0].mac"},
        {"unknown connection status", adapters(R"(, "connectionStatus": "asleep")"), "adapters[0].connectionStatus"},
        {"negative device error", adapters(R"(, "deviceOpenError": -1)"), "adapters[0].deviceOpenError"},
        {"property out of range", adapters(R"(, "properties": {"*JumboPacket": 20000})"),
         "adapters[0].properties.*JumboPacket"},
        {"unknown property", adapters(R"(, "properties": {"*Turbo": 1})"), "adapters[0].properties.*Turbo"},
        {"duplicate adapter", R"({"adapters": [{)" + std::string(adapter) + "}, {" + adapter + "}]}", "adapters[1].id"},
        {"old system", R"({"os": {"major": 4}})", "os.major"},
        {"bad version", R"({"files": [{"path": "a.dll", "version": "1.2.3"}]})", "files[0].version"},
        {"registry path without hive", R"({"registry": {"SYSTEM\\X": {}}})", "registry.SYSTEM\\X"},
        {"registry value of no type",
         R"({"registry": {"HKLM\\X": {"values": {"V": {"type": "REG_WEIRD", "data": 1}}}}})",
         "registry.HKLM\\X.values.V.type"},
        {"team type 7", team(teamId + R"(, "type": 7)"), "teams[0].type"},
        {"member nobody has", team(teamId + R"(, "type": 1, "members": ["{7E5A0009-F00D-4C0D-8E00-000000000009}"])"),
         "teams[0].members[0]"},
        {"primary that is no member",
         team(teamId + R"(, "type": 1, "preferredPrimary": "{7E5A0001-F00D-4C0D-8E00-000000000001}")"),
         "teams[0].preferredPrimary"},
        {"VLAN id 4095",
         team(
             teamId +
             R"(, "type": 1, "virtuals": [{"id": "{7E5A7101-F00D-4C0D-8E00-000000000001}", "name": "V", "vlanId": 4095}])"),
         "teams[0].virtuals[0].vlanId"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quirk);
        try {
            core::ParseProfile(c.json);
            // Reached only when ParseProfile returns normally. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const core::ProfileError& e) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The colon ends the path: without it, an error about adapters[0].name2 would
            // also satisfy a case expecting adapters[0].name.
            EXPECT_EQ(std::string(e.what()).rfind(std::string(c.field) + ":", 0), 0u) << e.what();
        }
    }
}

}  // namespace
