// The driver answers, addresses and switch ports a profile gives an adapter.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/profile.h"
#include "tvvtapi/driver_records.h"

namespace {

using nlohmann::json;

// Builds small JSON profiles, parses them with core::ProfileFromJson and checks the structs that
// come out. A base adapter with an id, a name and a hardware id is overlaid with the fields under
// test, then wrapped in a one-adapter profile. The tests of good input also write the profile back
// with ProfileToJson and parse it again, so a field that is read but not written shows up as a
// failure. The test of bad input expects a ProfileError whose text holds the path of the field and
// the complaint.
json Adapter(json extra) {
    json a = {{"id", "{7E5A0001-F00D-4C0D-8E00-000000000001}"},
              {"name", "A"},
              {"hardwareId", "PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0001F00D&REV_02"}};
    // An empty {} argument arrives here as a JSON null, and update() throws on anything but an
    // object, so null has to mean "no extra fields". Keys in extra replace those of the base.
    if (!extra.is_null()) a.update(extra);
    return a;
}

core::Profile WithAdapter(json extra) {
    return core::ProfileFromJson({{"adapters", {Adapter(std::move(extra))}}});
}

TEST(DriverProfileTest, FieldsAreReadAndSurviveTheStateFile) {
    // The values differ from the defaults where the test knows them: half duplex, a trafficRate of
    // 0, passive LACP. A field lost on the way would fall back to its default and be noticed.
    // 5000000000 does not fit in 32 bits, so it also catches a narrowed counter.
    core::Profile p = WithAdapter({{"linkSpeedMbps", 10000},
                                   {"duplex", "half"},
                                   {"pciGeneration", 3},
                                   {"pciLanes", 8},
                                   {"bytesSent", 5000000000ull},
                                   {"bytesReceived", 7},
                                   {"trafficRate", 0},
                                   {"unansweredOids", {"pciGeneration", "0x00010107"}},
                                   {"bindError", 4},
                                   {"ipAddress", "10.1.2.3"},
                                   {"switch", {{"system", "00-1B-2C-00-00-0A"}, {"port", 7}, {"lacp", "passive"}}}});
    core::Profile again = core::ProfileFromJson(core::ProfileToJson(p));
    // The same checks run on the first parse and on the one that went through JSON, so a failure
    // in both points at reading and a failure in the second alone at writing.
    for (const core::Profile* q : {&p, &again}) {
        const core::AdapterProfile& a = q->adapters.at(0);
        EXPECT_EQ(a.driver.linkSpeedMbps, 10000u);
        EXPECT_FALSE(a.driver.fullDuplex);
        EXPECT_EQ(a.driver.pciGeneration, 3u);
        EXPECT_EQ(a.driver.pciLanes, 8u);
        EXPECT_EQ(a.driver.bytesSent, 5000000000ull);
        EXPECT_EQ(a.driver.bytesReceived, 7u);
        EXPECT_EQ(a.driver.trafficRate, 0u);
        // An OID may be given by field name or as a hex string. Both end up as numbers in the
        // order listed, here pciGeneration first and then 0x00010107, the link speed OID.
        EXPECT_EQ(a.driver.unansweredOids,
                  (std::vector<std::uint32_t>{tvvt::OID_VENDOR_PCI_GENERATION, tvvt::OID_GEN_LINK_SPEED}));
        EXPECT_EQ(a.bindError, 4u);
        EXPECT_EQ(a.ipAddress, "10.1.2.3");
        // The input has an address but no mask, so this value is filled in by the parser.
        EXPECT_EQ(a.ipMask, "255.255.255.0");
        // The assertion has to stop the test here, since the lines below dereference the optional.
        ASSERT_TRUE(a.switchPort);
        EXPECT_EQ(a.switchPort->system[5], 0x0A);
        EXPECT_EQ(a.switchPort->port, 7);
        EXPECT_EQ(a.switchPort->key, 1) << "the default key";
        EXPECT_EQ(a.switchPort->priority, 32768);
        EXPECT_EQ(a.switchPort->lacp, core::SwitchLacp::Passive);
    }
    // With no extra fields this shows the defaults, the opposite of what was set above: full
    // duplex, a nonzero traffic rate and no switch port.
    core::Profile plain = WithAdapter({});
    EXPECT_TRUE(plain.adapters[0].driver.fullDuplex);
    EXPECT_GT(plain.adapters[0].driver.trafficRate, 0u) << "counters move unless told otherwise";
    EXPECT_FALSE(plain.adapters[0].switchPort);
}

TEST(DriverProfileTest, VirtualAdaptersKeepTheirStateAndAddress) {
    json team = {{"id", "{7EA40001-0000-0000-0000-000000000001}"},
                 {"type", "failsafe"},
                 {"name", "T"},
                 {"members", {"{7E5A0001-F00D-4C0D-8E00-000000000001}"}},
                 {"virtuals",
                  {{{"id", "{7EB50001-0000-0000-0000-000000000001}"}, {"name", "Vlan0"}, {"enabled", false}},
                   {{"id", "{7EB50002-0000-0000-0000-000000000002}"},
                    {"name", "Vlan5"},
                    {"ipAddress", "10.0.5.1"},
                    {"ipMask", "255.255.0.0"}}}}};
    core::Profile p = core::ProfileFromJson({{"adapters", {Adapter({})}}, {"teams", {team}}});
    // The checks below look at the second parse, so they cover reading and writing at once.
    core::Profile again = core::ProfileFromJson(core::ProfileToJson(p));
    const auto& v = again.teams.at(0).virtuals;
    EXPECT_FALSE(v.at(0).enabled);
    EXPECT_TRUE(v.at(0).ipAddress.empty());
    // The second virtual adapter does not mention "enabled", so true is the default, while the
    // explicit false of the first has to survive being written.
    EXPECT_TRUE(v.at(1).enabled);
    EXPECT_EQ(v.at(1).ipAddress, "10.0.5.1");
    EXPECT_EQ(v.at(1).ipMask, "255.255.0.0");
}

TEST(DriverProfileTest, BadFieldsAreNamed) {
    struct Case {
        json extra;
        // Compared as a substring, so a row may stop early: "must be one of linkSpeed" matches
        // without repeating the whole list of names that follows.
        const char* message;
    } cases[] = {
        {{{"linkSpeedMbps", -1}}, "adapters[0].linkSpeedMbps: must be a whole number"},
        {{{"duplex", "auto"}}, "adapters[0].duplex: must be \"full\" or \"half\""},
        {{{"bytesSent", "many"}}, "adapters[0].bytesSent: must be a number"},
        {{{"unansweredOids", "duplex"}}, "adapters[0].unansweredOids: must be an array"},
        {{{"unansweredOids", {"duplex", "speed"}}}, "adapters[0].unansweredOids[1]: must be one of linkSpeed"},
        {{{"ipAddress", "10.0.0.256"}}, "adapters[0].ipAddress: must be an IPv4 address"},
        {{{"ipAddress", "10.0.0"}}, "adapters[0].ipAddress: must be an IPv4 address"},
        {{{"ipMask", "255.0.0.0"}}, "adapters[0].ipMask: needs an ipAddress"},
        {{{"switch", {{"port", 1}}}}, "adapters[0].switch.system: is missing"},
        {{{"switch", {{"system", "00-1B-2C-00-00-0A"}}}}, "adapters[0].switch.port: is missing"},
        {{{"switch", {{"system", "00-1B-2C-00-00-0A"}, {"port", 0}}}}, "adapters[0].switch.port: must be from 1"},
        {{{"switch", {{"system", "00-1B-2C-00-00-0A"}, {"port", 1}, {"key", 70000}}}},
         "adapters[0].switch.key: must be a whole number from 0 to 65535"},
        {{{"switch", {{"system", "00-1B-2C-00-00-0A"}, {"port", 1}, {"lacp", "on"}}}},
         "adapters[0].switch.lacp: must be \"active\", \"passive\" or \"off\""},
        {{{"switch", {{"system", "00-1B-2C-00-00-0A"}, {"port", 1}, {"speed", 1}}}},
         "adapters[0].switch.speed: unknown field"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.extra.dump());
        try {
            WithAdapter(c.extra);
            // Reached when no exception was thrown, which means the bad field got through. An
            // exception of another type is not caught here and fails the test through gtest.
            ADD_FAILURE() << "accepted";
        } catch (const core::ProfileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
