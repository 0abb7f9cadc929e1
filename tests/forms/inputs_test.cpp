// Names, numbers, MAC texts, the default team name and the order of a team's checks.
#include <gtest/gtest.h>

#include <memory>

#include "forms/mac_text.h"
#include "forms/numbers.h"
#include "forms/team_form.h"
#include "forms/team_name.h"
#include "platform/text.h"
#include "tvvtapi/records.h"

namespace {

// Each text must give exactly the listed value or be refused as a whole, without trimming or
// reading a valid beginning. 4294967301 is 4294967296 + 5, so a parser that kept only the low 32
// bits would take it for a delay of 5.
TEST(ParseNumber, IsStrictAndBounded) {
    struct Row {
        const char* quirk;
        std::u16string text;
        std::optional<std::uint32_t> delay;  // as a failback delay (0 to 299)
    } rows[] = {
        {"zero", u"0", 0},
        {"upper bound", u"299", 299},
        {"leading zeros", u"030", 30},
        {"one past the range", u"300", std::nullopt},
        {"empty", u"", std::nullopt},
        {"letters", u"abc", std::nullopt},
        {"digits then letters", u"12abc", std::nullopt},
        {"sign", u"-1", std::nullopt},
        {"plus sign", u"+5", std::nullopt},
        {"space", u" 5", std::nullopt},
        {"wraps 32 bits to 5", u"4294967301", std::nullopt},
        {"overflows 64 bits", u"99999999999999999999999", std::nullopt},
        {"fullwidth digit", u"\uFF15", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        EXPECT_EQ(forms::ParseFailbackDelay(row.text), row.delay);
    }
    // The largest 32-bit value passes when the range allows it, and one more is refused, here
    // through the overload for narrow text.
    EXPECT_EQ(forms::ParseNumber(u"4294967295", 0, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(forms::ParseNumber(std::string_view("4294967296"), 0, 0xFFFFFFFFu), std::nullopt);
    // Both ends belong to the range: 1513 falls just below 1514, while 9014 itself is accepted.
    EXPECT_EQ(forms::ParseNumber(u"1513", 1514, 9014), std::nullopt);
    EXPECT_EQ(forms::ParseNumber(u"9014", 1514, 9014), 9014u);
}

// Every front end reports the first fault in one order; a check without input passes, and the
// primary is asked about only when its turn comes.
TEST(TeamForm, TheFirstFaultInOrderIsTheOneReported) {
    using forms::TeamCheck;
    int primaryAsked = 0;
    // Makes a callback that gives a fixed answer and counts how often it is asked. The counter is
    // captured by reference so the test sees the calls; ok is captured by value because it is gone
    // when the callback runs.
    auto primary = [&primaryAsked](bool ok) {
        return [&primaryAsked, ok] {
            ++primaryAsked;
            return ok;
        };
    };
    // The input holds the enabled-member flag, the name, the primary's callback and the delay
    // text, in the order they are checked. An empty entry means there is nothing to check there.
    struct Row {
        const char* quirk;
        forms::TeamFormInput input;
        std::optional<TeamCheck> failed;
        // 0 in a row with a callback proves the check stopped earlier: a bad name is reported
        // before the primary is asked about.
        int primaryAsked;
    } rows[] = {
        {"nothing to check", {}, std::nullopt, 0},
        {"all good", {true, u"Team - 1", primary(true), u"30"}, std::nullopt, 1},
        {"no enabled member before a bad name", {false, u"!!", {}, u"x"}, TeamCheck::EnabledMember, 0},
        {"a bad name before a bad primary", {std::nullopt, u"!!", primary(false), u"x"}, TeamCheck::Name, 0},
        {"a bad primary before a bad delay",
         {std::nullopt, u"Team", primary(false), u"300"},
         TeamCheck::PreferredPrimary,
         1},
        {"a bad delay last", {true, u"Team", primary(true), u"abc"}, TeamCheck::FailbackDelay, 1},
        {"no delay where none applies", {true, u"Team", {}, std::nullopt}, std::nullopt, 0},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        // The counter is shared by all rows, so it starts again for each.
        primaryAsked = 0;
        forms::TeamFormResult result = forms::CheckTeamForm(row.input);
        EXPECT_EQ(result.failed, row.failed);
        EXPECT_EQ(primaryAsked, row.primaryAsked);
        // Only the "all good" row gets here, which is why its delay and name are written out.
        // Another passing row with a delay text would need the same values or its own
        // expectations.
        if (!row.failed && row.input.delayText) {
            EXPECT_EQ(result.delay, 30u);
            EXPECT_EQ(result.name, u"Team - 1");
        }
    }
    EXPECT_EQ(std::u16string(forms::TeamCheckText(TeamCheck::FailbackDelay)), forms::kFailbackDelayRangeText);
}

TEST(DelayApplies, OnlyToFailsafeTeamsThatFailBack) {
    EXPECT_TRUE(forms::DelayApplies(tvvt::kTeamFailsafe, tvvt::kFailbackPreferredPrimary));
    EXPECT_TRUE(forms::DelayApplies(tvvt::kTeamFailsafe, tvvt::kFailbackAutoSelect));
    EXPECT_FALSE(forms::DelayApplies(tvvt::kTeamFailsafe, tvvt::kFailbackNone));
    // The failback type alone is not enough; on another team type the delay does not apply.
    EXPECT_FALSE(forms::DelayApplies(tvvt::kTeam8023adDynamic, tvvt::kFailbackAutoSelect));
}

TEST(Names, CharacterCheckOnAnyLength) {
    win::UseUtf8CharacterClasses();
    EXPECT_TRUE(forms::IsValidName(u"Team 1"));
    EXPECT_TRUE(forms::IsValidName(u"vlan_10"));
    EXPECT_FALSE(forms::IsValidName(u""));
    // The underscore passes inside vlan_10, but a name made of nothing but such signs is refused.
    EXPECT_FALSE(forms::IsValidName(u"-_-"));
    EXPECT_FALSE(forms::IsValidName(u"Team#1"));
    // An embedded NUL must not hide what follows it.
    EXPECT_FALSE(forms::IsValidName(std::u16string(u"ok\0#", 4)));
    // A name longer than the record's field is cut, here from 300 units to 259, not refused.
    EXPECT_EQ(forms::NameForRecord(std::u16string(300, u'a')).size(), 259u);
}

class TeamNames : public testing::Test {
protected:
    // Appends at the current count and gives the team its own id through the last byte. There is
    // no bounds check, so a test may add no more teams than the list holds.
    void AddTeam(std::u16string_view name, std::uint8_t idByte) {
        tvvt::TeamRecord& team = teams->teams[teams->count++];
        win::WideCopyToField(team.name, tvvt::kTeamNameUnits, name);
        team.id.Data4[7] = idByte;
    }
    std::unique_ptr<tvvt::TeamsList> teams = std::make_unique<tvvt::TeamsList>();
};

TEST_F(TeamNames, DefaultNameSkipsTakenNames) {
    // The search starts at the count plus one. An empty list gives 1; with only "Team - 2" present
    // it starts at 2, finds it taken and gives 3, although 1 is free.
    EXPECT_EQ(forms::DefaultTeamName(*teams), u"Team - 1");
    AddTeam(u"Team - 2", 1);
    EXPECT_EQ(forms::DefaultTeamName(*teams), u"Team - 3");
    AddTeam(u"Team - 3", 2);
    EXPECT_EQ(forms::DefaultTeamName(*teams), u"Team - 4");
    // Full list of 16: the search goes on past the count.
    for (std::uint8_t i = 3; i <= 16; ++i) {
        // i + 2 makes the names 5 to 18, so "Team - 4" stays free. With 16 teams the search starts
        // at 17, finds 17 and 18 taken and ends at 19.
        std::string n = "Team - " + std::to_string(i + 2);
        AddTeam(std::u16string(n.begin(), n.end()), i);
    }
    EXPECT_EQ(forms::DefaultTeamName(*teams), u"Team - 19");
}

TEST_F(TeamNames, DuplicatesAreExactAndSkipTheTeamItself) {
    AddTeam(u"Office", 1);
    EXPECT_TRUE(forms::TeamNameTaken(*teams, u"Office"));
    EXPECT_FALSE(forms::TeamNameTaken(*teams, u"office"));
    // Passing the team's own id leaves it out of the comparison, so a team can keep its name when
    // it is modified.
    EXPECT_FALSE(forms::TeamNameTaken(*teams, u"Office", &teams->teams[0].id));
}

TEST(MacText, WritesAndReadsDigits) {
    const std::uint8_t mac[6] = {0x00, 0x0E, 0x1E, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(forms::MacText(mac), u"00-0E-1E-AA-BB-CC");
    EXPECT_EQ(forms::MacText(mac, false), u"00-0e-1e-aa-bb-cc");
    std::array<std::uint8_t, 6> bytes{0x00, 0x0E, 0x1E, 0xAA, 0xBB, 0xCC};
    // Colons and dashes may be mixed, and so may upper and lower case. Too few digits, a letter
    // past F or spaces between the pairs give no address.
    EXPECT_EQ(forms::ReadMacDigits(u"00:0e:1e-AA-BB-CC"), bytes);
    EXPECT_EQ(forms::ReadMacDigits(u"000E1EAABBCC"), bytes);
    EXPECT_EQ(forms::ReadMacDigits(u"000E1EAABBC"), std::nullopt);
    EXPECT_EQ(forms::ReadMacDigits(u"000E1EAABBCG"), std::nullopt);
    EXPECT_EQ(forms::ReadMacDigits(u"00 0E 1E AA BB CC"), std::nullopt);
}

}  // namespace
