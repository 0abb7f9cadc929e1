// The bonding driver's names of its numbers, read both ways, and the text of a MAC address.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kernel/names.h"
#include "kernel/owned.h"

namespace kernel {
namespace {

// Checks the conversions between the bonding driver's numbers and their names, and between MAC
// addresses and their text. The first test sends every byte value through each table and back,
// then tries spellings that must not be accepted. The second does the same for MAC text and ends
// with the owned record's JSON, whose reader has to reject a malformed address.
TEST(KernelNameTables, EveryNameGivesItsValueBackAndAnUnknownIsNeither) {
    struct Table {
        const char* what;
        std::string_view (*name)(std::uint8_t);
        std::optional<std::uint8_t> (*value)(std::string_view);
        int count;                                                    // the values the kernel's header names
        // Pairs a name with the header's constant: a table shifted by one place would still pass
        // the round trip, but not this.
        std::vector<std::pair<std::uint8_t, std::string_view>> used;  // those the machine relies on
    };
    const Table tables[] = {
        {"bond modes",
         BondModeName,
         BondModeByName,
         7,
         {{BOND_MODE_ACTIVEBACKUP, "active-backup"},
          {BOND_MODE_XOR, "balance-xor"},
          {BOND_MODE_8023AD, "802.3ad"},
          {BOND_MODE_TLB, "balance-tlb"},
          {BOND_MODE_ALB, "balance-alb"}}},
        {"hash policies",
         XmitHashPolicyName,
         XmitHashPolicyByName,
         6,
         {{BOND_XMIT_POLICY_LAYER2, "layer2"}, {BOND_XMIT_POLICY_LAYER34, "layer3+4"}}},
        {"link states",
         LinkStateName,
         LinkStateByName,
         4,
         {{BOND_LINK_UP, "up"}, {BOND_LINK_FAIL, "going down"}, {BOND_LINK_DOWN, "down"}}},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.what);
        int named = 0;
        for (int v = 0; v < 256; ++v) {
            std::string_view name = t.name(static_cast<std::uint8_t>(v));
            // An empty name means that the table does not know the value.
            if (name.empty()) {
                continue;
            }
            ++named;
            // The lookup gives an optional, and an empty one equals no number, so a missing name
            // fails here too.
            EXPECT_EQ(t.value(name), v) << name;
        }
        EXPECT_EQ(named, t.count);
        for (auto& [value, name] : t.used) {
            EXPECT_EQ(t.name(value), name);
            EXPECT_EQ(t.value(name), value);
        }
        // The kernel's spelling only: not another case, not sysfs's "NAME VALUE", not a number.
        for (std::string_view unknown : {"", "Up", "UP", "up ", "802.3AD", "active-backup 1", "1", "bogus"})
            EXPECT_FALSE(t.value(unknown)) << unknown;
    }
}

TEST(KernelMacText, FormatsLowerCaseAndParsesOnlySixGroups) {
    const Mac mac{0x02, 0xaa, 0x00, 0x0f, 0xf0, 0xff};
    EXPECT_EQ(MacText(mac), "02:aa:00:0f:f0:ff");
    EXPECT_EQ(ParseMac(MacText(mac)), mac);
    // Reading is more lenient than writing: upper case and single digits pass, so "2" is read as
    // 02.
    EXPECT_EQ(ParseMac("2:AA:0:f:F0:ff"), mac);
    for (const char* bad : {"", "02:aa:00:0f:f0", "02:aa:00:0f:f0:ff:01", "02:aa:00:0f:f0:fg", "02-aa-00-0f-f0-ff",
                            "002:aa:00:0f:f0:ff", "02:aa:00:0f:f0:ff ", " 02:aa:00:0f:f0:ff", "02:aa::0f:f0:ff"})
        EXPECT_FALSE(ParseMac(bad)) << bad;
    // The machine's record refuses what is not one, naming it.
    try {
        // Five groups instead of six. The reader must throw; reaching the next line is the
        // failure.
        OwnedFromJson(R"({"links": [], "members": {}, "staticMacs": {"zvtx": "02:aa:00:0f:f0"}})");
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("\"02:aa:00:0f:f0\" is not a MAC address"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace kernel
