/*
 * Exercises the library calls that change an existing team: adding and removing adapters, adding,
 * changing and removing VLANs, deleting teams and reloading. Tests build teams through Create,
 * look up ids in freshly fetched lists, call the library, then read the outcome back from new
 * lists or from the machine's snapshot. State carries over from one call to the next inside a
 * test, so the order of the calls decides which refusal is met. Injected faults stand in for a
 * service that fails or asks for a reboot.
 */
#include "sim/machine.h"
#include "tests/tvvtapi/library_fixture.h"

namespace {

using namespace zvtest;

// Both helpers fetch new lists on each call, so they show the state after the latest change. They
// return copies because the record found by Lists::Team is not to be used once the local lists are
// gone.
class MembershipTest : public LibraryTest {
protected:
    // An unknown name gives the all-zero GUID without failing the test here, so a misspelt name
    // shows up later as a refused id.
    win::GUID TeamId(std::u16string_view name) {
        Lists lists = Fetch();
        const tvvt::TeamRecord* team = lists.Team(name);
        return team ? team->id : win::GUID{};
    }
    // Unlike TeamId, a missing team is recorded as a failure. The zeroed record returned then lets
    // the caller's checks run on without a null pointer.
    tvvt::TeamRecord TeamNamed(std::u16string_view name) {
        Lists lists = Fetch();
        const tvvt::TeamRecord* team = lists.Team(name);
        EXPECT_NE(team, nullptr);
        return team ? *team : tvvt::TeamRecord{};
    }
};

// T starts with one gigabit adapter and U holds the other, so g2 is a known adapter that is
// already taken, while g10 is free.
TEST_F(MembershipTest, AddAndRemoveAdapters) {
    ASSERT_EQ(Create(u"T", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_SUCCESS);
    ASSERT_EQ(Create(u"U", tvvt::kTeamFailsafe, {kGigabit2}), tvvt::TVVT_SUCCESS);
    win::GUID t = TeamId(u"T"), u = TeamId(u"U");
    win::GUID g10 = AdapterId(k10G), g2 = AdapterId(kGigabit2), g1 = AdapterId(kGigabit1);
    EXPECT_EQ(tvvt::tvvt_add_adapter(&t, &g10), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(TeamNamed(u"T").memberCount, 2u);
    EXPECT_EQ(tvvt::tvvt_add_adapter(&t, &g2), tvvt::TVVT_E_ADAPTER_IN_TEAM);
    win::GUID unknown{3, 3, 3, {3}};
    // An id that belongs to no adapter gets the same code as an adapter outside the team.
    EXPECT_EQ(tvvt::tvvt_add_adapter(&t, &unknown), tvvt::TVVT_E_ADAPTER_NOT_IN_TEAM);
    EXPECT_EQ(tvvt::tvvt_add_adapter(&unknown, &g10), tvvt::TVVT_E_TEAM_ID);
    EXPECT_EQ(tvvt::tvvt_remove_adapter(&u, &g1), tvvt::TVVT_E_ADAPTER_NOT_IN_TEAM);
    EXPECT_EQ(tvvt::tvvt_remove_adapter(&t, &g10), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(TeamNamed(u"T").memberCount, 1u);
    // NETCFG_S_REBOOT is a success code, so the removal counts as done and the result says a
    // reboot is due. The final 1 limits the fault to one call.
    machine().InjectFault("NotifyObject::ZvUiRemoveAdapters", static_cast<std::uint32_t>(win::NETCFG_S_REBOOT), 1);
    EXPECT_EQ(tvvt::tvvt_remove_adapter(&t, &g1), tvvt::TVVT_REBOOT_REQUIRED);
    // g10 left the team above and is free again, so this failure comes from the service and not
    // from the membership check.
    machine().InjectFault("NotifyObject::ZvUiAddAdapters", 0x80004005u, 1);
    EXPECT_EQ(tvvt::tvvt_add_adapter(&t, &g10), tvvt::TVVT_E_ADD_REMOVE_ADAPTER);
}

// Sixteen members are the limit. Seventeen clones of the first adapter are added to the profile,
// which leaves one free adapter to offer to the full team.
TEST_F(MembershipTest, AFullTeamTakesNoMore) {
    core::Profile p = sim::DefaultProfile();
    for (int i = 0; i < 17; ++i) {
        core::AdapterProfile a = p.adapters[0];
        // Clones differ in id, name and location. The ids run from 0x5000 to 0x5010 for i from 0
        // to 16.
        a.id = win::GUID{0x5000u + i, 1, 1, {1}};
        a.name = u"Extra " + win::Utf8ToUtf16(std::to_string(i));
        a.location = u"slot " + a.name;
        p.adapters.push_back(a);
    }
    Boot(p);
    // The live COM object count is taken again after this Boot, so that objects_ matches the
    // machine with the extra adapters.
    objects_ = win::ComLiveObjectCount();
    std::vector<std::u16string> members;
    // Takes "Extra 0" to "Extra 15" and leaves "Extra 16" outside the team.
    for (int i = 0; i < 16; ++i) members.push_back(u"Extra " + win::Utf8ToUtf16(std::to_string(i)));
    ASSERT_EQ(Create(u"Full", tvvt::kTeamFailsafe, members), tvvt::TVVT_SUCCESS);
    win::GUID team = TeamId(u"Full"), extra = AdapterId(u"Extra 16");
    EXPECT_EQ(tvvt::tvvt_add_adapter(&team, &extra), tvvt::TVVT_E_TEAM_FULL);
}

// The team gathers VLANs step by step, and later refusals depend on the earlier additions.
// Arguments for a refusal are chosen so that one rule is broken at a time, except where the order
// of two checks is the point.
TEST_F(MembershipTest, VlansOnATeam) {
    ASSERT_EQ(Create(u"T", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_SUCCESS);
    win::GUID t = TeamId(u"T");
    // With 0 as second argument the GUID names a team. The empty name asks for a generated one,
    // here "Vlan" plus the id, and the last argument 0 asks for a tagged VLAN.
    EXPECT_EQ(tvvt::tvvt_add_vlan(&t, 0, 7, u"", 0), tvvt::TVVT_SUCCESS);
    tvvt::TeamRecord team = TeamNamed(u"T");
    // Index 0 is the untagged interface that came with the team, index 1 the new VLAN. The lines
    // below rely on that order.
    ASSERT_EQ(team.virtualCount, 2u);
    EXPECT_EQ(std::u16string(team.virtuals[1].name), u"Vlan7");
    EXPECT_EQ(team.virtuals[1].tagged, 1u);
    EXPECT_EQ(team.virtuals[1].vlanId, 7u);
    // The same id is refused before the (equal) generated name is compared.
    EXPECT_EQ(tvvt::tvvt_add_vlan(&t, 0, 7, nullptr, 0), tvvt::TVVT_E_VLAN_ID_EXISTS);
    EXPECT_EQ(tvvt::tvvt_add_vlan(&t, 0, 8, u"Vlan7", 0), tvvt::TVVT_E_VLAN_NAME_EXISTS);
    EXPECT_EQ(tvvt::tvvt_add_vlan(&t, 0, 9, u"Second untagged", 1), tvvt::TVVT_E_UNTAGGED_EXISTS);
    // 4095 is just past the range and 4094, accepted next, is its upper end.
    EXPECT_EQ(tvvt::tvvt_add_vlan(&t, 0, 4095, u"Too far", 0), tvvt::TVVT_E_VLAN_ID);
    EXPECT_EQ(tvvt::tvvt_add_vlan(&t, 0, 4094, u"Last", 0), tvvt::TVVT_SUCCESS);
    // A tagged VLAN 0 is not refused here; the dialog refuses it.
    win::GUID vlan7 = TeamNamed(u"T").virtuals[1].id;
    win::GUID untagged = TeamNamed(u"T").virtuals[0].id;
    // The id 4094 belongs to "Last" by now. The next two calls use the free id 70, so they fail on
    // the tagging and on the name instead.
    EXPECT_EQ(tvvt::tvvt_modify_vlan(&t, &vlan7, nullptr, 1, 4094), tvvt::TVVT_E_VLAN_ID_EXISTS);
    EXPECT_EQ(tvvt::tvvt_modify_vlan(&t, &vlan7, nullptr, 0, 70), tvvt::TVVT_E_UNTAGGED_EXISTS);
    EXPECT_EQ(tvvt::tvvt_modify_vlan(&t, &vlan7, u"Last", 1, 70), tvvt::TVVT_E_VLAN_NAME_EXISTS);
    EXPECT_EQ(tvvt::tvvt_modify_vlan(&t, &vlan7, u"Seventy", 2, 70), tvvt::TVVT_SUCCESS);
    team = TeamNamed(u"T");
    EXPECT_EQ(std::u16string(team.virtuals[1].name), u"Seventy");
    EXPECT_EQ(team.virtuals[1].vlanId, 70u);
    EXPECT_EQ(team.virtuals[1].tagged, 1u);  // tagged flag 2 keeps it
    win::GUID unknown{4, 4, 4, {4}};
    EXPECT_EQ(tvvt::tvvt_modify_vlan(&t, &unknown, nullptr, 1, 1), tvvt::TVVT_E_VIRTUAL_NOT_IN_TEAM);
    EXPECT_EQ(tvvt::tvvt_remove_virtual(&unknown, &vlan7), tvvt::TVVT_E_TEAM_ID);
    EXPECT_EQ(tvvt::tvvt_remove_virtual(&t, &unknown), tvvt::TVVT_E_VIRTUAL_NOT_IN_TEAM);
    EXPECT_EQ(tvvt::tvvt_remove_virtual(&t, &untagged), tvvt::TVVT_SUCCESS);
    // Three virtuals stood before: the untagged one, "Seventy" and "Last". Removing the untagged
    // one leaves two.
    EXPECT_EQ(TeamNamed(u"T").virtualCount, 2u);
    machine().InjectFault("NotifyObject::ZvUiAddVirtual", static_cast<std::uint32_t>(win::NETCFG_S_REBOOT), 1);
    EXPECT_EQ(tvvt::tvvt_add_vlan(&t, 0, 100, nullptr, 0), tvvt::TVVT_REBOOT_REQUIRED);  // made, reboot due
}

// With 1 as second argument the GUID names an adapter outside a team, and the library wraps it in
// a team of type kTeamVlan that bears the adapter's name.
TEST_F(MembershipTest, VlanOnAnUnteamedAdapterMakesAHiddenTeam) {
    win::GUID adapter = AdapterId(k10G);
    EXPECT_EQ(tvvt::tvvt_add_vlan(&adapter, 1, 10, u"", 1), tvvt::TVVT_E_VLAN_NOT_SUPPORTED);
    // The refused untagged request must not leave a hidden team behind.
    EXPECT_TRUE(machine().Snapshot().teams.empty());
    win::GUID other = AdapterId(kOtherVendor);
    EXPECT_EQ(tvvt::tvvt_add_vlan(&other, 1, 10, u"", 0), tvvt::TVVT_E_VLAN_NOT_SUPPORTED);
    win::GUID unknown{4, 4, 4, {4}};
    EXPECT_EQ(tvvt::tvvt_add_vlan(&unknown, 1, 10, u"", 0), tvvt::TVVT_E_ADAPTER_NOT_IN_TEAM);

    ASSERT_EQ(tvvt::tvvt_add_vlan(&adapter, 1, 10, u"", 0), tvvt::TVVT_SUCCESS);
    tvvt::TeamRecord hidden = TeamNamed(k10G);
    EXPECT_EQ(hidden.type, tvvt::kTeamVlan);
    EXPECT_EQ(hidden.memberCount, 1u);
    // One virtual, not two: the hidden team has no untagged interface beside the VLAN.
    ASSERT_EQ(hidden.virtualCount, 1u);
    EXPECT_EQ(std::u16string(hidden.virtuals[0].name), u"Vlan10");

    // Refused by the service: the hidden team goes again.
    win::GUID second = AdapterId(kGigabit1);
    machine().InjectFault("NotifyObject::ZvUiAddVirtual", 0x80004005u, 1);
    EXPECT_EQ(tvvt::tvvt_add_vlan(&second, 1, 20, u"", 0), tvvt::TVVT_E_ADD_REMOVE_VIRTUAL);
    EXPECT_EQ(Fetch().Team(kGigabit1), nullptr);
}

TEST_F(MembershipTest, SixtyFourVirtualsAreTheLimit) {
    ASSERT_EQ(Create(u"T", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_SUCCESS);
    win::GUID t = TeamId(u"T");
    // Ids 1 to 63 make 63 VLANs, and with the team's untagged interface that is 64.
    for (std::uint32_t id = 1; id < 64; ++id) ASSERT_EQ(tvvt::tvvt_add_vlan(&t, 0, id, nullptr, 0), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(TeamNamed(u"T").virtualCount, 64u);
    // Id 100 is unused, so the refusal can come from the count alone.
    EXPECT_EQ(tvvt::tvvt_add_vlan(&t, 0, 100, nullptr, 0), tvvt::TVVT_E_MAX_VLANS);
}

TEST_F(MembershipTest, DestroyTeams) {
    ASSERT_EQ(Create(u"A", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_SUCCESS);
    ASSERT_EQ(Create(u"B", tvvt::kTeamFailsafe, {kGigabit2}), tvvt::TVVT_SUCCESS);
    ASSERT_EQ(Create(u"C", tvvt::kTeamFailsafe, {k10G}), tvvt::TVVT_SUCCESS);
    // An empty request succeeds and deletes nothing, even with a null pointer.
    EXPECT_EQ(tvvt::tvvt_destroy_team(nullptr, 0), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(machine().Snapshot().teams.size(), 3u);
    win::GUID unknown{4, 4, 4, {4}};
    EXPECT_EQ(tvvt::tvvt_destroy_team(&unknown, 1), tvvt::TVVT_E_TEAM_ID);
    // The second deletion fails: the last deletion made decides.
    win::GUID ab[] = {TeamId(u"A"), TeamId(u"B")};
    machine().AddFault({"NotifyObject::ZvUiDestroyTeam", 0x80004005u, win::FaultKind::HResult, 1, 1});
    // The capture has to exist before the call, or the message checked below would be missed.
    win::DebugOutputCapture log;
    EXPECT_EQ(tvvt::tvvt_destroy_team(ab, 2), tvvt::TVVT_E_DELETE_TEAM);
    EXPECT_NE(log.Joined().find("tvvt_delete_team:15 Destroy team failed 0x80004005 \n"), std::string::npos);
    // A is gone, B was refused and C was not asked for: three teams less one.
    EXPECT_EQ(machine().Snapshot().teams.size(), 2u);
    // Every matched deletion refused is a failed deletion, not an unknown team.
    win::GUID bc[] = {TeamId(u"B"), TeamId(u"C")};
    // Without a count the fault keeps answering, so both deletions fail. It has to be cleared
    // before the reboot case below.
    machine().InjectFault("NotifyObject::ZvUiDestroyTeam", 0x80004005u);
    EXPECT_EQ(tvvt::tvvt_destroy_team(bc, 2), tvvt::TVVT_E_DELETE_TEAM);
    machine().ClearFaults();
    // One of the two deletions reports a reboot, and the overall result still carries it although
    // both teams are gone.
    machine().InjectFault("NotifyObject::ZvUiDestroyTeam", static_cast<std::uint32_t>(win::NETCFG_S_REBOOT), 1);
    EXPECT_EQ(tvvt::tvvt_destroy_team(bc, 2), tvvt::TVVT_REBOOT_REQUIRED);
    EXPECT_TRUE(machine().Snapshot().teams.empty());
}

// One member is unplugged, so the reload covers adapters in different states. A reboot code from
// the closing call of the reload reaches the caller.
TEST_F(MembershipTest, ReloadSendsTheMembersState) {
    ASSERT_EQ(Create(u"T", tvvt::kTeamFailsafe, {kGigabit1, kGigabit3Unplugged}), tvvt::TVVT_SUCCESS);
    win::GUID t = TeamId(u"T");
    EXPECT_EQ(tvvt::tvvt_reload_team(&t), tvvt::TVVT_SUCCESS);
    win::GUID unknown{4, 4, 4, {4}};
    EXPECT_EQ(tvvt::tvvt_reload_team(&unknown), tvvt::TVVT_E_TEAM_ID);
    machine().InjectFault("NotifyObject::ZvUiReloadAdaptersEnd", static_cast<std::uint32_t>(win::NETCFG_S_REBOOT), 1);
    EXPECT_EQ(tvvt::tvvt_reload_team(&t), tvvt::TVVT_REBOOT_REQUIRED);
    // Without connections the device configuration tells the state.
    machine().InjectFault("INetConnectionManager::EnumConnections", 0x80004005u);
    EXPECT_EQ(tvvt::tvvt_reload_team(&t), tvvt::TVVT_SUCCESS);
}

}  // namespace
