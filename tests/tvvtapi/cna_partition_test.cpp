// The rules on converged-adapter functions and NIC partitions, with the flags from the drivers.
#include "tests/tvvtapi/library_fixture.h"

namespace {

using namespace zvtest;

constexpr char16_t kParameters[] = u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tolvex\\Parameters";

// Turns the setting on in a profile before the machine is built from it. An existing value of that
// name is erased first, so the key ends up with exactly one, holding the bytes 1, 0, 0, 0: the
// number 1, low byte first. A profile without the key stays as it was.
void AllowLacpOverCna(core::Profile& p) {
    for (auto& key : p.registry) {
        if (key.path != kParameters) continue;
        std::erase_if(key.values, [](auto& v) { return v.name == u"8023adOverCNA"; });
        key.values.push_back({u"8023adOverCNA", 4, {1, 0, 0, 0}});
    }
}

class CnaPartitionTest : public LibraryTest {};

TEST_F(CnaPartitionTest, EnumerationTakesTheWordsFromTheDriversOnly) {
    Lists lists = Fetch();
    ASSERT_EQ(lists.result, tvvt::TVVT_SUCCESS);
    // Searches by exact name and gives null when no adapter has it. It captures `lists` by
    // reference, so it reads whatever was fetched last.
    auto find = [&](std::u16string_view name) -> const tvvt::AdapterRecord* {
        for (std::uint32_t i = 0; i < lists.adapters->count; ++i)
            if (std::u16string_view(lists.adapters->adapters[i].name) == name) return &lists.adapters->adapters[i];
        return nullptr;
    };
    EXPECT_EQ(find(kConverged)->cnaEnabled, 1u);
    EXPECT_EQ(find(kConverged)->nicPartition, 0u);
    EXPECT_EQ(find(kPartition1)->nicPartition, 1u);
    EXPECT_EQ(find(kGigabit1)->cnaEnabled, 0u);
    // A team member is completed the same way.
    ASSERT_EQ(Create(u"Cna", tvvt::kTeamFailsafe, {kConverged}), tvvt::TVVT_SUCCESS);
    // The first lists were taken before the team existed, so they have to be fetched again to show
    // its member.
    lists = Fetch();
    EXPECT_EQ(lists.Team(u"Cna")->members[0].cnaEnabled, 1u);
}

TEST_F(CnaPartitionTest, NonConvergedAdaptersNeverShowTheFlags) {
    // An adapter outside the converged family whose driver would claim the flags.
    BootWith([](core::Profile& p) {
        for (auto& a : p.adapters)
            if (a.name == kGigabit1) a.cna = a.npar = true;
    });
    Lists lists = Fetch();
    for (std::uint32_t i = 0; i < lists.adapters->count; ++i) {
        const tvvt::AdapterRecord& a = lists.adapters->adapters[i];
        // Other adapters may rightly carry the flags; only the one altered above must show zeros.
        if (std::u16string_view(a.name) != kGigabit1) continue;
        EXPECT_EQ(a.cnaEnabled, 0u);
        EXPECT_EQ(a.nicPartition, 0u);
    }
}

TEST_F(CnaPartitionTest, LacpTeamsRefuseCnaUnlessAllowedAndPartitionsAlways) {
    EXPECT_EQ(Create(u"L", tvvt::kTeam8023adDynamic, {kGigabit1, kConverged}), tvvt::TVVT_E_LACP_OVER_CNA);
    EXPECT_EQ(Create(u"L", tvvt::kTeam8023adStatic, {kGigabit1, kPartition1}), tvvt::TVVT_E_LACP_OVER_PARTITIONS);
    // Two partitions of one NIC are refused in any team.
    EXPECT_EQ(Create(u"F", tvvt::kTeamFailsafe, {kPartition1, kPartition2}), tvvt::TVVT_E_LACP_OVER_PARTITIONS);
    // None of the three refused calls may leave a team behind.
    EXPECT_TRUE(machine().Snapshot().teams.empty());
    BootWith(AllowLacpOverCna);
    EXPECT_EQ(Create(u"L", tvvt::kTeam8023adDynamic, {kGigabit1, kConverged}), tvvt::TVVT_SUCCESS);
    // The setting lifts the rule on converged adapters only. kGigabit1 now belongs to team L, so
    // this team takes kGigabit2, which leaves the partition as the ground for refusal.
    EXPECT_EQ(Create(u"P", tvvt::kTeam8023adDynamic, {kGigabit2, kPartition1}), tvvt::TVVT_E_LACP_OVER_PARTITIONS);
}

TEST_F(CnaPartitionTest, AConvergedMemberThatCannotBeAskedStopsAnLacpTeam) {
    BootWith([](core::Profile& p) {
        for (auto& a : p.adapters)
            if (a.name == kConverged) a.deviceOpenError = win::ERROR_ACCESS_DENIED;
    });
    EXPECT_EQ(Create(u"L", tvvt::kTeam8023adDynamic, {kGigabit1, kConverged}), tvvt::TVVT_E_OID_QUERY);
    // The same two members are accepted in a Failsafe team, so the adapter that cannot be opened
    // stands in the way of the LACP type only.
    EXPECT_EQ(Create(u"F", tvvt::kTeamFailsafe, {kGigabit1, kConverged}), tvvt::TVVT_SUCCESS);
}

TEST_F(CnaPartitionTest, AddingAndModifyingFollowTheSameRules) {
    ASSERT_EQ(Create(u"L", tvvt::kTeam8023adStatic, {kGigabit1}), tvvt::TVVT_SUCCESS);
    // A single partition is allowed in a Failsafe team; the calls below build on that.
    ASSERT_EQ(Create(u"F", tvvt::kTeamFailsafe, {kPartition1, kGigabit2}), tvvt::TVVT_SUCCESS);
    Lists lists = Fetch();
    win::GUID lacp = lists.Team(u"L")->id, failsafe = lists.Team(u"F")->id;
    win::GUID converged = AdapterId(kConverged), partition2 = AdapterId(kPartition2);
    EXPECT_EQ(tvvt::tvvt_add_adapter(&lacp, &converged), tvvt::TVVT_E_LACP_OVER_CNA);
    // F already holds kPartition1, so kPartition2 would be its second partition.
    EXPECT_EQ(tvvt::tvvt_add_adapter(&failsafe, &partition2), tvvt::TVVT_E_LACP_OVER_PARTITIONS);
    auto m = std::make_unique<tvvt::TeamModifyParams>();
    m->teamId = failsafe;
    m->type = tvvt::kTeam8023adDynamic;
    // Only the type changes here, yet the rules are applied to the members F already has:
    // kPartition1 alone is enough to refuse LACP.
    EXPECT_EQ(tvvt::tvvt_modify_team(m.get()), tvvt::TVVT_E_LACP_OVER_PARTITIONS);
}

TEST_F(CnaPartitionTest, CnaSettingCannotBeTurnedOffUnderAnLacpTeamOverCna) {
    // The setting must be on before the team is created, or the creation itself would be refused.
    BootWith(AllowLacpOverCna);
    ASSERT_EQ(Create(u"L", tvvt::kTeam8023adDynamic, {kGigabit1, kConverged}), tvvt::TVVT_SUCCESS);
    Lists lists = Fetch();
    EXPECT_TRUE(tvvt::tvvt_is_lacp_team_over_cna(lists.Team(u"L")));
    // A retry count of 3 together with the CNA setting off: one value that can be stored and one
    // that team L forbids.
    tvvt::CustomSettings off{3, 0};
    EXPECT_EQ(tvvt::tvvt_set_custom_settings(&off), tvvt::TVVT_E_8023AD_TEAM_EXISTS);
    tvvt::CustomSettings now{};
    tvvt::tvvt_get_custom_settings(&now);
    // The refused call is not all or nothing: the CNA setting keeps its 1, while the retry count
    // has already become 3.
    EXPECT_EQ(now.allow8023adOverCna, 1u);
    EXPECT_EQ(now.lockRetryCount, 3u);  // written before the refusal
}

}  // namespace
