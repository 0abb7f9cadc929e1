/*
 * Feeds hand-made facts about one team member to JudgeMember and compares the resulting state and
 * the reason text shown to the user. The first test fills MemberFacts directly, which pins the
 * order of the rules: link first, then binding, then the team type's own rule. The last test
 * starts one step earlier, with driver structures that MemberFactsOf turns into the same facts.
 * Between them, the short-name test covers the "#2" form that the standby reason uses for the
 * active member.
 */
#include "views/member_why.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/guid.h"
#include "platform/text.h"

namespace {

using tvvt::kLacpActivity;
using tvvt::kLacpAggregation;
using tvvt::kLacpCollecting;
using tvvt::kLacpDefaulted;
using tvvt::kLacpDistributing;
using tvvt::kLacpSynchronization;
using views::MemberFacts;
using views::MemberState;

// A port in full exchange: Synchronization, Collecting and Distributing are all set. kIdle below
// lacks these three, so as a partner state it is an answer, but one that is not in sync.
constexpr std::uint8_t kUp =
    kLacpActivity | kLacpAggregation | kLacpSynchronization | kLacpCollecting | kLacpDistributing;
constexpr std::uint8_t kIdle = kLacpActivity | kLacpAggregation;

// Sets valid to 1, which the rules need before they read the bits. The rows that pass {} instead
// have valid 0, and "lacp block invalid" expects such a member to count as Active even in a
// dynamic team.
tvvt::LacpPortInfo Lacp(std::uint8_t actor, std::uint8_t partner, std::uint32_t aggregator) {
    tvvt::LacpPortInfo l{};
    l.valid = 1;
    l.lacpEnabled = 1;
    l.actorOperState = actor;
    l.partnerOperState = partner;
    l.aggregatorId = aggregator;
    return l;
}

// The rows are initialised by position, so a field added or moved here shifts the meaning of each
// row. An empty link means unknown, which is not the same as false: "link unknown, bound" is
// Active, while false gives Down.
struct Case {
    const char* name;
    std::uint32_t type;
    bool listed;
    std::uint32_t bindError;
    std::optional<bool> link;
    tvvt::LacpPortInfo lacp;
    bool isActive;
    std::optional<std::uint32_t> activeAggregator;
    MemberState state;
    const char* why;
};

// Several rows satisfy two rules at once to fix which one wins. "No link wins over everything" has
// bind code 14 and isActive set, yet is Down. A silent partner in aggregator 2 with 1 active is
// reported as silent, not as another group; an answering one in aggregator 3 gets the group reason
// before the missing sync is looked at. With aggregator 1 and isActive set, the silent partner's
// member is Active, since it carries alone.
TEST(MemberWhy, RulesOverBindCodeLinkAndLacpBits) {
    const Case cases[] = {
        {"failsafe active", tvvt::kTeamFailsafe, true, 0, true, {}, true, {}, MemberState::Active, ""},
        {"failsafe standby",
         tvvt::kTeamFailsafe,
         true,
         0,
         true,
         {},
         false,
         {},
         MemberState::Standby,
         "standby: the team is Failsafe and #2 is active"},
        {"no link wins over everything",
         tvvt::kTeamFailsafe,
         true,
         14,
         false,
         {},
         true,
         {},
         MemberState::Down,
         "no link"},
        {"no link, not listed", tvvt::kTeam8023adStatic, false, 1, false, {}, false, {}, MemberState::Down, "no link"},
        {"link unknown, bound", tvvt::kTeam8023adStatic, true, 0, std::nullopt, {}, false, {}, MemberState::Active, ""},
        {"bind code with its text",
         tvvt::kTeamFailsafe,
         false,
         4,
         true,
         {},
         false,
         {},
         MemberState::Unbound,
         "the driver does not bind it: Adapter failed to join team due to MTU mismatch"},
        {"listed but bind code set",
         tvvt::kTeam8023adStatic,
         true,
         14,
         true,
         {},
         false,
         {},
         MemberState::Unbound,
         "the driver does not bind it: Adapter is in failed state"},
        {"bind code without text",
         tvvt::kTeamSwitchIndependent,
         false,
         52,
         true,
         {},
         false,
         {},
         MemberState::Unbound,
         "the driver does not bind it: bind error 52"},
        {"not listed, no code",
         tvvt::kTeamFailsafe,
         false,
         0,
         std::nullopt,
         {},
         false,
         {},
         MemberState::Unbound,
         "the driver does not bind it"},
        {"static member up", tvvt::kTeam8023adStatic, true, 0, true, {}, false, {}, MemberState::Active, ""},
        {"load balancing member up",
         tvvt::kTeamSwitchIndependent,
         true,
         0,
         true,
         {},
         false,
         {},
         MemberState::Active,
         ""},
        {"lacp distributing", tvvt::kTeam8023adDynamic, true, 0, true, Lacp(kUp, kUp, 1), false, 1u,
         MemberState::Active, ""},
        {"lacp partner silent (defaulted)", tvvt::kTeam8023adDynamic, true, 0, true, Lacp(kIdle | kLacpDefaulted, 0, 2),
         false, 1u, MemberState::NotInAggregator, "not aggregating: the partner does not answer LACP"},
        {"lacp partner state zero", tvvt::kTeam8023adDynamic, true, 0, true, Lacp(kIdle, 0, 2), false, 1u,
         MemberState::NotInAggregator, "not aggregating: the partner does not answer LACP"},
        {"lacp partner silent, carries alone", tvvt::kTeam8023adDynamic, true, 0, true,
         Lacp(kIdle | kLacpDefaulted, 0, 1), true, 1u, MemberState::Active, ""},
        {"lacp other group", tvvt::kTeam8023adDynamic, true, 0, true, Lacp(kIdle, kIdle, 3), false, 1u,
         MemberState::NotInAggregator, "in another aggregation group than the active one"},
        {"lacp partner not in sync", tvvt::kTeam8023adDynamic, true, 0, true, Lacp(kIdle, kIdle, 1), false, 1u,
         MemberState::NotInAggregator, "the partner's port is not in sync"},
        {"lacp no link", tvvt::kTeam8023adDynamic, true, 14, false, Lacp(kIdle | kLacpDefaulted, 0, 4), false, 1u,
         MemberState::Down, "no link"},
        {"lacp block invalid", tvvt::kTeam8023adDynamic, true, 0, true, {}, false, 1u, MemberState::Active, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemberFacts f;
        f.teamType = c.type;
        f.listed = c.listed;
        f.bindError = c.bindError;
        f.link = c.link;
        f.lacp = c.lacp;
        f.isActive = c.isActive;
        f.activeAggregator = c.activeAggregator;
        // Set for all rows, although just the standby reason prints it; the other expected texts
        // also show that the name does not leak into them.
        f.activeName = u"#2";
        views::MemberVerdict v = views::JudgeMember(f);
        // Compares the names rather than the enum values, so a failure prints readable states. The
        // std::string on one side makes it a comparison of text.
        EXPECT_EQ(views::MemberStateName(v.state), std::string(views::MemberStateName(c.state)));
        EXPECT_EQ(win::Utf16ToUtf8(v.why), c.why);
    }
}

// A name shrinks to its "#N" tail when another member shares the text before it. The third adapter
// has no such tail and stays whole.
TEST(MemberWhy, ShortNames) {
    const std::vector<std::u16string> team = {u"Trevik Gigabit Server Adapter #1", u"Trevik Gigabit Server Adapter #2",
                                              u"Trevik 10G Server Adapter"};
    EXPECT_EQ(views::ShortMemberName(team[1], team), u"#2");
    EXPECT_EQ(views::ShortMemberName(team[2], team), team[2]);
    // Alone in its team, or with a different stem, a numbered name stays whole.
    EXPECT_EQ(views::ShortMemberName(team[0], {team[0], team[2]}), team[0]);
    // Sharing the stem "Port " with "Port #1" is not enough: the part after # has to be a number.
    EXPECT_EQ(views::ShortMemberName(u"Port #x", {u"Port #x", u"Port #1"}), u"Port #x");
}

// The facts come from the driver's answers: the member's entry, the team's active index, its name.
TEST(MemberWhy, FactsFromTeamStatus) {
    auto team = std::make_unique<tvvt::TeamRecord>();
    team->type = tvvt::kTeamFailsafe;
    team->memberCount = 2;
    const char16_t* names[] = {u"Trevik Gigabit Server Adapter #1", u"Trevik Gigabit Server Adapter #2"};
    auto status = std::make_unique<tvvt::TeamStatus>();
    status->memberCount = 2;
    status->activeIndex = 1;
    // Record and driver entry are tied by id, held as a GUID in one and as text in the other. The
    // differing Data1 values, 0x100 and 0x101, keep the two members apart.
    for (std::uint32_t m = 0; m < 2; ++m) {
        team->members[m].id.Data1 = 0x100 + m;
        win::WideCopyToField(team->members[m].name, tvvt::kAdapterNameUnits, names[m]);
        win::WideCopyToField(status->members[m].memberId, tvvt::kMemberIdUnits, win::GuidToString(team->members[m].id));
    }
    // Entry 0 keeps linkState 0 and gets a bind code, so the first check below has both a lost
    // link and a bind error to choose from.
    status->members[1].linkState = 1;
    status->members[0].bindErrorCode = 14;

    // #1 has lost its link (its own device says so): no link. #2 carries.
    EXPECT_EQ(views::JudgeMember(views::MemberFactsOf(*team, 0, *status, nullptr, 1u)).why, u"no link");
    EXPECT_EQ(views::JudgeMember(views::MemberFactsOf(*team, 1, *status, nullptr, 0u)).state, MemberState::Active);
    // #1 back up but not yet active: standby, naming #2 as the driver's active member.
    status->members[0].linkState = 1;
    status->members[0].bindErrorCode = 0;
    EXPECT_EQ(views::JudgeMember(views::MemberFactsOf(*team, 0, *status, nullptr, 0u)).why,
              u"standby: the team is Failsafe and #2 is active");
    // Not in the driver's entries: its bind information says why.
    status->memberCount = 1;
    tvvt::MemberBindInfo bind{};
    bind.bindErrorCode = 1;
    EXPECT_EQ(views::JudgeMember(views::MemberFactsOf(*team, 1, *status, &bind, std::nullopt)).why,
              u"the driver does not bind it: Adapter failed to join team");
}

}  // namespace
