/*
 * Runs tables of inputs and expected results through two checks that need no machine: reading a
 * MAC address from text and judging a name. Each row carries a note on its case, which the trace
 * prints when the row fails.
 */
#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "tvvtapi/tvvtapi.h"

namespace {

using Mac = std::array<std::uint8_t, 6>;

struct MacCase {
    const char* quirk;
    std::u16string text;
    tvvt::ResultCode expected;
    Mac bytes;  // only read on success
};

TEST(ParseMac, Table) {
    const Mac kAdapter{0x00, 0x0E, 0x1E, 0xAA, 0xBB, 0xCC};
    // 50000 is success. 50059 means a broken form, such as a doubled separator or a thirteenth
    // digit; 50011 means too few digits or all zero; 50060 is multicast and 50061 broadcast. The
    // lowest bit of the first byte marks multicast: 0x0B (00001011) is refused, 0x02 (00000010)
    // passes.
    const MacCase cases[] = {
        {"dashes, lower-case digits are upper-cased", u"00-0e-1e-aa-bb-cc", 50000, kAdapter},
        {"colons", u"00:0E:1E:AA:BB:CC", 50000, kAdapter},
        {"no separators", u"000E1EAABBCC", 50000, kAdapter},
        {"leading and trailing separators, mixed kinds", u"-00 0E-1E:AA BB-CC-", 50000, kAdapter},
        {"separators need not fall between pairs", u"0-00E1EA-ABBC-C", 50000, kAdapter},
        {"locally administered unicast", u"02-00-00-00-00-01", 50000, {0x02, 0, 0, 0, 0, 0x01}},
        {"every byte value converts", u"F2:34:56:78:9a:bC", 50000, {0xF2, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
        {"two separators in a row", u"00--0E-1E-AA-BB-CC", 50059, {}},
        {"two trailing separators", u"00-0E-1E-AA-BB-CC--", 50059, {}},
        {"five groups", u"00-0E-1E-AA-BB", 50011, {}},
        {"eleven digits", u"000E1EAABBC", 50011, {}},
        {"seven groups", u"00-0E-1E-AA-BB-CC-DD", 50059, {}},
        {"thirteenth digit", u"000E1EAABBCC0", 50059, {}},
        {"non-hex letter", u"0G-0E-1E-AA-BB-CC", 50059, {}},
        {"tab is no separator", u"00\t0E-1E-AA-BB-CC", 50059, {}},
        {"full-width digit", u"\uFF10\uFF10-0E-1E-AA-BB-CC", 50059, {}},
        {"broadcast, reported before multicast", u"ff-ff-ff-ff-ff-ff", 50061, {}},
        {"all zero", u"00-00-00-00-00-00", 50011, {}},
        {"multicast 01", u"01-00-5E-00-00-01", 50060, {}},
        {"multicast 0B", u"0B-11-22-33-44-55", 50060, {}},
        {"multicast lower-case f", u"0f-11-22-33-44-55", 50060, {}},
        {"empty", u"", 50011, {}},
        {"only a separator", u"-", 50011, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quirk);
        Mac out;
        // This pattern must survive each refusal: the output is written only once the whole text
        // has been accepted.
        out.fill(0xA5);
        EXPECT_EQ(tvvt::tvvt_parse_mac(c.text.c_str(), out.data()), c.expected);
        if (c.expected == 50000) {
            EXPECT_EQ(out, c.bytes);
        } else {
            Mac untouched;
            untouched.fill(0xA5);
            EXPECT_EQ(out, untouched);
        }
    }
}

struct NameCase {
    const char* quirk;
    std::u16string name;
    bool valid;
};

TEST(IsValidName, Table) {
    // A name needs at least one letter or digit, and letters outside ASCII count. Spaces, dashes
    // and underscores may go with them but are not enough alone; other characters spoil the name
    // wherever they stand.
    const NameCase cases[] = {
        {"letters, space and digit", u"Team 1", true},
        {"underscore", u"vlan_10", true},
        {"dash", u"A-B", true},
        {"letters outside ASCII", win::Utf8ToUtf16("\xC3\x89quipe"), true},
        {"a single digit", u"7", true},
        {"leading and trailing spaces", u"  Team  ", true},
        {"empty", u"", false},
        {"three spaces", u"   ", false},
        {"only symbols", u"-_-", false},
        {"hash", u"Team#1", false},
        {"tab", u"Team\t1", false},
        {"dot", u"Team.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quirk);
        EXPECT_EQ(tvvt::tvvt_is_valid_name(c.name.c_str()), c.valid);
    }
}

}  // namespace
