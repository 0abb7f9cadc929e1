/*
 * Covers creating and modifying teams: the settings that end up in the team record, the generated
 * names, the rules that refuse a request and the clean-up after a creation. Parameters usually
 * start out valid and then have one thing changed, so the expected code can be tied to one rule.
 * Results are read back through the library's lists or, where a count or an absence matters, from
 * the machine itself. The refusal rules for creation form a parameterised suite, and those for
 * modification a table inside one test.
 */
#include "sim/machine.h"
#include "tests/tvvtapi/library_fixture.h"

namespace {

using namespace zvtest;
using tvvt::TeamCreateParams;

class TeamTest : public LibraryTest {
protected:
    // Counts in the machine's own state, so the answer does not depend on the library's lists.
    std::size_t TeamCount() { return machine().Snapshot().teams.size(); }
};

// Goes through the optional settings in one creation and compares the stored record field by
// field.
TEST_F(TeamTest, CreatesAFailsafeTeamWithItsSettings) {
    auto p = Params(u"Office", tvvt::kTeamFailsafe, {kGigabit1, kGigabit2});
    p->failbackType = tvvt::kFailbackPreferredPrimary;
    p->failbackDelay = 30;
    p->distributionType = 2;  // cleared for Failsafe
    // The preferred primary has to be one of the members, and kGigabit2 is.
    p->preferredPrimary = AdapterId(kGigabit2);
    // The text form of the address is turned into the six bytes 02 00 00 00 00 01, checked below.
    win::WideCopyToField(p->staticMac, tvvt::kMacTextUnits, u"02-00-00-00-00-01");
    ASSERT_EQ(tvvt::tvvt_create_team(p.get()), tvvt::TVVT_SUCCESS);
    Lists lists = Fetch();
    const tvvt::TeamRecord* team = lists.Team(u"Office");
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->type, tvvt::kTeamFailsafe);
    EXPECT_EQ(team->failbackType, tvvt::kFailbackPreferredPrimary);
    EXPECT_EQ(team->failbackDelay, 30u);
    EXPECT_EQ(team->distributionType, 0u);
    EXPECT_EQ(team->memberCount, 2u);
    EXPECT_EQ(team->hasPreferredPrimary, 1u);
    EXPECT_EQ(team->preferredPrimary.id, AdapterId(kGigabit2));
    EXPECT_EQ(team->hasStaticMac, 1u);
    const std::uint8_t mac[6] = {2, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(team->staticMac, mac, 6), 0);
    EXPECT_GT(team->properties.count, 0u);  // the defaults
    ASSERT_EQ(team->virtualCount, 1u);      // the service's untagged interface
    EXPECT_EQ(team->virtuals[0].vlanId, 0u);
}

// The empty name asks for a generated one. "Team - 2" and "Team - 3" are in use, so the third team
// becomes "Team - 4". The same name given by hand is refused and not renumbered.
TEST_F(TeamTest, GeneratedNamesSkipTakenOnes) {
    ASSERT_EQ(Create(u"Team - 2", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_SUCCESS);
    ASSERT_EQ(Create(u"Team - 3", tvvt::kTeamFailsafe, {kGigabit2}), tvvt::TVVT_SUCCESS);
    ASSERT_EQ(Create(u"", tvvt::kTeamFailsafe, {k10G}), tvvt::TVVT_SUCCESS);
    EXPECT_NE(Fetch().Team(u"Team - 4"), nullptr);
    EXPECT_EQ(Create(u"Team - 4", tvvt::kTeamFailsafe, {kGigabit3Unplugged}), tvvt::TVVT_E_TEAM_NAME_EXISTS);
}

// One broken rule: change spoils a valid request and expected is the code it must give. The name
// becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct Refusal {
    const char* name;
    std::function<void(TeamCreateParams&, LibraryTest&)> change;
    tvvt::ResultCode expected;
};

// Id gives the free function IdOf a public way to the fixture's AdapterId.
class TeamRefusalTest : public LibraryTest, public testing::WithParamInterface<Refusal> {
public:
    win::GUID Id(std::u16string_view name) { return AdapterId(name); }
};

// The request is a valid Failsafe team of two adapters until change is applied. The snapshot
// afterwards proves that the refused request created nothing.
TEST_P(TeamRefusalTest, RefusedBeforeAnythingIsSent) {
    auto p = Params(u"Refused", tvvt::kTeamFailsafe, {kGigabit1, kGigabit2});
    GetParam().change(*p, *this);
    EXPECT_EQ(tvvt::tvvt_create_team(p.get()), GetParam().expected);
    EXPECT_TRUE(machine().Snapshot().teams.empty());
}

// The cast holds because the change functions are called from the TeamRefusalTest body, which
// passes itself.
win::GUID IdOf(LibraryTest& t, std::u16string_view name) {
    return static_cast<TeamRefusalTest&>(t).Id(name);
}

// The table is built before a fixture or a machine exists. Adapter ids are therefore looked up
// inside the lambdas, which run in the test body.
INSTANTIATE_TEST_SUITE_P(
    Rules, TeamRefusalTest,
    testing::Values(Refusal{"type_zero", [](TeamCreateParams& p, LibraryTest&) { p.type = 0; }, tvvt::TVVT_E_TEAM_TYPE},
                    Refusal{"type_six", [](TeamCreateParams& p, LibraryTest&) { p.type = 6; }, tvvt::TVVT_E_TEAM_TYPE},
                    Refusal{"failsafe_failback_3", [](TeamCreateParams& p, LibraryTest&) { p.failbackType = 3; },
                            tvvt::TVVT_E_FAILBACK_TYPE},
                    Refusal{"lacp_distribution_3",
                            [](TeamCreateParams& p, LibraryTest&) {
                                p.type = tvvt::kTeam8023adStatic;
                                p.distributionType = 3;
                            },
                            tvvt::TVVT_E_DISTRIBUTION_TYPE},
                    Refusal{"slb_distribution_0",
                            [](TeamCreateParams& p, LibraryTest&) {
                                p.type = tvvt::kTeamSwitchIndependent;
                                // 0 is no valid distribution for this type, although a Failsafe
                                // team is stored with 0.
                                p.distributionType = 0;
                            },
                            tvvt::TVVT_E_DISTRIBUTION_TYPE},
                    Refusal{"failsafe_delay_300", [](TeamCreateParams& p, LibraryTest&) { p.failbackDelay = 300; },
                            tvvt::TVVT_E_FAILBACK_DELAY},
                    Refusal{"no_maker_adapter",
                            [](TeamCreateParams& p, LibraryTest& t) {
                                // The single member is a known adapter of another vendor, which
                                // gives a different code from the unknown id in the next case.
                                p.members[0] = IdOf(t, kOtherVendor);
                                p.memberCount = 1;
                            },
                            tvvt::TVVT_E_NO_MAKER_ADAPTERS},
                    Refusal{"unknown_members_only",
                            [](TeamCreateParams& p, LibraryTest&) {
                                // Unknown ids are dropped, which leaves this team without a
                                // member, and so the creation fails.
                                p.members[0] = win::GUID{1, 2, 3, {4}};
                                p.memberCount = 1;
                            },
                            tvvt::TVVT_E_CREATE_TEAM},
                    Refusal{"more_than_16_members", [](TeamCreateParams& p, LibraryTest&) { p.memberCount = 17; },
                            tvvt::TVVT_E_CREATE_TEAM},
                    Refusal{"primary_not_a_member",
                            [](TeamCreateParams& p, LibraryTest& t) { p.preferredPrimary = IdOf(t, k10G); },
                            tvvt::TVVT_E_PRIMARY_ADAPTER},
                    Refusal{"bad_mac_broadcast",
                            [](TeamCreateParams& p, LibraryTest&) {
                                win::WideCopyToField(p.staticMac, tvvt::kMacTextUnits, u"FF-FF-FF-FF-FF-FF");
                            },
                            tvvt::TVVT_E_MAC_BROADCAST},
                    Refusal{"bad_mac_character",
                            [](TeamCreateParams& p, LibraryTest&) {
                                // G is not a hexadecimal digit.
                                win::WideCopyToField(p.staticMac, tvvt::kMacTextUnits, u"0G-00-00-00-00-01");
                            },
                            tvvt::TVVT_E_MAC_CHARACTER}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Shows what creation tolerates: a setting the type does not use, and ids that match no adapter.
TEST_F(TeamTest, DelayIsIgnoredForOtherTypesAndUnknownPrimaryIsDropped) {
    auto p = Params(u"Static", tvvt::kTeam8023adStatic, {kGigabit1, kGigabit2});
    // The same delay is refused for a Failsafe team; for this type it is stored as 0.
    p->failbackDelay = 300;
    // This id matches no adapter and is dropped. A known adapter outside the team would be refused
    // with TVVT_E_PRIMARY_ADAPTER instead.
    p->preferredPrimary = win::GUID{9, 9, 9, {9}};
    ASSERT_EQ(tvvt::tvvt_create_team(p.get()), tvvt::TVVT_SUCCESS);
    Lists created = Fetch();
    const tvvt::TeamRecord* team = created.Team(u"Static");
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->failbackDelay, 0u);
    EXPECT_EQ(team->hasPreferredPrimary, 0u);
    // Unknown member ids are dropped, the known ones kept.
    auto q = Params(u"Partial", tvvt::kTeamFailsafe, {k10G});
    // The second id matches no adapter, so the team is made with k10G alone.
    q->members[1] = win::GUID{7, 7, 7, {7}};
    q->memberCount = 2;
    ASSERT_EQ(tvvt::tvvt_create_team(q.get()), tvvt::TVVT_SUCCESS);
    Lists lists = Fetch();
    EXPECT_EQ(lists.Team(u"Partial")->memberCount, 1u);
}

TEST_F(TeamTest, OldDriverRefusesTheFamily) {
    BootWith([](core::Profile& p) {
        for (auto& f : p.files)
            if (f.path == u"drivers\\tvge.sys") f.version = std::array<std::uint16_t, 4>{1, 0, 0, 99};
    });
    EXPECT_EQ(Create(u"Old", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_E_DRIVER_VERSION);
}

// Creation also looks at the other teams, so its result can be an error although the requested
// team was made.
TEST_F(TeamTest, MemberlessTeamsAfterCreationAreDeleted) {
    // A team the service holds without members (its adapters went away) is cleaned up by any creation.
    core::TeamProfile orphan;
    orphan.id = win::GUID{0x0AFA, 1, 1, {1}};
    orphan.name = u"Orphan";
    BootWith([&](core::Profile& p) { p.teams.push_back(orphan); });
    // The error reports the memberless team that was found. "New" exists all the same, and the
    // orphan has been deleted, as the next two checks show.
    EXPECT_EQ(Create(u"New", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_E_CREATE_TEAM);
    ASSERT_EQ(TeamCount(), 1u);
    EXPECT_EQ(machine().Snapshot().teams[0].name, u"New");
    BootWith([&](core::Profile& p) { p.teams.push_back(orphan); });
    // Same starting point, but the creation itself asks for a reboot. That result takes the place
    // of the error, and the orphan is still removed.
    machine().InjectFault("NotifyObject::ZvUiCreateTeam", static_cast<std::uint32_t>(win::NETCFG_S_REBOOT), 1);
    EXPECT_EQ(Create(u"New", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_REBOOT_REQUIRED);
    EXPECT_EQ(TeamCount(), 1u);
    Boot(sim::DefaultProfile());
    // The object count is taken again because the machine was booted anew.
    objects_ = win::ComLiveObjectCount();
    // A creation the service refuses is reported, not taken for a success.
    machine().InjectFault("NotifyObject::ZvUiCreateTeam", 0x80004005u, 1);
    EXPECT_EQ(Create(u"Refused", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_E_CREATE_TEAM);
    EXPECT_EQ(TeamCount(), 0u);
}

// A is changed from Failsafe to dynamic 802.3ad. The refusals then start from that accepted
// request, and a last check shows that A kept its new type.
TEST_F(TeamTest, ModifyChangesSettingsAndChecksTheRules) {
    ASSERT_EQ(Create(u"A", tvvt::kTeamFailsafe, {kGigabit1, kGigabit2}), tvvt::TVVT_SUCCESS);
    ASSERT_EQ(Create(u"B", tvvt::kTeamFailsafe, {k10G}), tvvt::TVVT_SUCCESS);
    Lists before = Fetch();
    const tvvt::TeamRecord* a = before.Team(u"A");
    // make_unique zeroes the parameters, so the failback fields and the static address flag start
    // at 0.
    auto m = std::make_unique<tvvt::TeamModifyParams>();
    m->teamId = a->id;
    m->type = tvvt::kTeam8023adDynamic;
    m->lacpMode = tvvt::kLacpPassive;
    m->distributionType = tvvt::kDistributionMacBased;
    m->preferredPrimary = AdapterId(kGigabit1);
    win::WideCopyToField(m->name, tvvt::kTeamNameUnits, u"A");  // its own name is no clash
    ASSERT_EQ(tvvt::tvvt_modify_team(m.get()), tvvt::TVVT_SUCCESS);
    Lists lists = Fetch();
    const tvvt::TeamRecord* changed = lists.Team(u"A");
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->type, tvvt::kTeam8023adDynamic);
    EXPECT_EQ(changed->lacpMode, tvvt::kLacpPassive);
    EXPECT_EQ(changed->distributionType, tvvt::kDistributionMacBased);
    EXPECT_EQ(changed->hasPreferredPrimary, 1u);
    EXPECT_EQ(changed->memberCount, 2u);

    // Rows start from the accepted 802.3ad request and spoil it in one respect. The failback delay
    // of 300 is refused here even for this type, whereas creating a static 802.3ad team ignores
    // it.
    struct Row {
        std::function<void(tvvt::TeamModifyParams&)> change;
        tvvt::ResultCode expected;
    } rows[] = {
        {[](auto& p) { win::WideCopyToField(p.name, tvvt::kTeamNameUnits, u"B"); }, tvvt::TVVT_E_TEAM_NAME_EXISTS},
        {[](auto& p) { p.lacpMode = 2; }, tvvt::TVVT_E_LACP_MODE},
        {[](auto& p) { p.distributionType = 3; }, tvvt::TVVT_E_DISTRIBUTION_TYPE},
        {[](auto& p) { p.failbackDelay = 300; }, tvvt::TVVT_E_FAILBACK_DELAY},
        {[&](auto& p) { p.preferredPrimary = AdapterId(k10G); }, tvvt::TVVT_E_PRIMARY_ADAPTER},
        {[](auto& p) {
             // The flag is set together with the text so that the address is used. Its first byte,
             // 01, has the lowest bit set, which marks a multicast address.
             p.hasStaticMac = 1;
             win::WideCopyToField(p.staticMac, tvvt::kMacTextUnits, u"01-00-5E-00-00-01");
         },
         tvvt::TVVT_E_MAC_MULTICAST},
        {[](auto& p) {
             p.teamId = win::GUID{5, 5, 5, {5}};
         },
         tvvt::TVVT_E_TEAM_ID},
        {[](auto& p) {
             // The type changes too, because 0 is tested against the rule for switch independent
             // teams. The next row likewise returns to Failsafe to test the failback type.
             p.type = tvvt::kTeamSwitchIndependent;
             p.distributionType = 0;
         },
         tvvt::TVVT_E_DISTRIBUTION_TYPE},
        {[](auto& p) {
             p.type = tvvt::kTeamFailsafe;
             p.failbackType = 3;
         },
         tvvt::TVVT_E_FAILBACK_TYPE},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        // A fresh copy for each row keeps one row's change out of the next. The name is blanked,
        // so a name clash can only come from a row that sets one.
        tvvt::TeamModifyParams p = *m;
        std::memset(p.name, 0, sizeof p.name);
        rows[i].change(p);
        EXPECT_EQ(tvvt::tvvt_modify_team(&p), rows[i].expected);
    }
    EXPECT_EQ(Fetch().Team(u"A")->type, tvvt::kTeam8023adDynamic);  // nothing of the refusals stuck

    // The request was accepted earlier, so these two results come from the service's answer and
    // not from the rules.
    machine().InjectFault("NotifyObject::ZvUiModifyTeam", 0x80004005u, 1);
    EXPECT_EQ(tvvt::tvvt_modify_team(m.get()), tvvt::TVVT_E_MODIFY_TEAM);
    machine().InjectFault("NotifyObject::ZvUiModifyTeam", static_cast<std::uint32_t>(win::NETCFG_S_REBOOT), 1);
    EXPECT_EQ(tvvt::tvvt_modify_team(m.get()), tvvt::TVVT_REBOOT_REQUIRED);
}

}  // namespace
