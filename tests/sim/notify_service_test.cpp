// The teaming service as the library meets it: records as reported, list capacities, the teams it
// makes and the requests it refuses, and changes that last only when applied.
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/team_service.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "tests/sim/sim_helpers.h"
#include "tests/support/machine_fixture.h"

namespace {

using simtest::ServiceSession;
using tvvt::AdapterRecord;
using tvvt::TeamRecord;
using tvvt::VirtualRecord;
namespace service = core::service;

// Ids of adapters in the default machine. Their place in the adapter list matters to the layout
// test: kAdapter1 is record 0, kAdapter3 is the 10G adapter at index 2, and kDisabled is at index
// 6. GuidFromUtf8 is dereferenced without a check, so each literal must parse.
const win::GUID kAdapter1 = *win::GuidFromUtf8("{7E5A0001-F00D-4C0D-8E00-000000000001}");
const win::GUID kAdapter2 = *win::GuidFromUtf8("{7E5A0002-F00D-4C0D-8E00-000000000002}");
const win::GUID kAdapter3 = *win::GuidFromUtf8("{7E5A0003-F00D-4C0D-8E00-000000000003}");
const win::GUID kDisabled = *win::GuidFromUtf8("{7E5A0007-F00D-4C0D-8E00-000000000007}");

// The length is counted in 16-bit units, not bytes, and the read stops at the terminator or at the
// end of the field. A field of 80 units at offset 16 takes 160 bytes and so ends at 176, where the
// next field starts.
std::u16string FieldAt(const std::uint8_t* bytes, std::size_t offset, std::size_t units) {
    return std::u16string(reinterpret_cast<const char16_t*>(bytes + offset),
                          win::WideLengthBounded(reinterpret_cast<const char16_t*>(bytes + offset), units));
}
// Copying the four bytes avoids reading an integer through a pointer that may not be aligned for
// it.
std::uint32_t U32At(const std::uint8_t* bytes, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
}

// A one-virtual list as the library builds it: a count and 64 slots.
struct OneVirtual {
    std::uint32_t count = 1;
    VirtualRecord slots[tvvt::kMaxVirtuals]{};
    // The service sees this object itself, not a copy. The object must outlive the call, and an id
    // the service writes into the list can be read back from slots[0].
    tvvt::VirtualsList* list() { return reinterpret_cast<tvvt::VirtualsList*>(this); }
};
// The id stays zero for a virtual adapter that is to be added, since the service assigns one.
// Modifying and removing pass the id of an existing virtual adapter. Callers keep the result in a
// named variable, so that list() points at storage that lasts through the call.
OneVirtual Virtual(std::u16string name, std::uint32_t tagged, std::uint32_t vlanId, win::GUID id = {}) {
    OneVirtual v;
    v.slots[0].id = id;
    win::WideCopyToField(v.slots[0].name, tvvt::kVirtualNameUnits, name);
    v.slots[0].tagged = tagged;
    v.slots[0].vlanId = vlanId;
    return v;
}

// A one-adapter list as the library builds it: a count and 16 slots.
struct OneAdapter {
    std::uint32_t count = 1;
    AdapterRecord slots[tvvt::kShortAdaptersListSlots]{};
    // The count of 1 matches the single slot that Adapter() fills; the other slots stay zero.
    tvvt::AdaptersList* list() { return reinterpret_cast<tvvt::AdaptersList*>(this); }
};
// The id is enough to name an adapter in a request. The service fills in the rest of the record
// itself, as the name reported for the preferred primary shows later.
OneAdapter Adapter(const win::GUID& id) {
    OneAdapter a;
    a.slots[0].id = id;
    return a;
}

class NotifyServiceTest : public zvtest::MachineTest {
protected:
    // Closing without applying drops whatever a test left pending, and it happens before the base
    // class takes its turn. Some tests have closed the session already, so this may be a second
    // Close.
    void TearDown() override {
        session_.Close(false);
        zvtest::MachineTest::TearDown();
    }
    // The write lock is the default because a session without it may read but is refused when it
    // tries to create a team.
    void Open(bool writeLock = true) { ASSERT_EQ(session_.Open(writeLock), win::S_OK); }
    // Creates a team and answers its id as the service reported it.
    win::GUID Create(std::uint32_t type, std::u16string name, const std::vector<win::GUID>& members) {
        auto team = simtest::NewTeam(type, std::move(name), members);
        EXPECT_EQ(session_->ZvUiCreateTeam(team.get()), win::S_OK);
        // The service writes the new id into the record it was given, so the id is read from there
        // after the call. The call succeeds even if none of the named members could join.
        return team->id;
    }
    // The result points into the list that was passed in, so it is valid only as long as that
    // list. An id that is not among the first count entries gives nullptr.
    const TeamRecord* Find(const tvvt::TeamsList& teams, const win::GUID& id) {
        for (std::uint32_t i = 0; i < teams.count; ++i)
            if (teams.teams[i].id == id) return &teams.teams[i];
        return nullptr;
    }

    // Members are destroyed in reverse order, so the session must stay below the COM scope in
    // order to go first.
    zvtest::ComScope com_;
    ServiceSession session_;
};

TEST_F(NotifyServiceTest, AdapterRecordsLieWhereTheWireFormatPutsThem) {
    Open(false);
    auto list = simtest::AllAdapters(session_);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(list.get());
    ASSERT_EQ(U32At(bytes, 0), 10u);  // every present adapter of the default machine

    // The records follow the 4-byte count. In each, the 16-byte id comes first, then the name at
    // 16, then two fields of 261 units: 176 + 522 = 698 and 698 + 522 = 1220, where the 32-bit
    // words begin.
    const std::uint8_t* first = bytes + 4;
    EXPECT_EQ(std::memcmp(first, &kAdapter1, 16), 0);
    EXPECT_EQ(FieldAt(first, 16, 80), u"Trevik Gigabit Server Adapter #1");
    EXPECT_EQ(FieldAt(first, 176, 261), u"PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0001F00D&REV_02");
    EXPECT_EQ(FieldAt(first, 698, 261), u"PCI bus 3, device 0, function 0");
    EXPECT_EQ(U32At(first, 1220), 1u);                       // maker flag
    EXPECT_EQ(U32At(first, 1232), 1u);                       // enabled
    EXPECT_EQ(U32At(first, 1236) | U32At(first, 1240), 0u);  // both disabled words
    EXPECT_EQ(U32At(first, 1244) | U32At(first, 1248), 0u);  // capability words are the library's

    // Records are 1252 bytes apart, so the third one starts at 4 + 2 * 1252 = 2508.
    const std::uint8_t* tenG = bytes + 4 + 2 * 1252;
    EXPECT_EQ(U32At(tenG, 1220), 0u);  // the family without the flag: the driver version decides
    // The seventh record, at 4 + 6 * 1252 = 7516. Here the enabled word is 0 and both disabled
    // words are 1, the reverse of the first adapter.
    const std::uint8_t* disabled = bytes + 4 + 6 * 1252;
    EXPECT_EQ(std::memcmp(disabled, &kDisabled, 16), 0);
    EXPECT_EQ(U32At(disabled, 1232), 0u);
    EXPECT_EQ(U32At(disabled, 1236), 1u);
    EXPECT_EQ(U32At(disabled, 1240), 1u);
    // Slots past the count stay zero.
    const std::uint8_t* past = bytes + 4 + 10 * 1252;
    // Ten records are in use, so the slot checked here starts at 4 + 10 * 1252 = 12524.
    EXPECT_TRUE(std::all_of(past, past + 1252, [](std::uint8_t b) { return b == 0; }));
}

TEST_F(NotifyServiceTest, ListsNeverGrowPastTheCallersCapacity) {
    Open(false);
    struct Case {
        std::uint32_t capacity;
        std::uint32_t expected;
    };
    // The machine has ten adapters and no team, so both calls should report the smaller of the
    // capacity and ten: a capacity of 3 gives 3, and a capacity of 16 gives 10.
    for (Case c : {Case{1, 1}, Case{3, 3}, Case{16, 10}, Case{64, 10}}) {
        SCOPED_TRACE(c.capacity);
        for (bool free : {false, true}) {
            // Exactly the caller's slots, then a guard that must stay untouched.
            std::size_t size = 4 + c.capacity * sizeof(AdapterRecord);
            // The fill byte is non-zero so that even a stray zero written past the slots would
            // show. With a capacity of 3 the list takes 4 + 3 * 1252 = 3760 bytes, and the 4096
            // bytes after it are the guard.
            std::vector<std::uint8_t> buffer(size + 4096, 0xAB);
            auto* list = reinterpret_cast<tvvt::AdaptersList*>(buffer.data());
            win::HRESULT hr =
                free ? session_->ZvUiGetAdaptersList(list, c.capacity) : session_->ZvUiGetAllAdapters(list, c.capacity);
            EXPECT_EQ(hr, win::S_OK);
            EXPECT_EQ(list->count, c.expected);
            EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(size), buffer.end(),
                                    [](std::uint8_t b) { return b == 0xAB; }));
        }
    }
    auto list = std::make_unique<tvvt::AdaptersList>();
    // Capacities run from 1 to 64. The loop above has shown both ends accepted, and these two
    // calls lie just outside them.
    EXPECT_EQ(session_->ZvUiGetAllAdapters(list.get(), 0), win::E_INVALIDARG);
    EXPECT_EQ(session_->ZvUiGetAdaptersList(list.get(), 65), win::E_INVALIDARG);
}

TEST_F(NotifyServiceTest, TeamsListHoldsSixteenTeamsAndNoMore) {
    // Seventeen adapters give every team a member of its own, so the last request fails for want
    // of a team slot and not for want of an adapter.
    Boot(simtest::ProfileWithAdapters(17));
    Open();
    auto adapters = simtest::AllAdapters(session_);
    for (int i = 0; i < 16; ++i) Create(tvvt::kTeamFailsafe, u"Team", {adapters->adapters[i].id});
    auto seventeenth = simtest::NewTeam(tvvt::kTeamFailsafe, u"One too many", {adapters->adapters[16].id});
    EXPECT_EQ(session_->ZvUiCreateTeam(seventeenth.get()), service::kNoRoom);
    EXPECT_EQ(simtest::Teams(session_)->count, 16u);
}

TEST_F(NotifyServiceTest, NewTeamGetsAnIdAnUntaggedVirtualAndDefaultProperties) {
    Open();
    struct Case {
        std::uint32_t type;
        std::uint32_t virtuals;
    };
    std::set<win::GUID> ids;
    std::vector<win::GUID> members = {kAdapter1, kAdapter2, kAdapter3, kDisabled,
                                      *win::GuidFromUtf8("{7E5A0008-F00D-4C0D-8E00-000000000008}")};
    for (Case c : {Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 0}, Case{5, 1}}) {
        SCOPED_TRACE(c.type);
        win::GUID id =
            Create(c.type, u"Team of type " + win::Utf8ToUtf16(std::to_string(c.type)), {members[c.type - 1]});
        EXPECT_NE(id, win::GUID_NULL);
        EXPECT_TRUE(ids.insert(id).second);
        auto teams = simtest::Teams(session_);
        const TeamRecord* team = Find(*teams, id);
        ASSERT_NE(team, nullptr);
        EXPECT_EQ(team->type, c.type);
        EXPECT_EQ(team->memberCount, 1u);
        ASSERT_EQ(team->virtualCount, c.virtuals);
        if (c.virtuals) {
            EXPECT_NE(team->virtuals[0].id, win::GUID_NULL);
            EXPECT_EQ(team->virtuals[0].tagged, 0u);
            EXPECT_EQ(team->virtuals[0].vlanId, 0u);
        }
        ASSERT_EQ(team->properties.count, core::TeamPropertyTable().size());
        EXPECT_EQ(team->properties.values[1].id, 5u);
        EXPECT_EQ(std::u16string(team->properties.values[1].keyword), u"*JumboPacket");
        EXPECT_EQ(team->properties.values[1].value, 1514u);
    }
}

TEST_F(NotifyServiceTest, CreationTakesOnlyMembersThatCanJoin) {
    auto profile = sim::DefaultProfile();
    profile.adapters[2].present = false;  // the 10G adapter was removed
    Boot(profile);
    Open();
    win::GUID first = Create(tvvt::kTeamFailsafe, u"First", {kAdapter1});
    // A freshly made id that belongs to no adapter.
    win::GUID unknown = win::NewGuid();
    // Already teamed, unknown, removed, then one that can join, named twice.
    win::GUID second = Create(tvvt::kTeamFailsafe, u"Second", {kAdapter1, unknown, kAdapter3, kAdapter2, kAdapter2});
    // Creation leaves out members that cannot join instead of failing, so this team exists with no
    // members. ZvUiAddAdapters is stricter and returns an error for such an adapter.
    win::GUID third = Create(tvvt::kTeamFailsafe, u"Nobody", {unknown, kAdapter1});

    auto teams = simtest::Teams(session_);
    ASSERT_EQ(teams->count, 3u);
    EXPECT_EQ(Find(*teams, first)->memberCount, 1u);
    const TeamRecord* t2 = Find(*teams, second);
    // Five entries come down to one member: three cannot join, and the adapter named twice counts
    // once.
    ASSERT_EQ(t2->memberCount, 1u);
    EXPECT_EQ(t2->members[0].id, kAdapter2);
    EXPECT_EQ(Find(*teams, third)->memberCount, 0u);
}

TEST_F(NotifyServiceTest, TeamedAdaptersLeaveTheFreeListAndComeBackWhenReleased) {
    Open();
    win::GUID team = Create(tvvt::kTeamFailsafe, u"Team", {kAdapter1, kAdapter2});
    win::GUID vlan = Create(tvvt::kTeamVlan, u"Trevik 10G Server Adapter", {kAdapter3});
    // The list is fetched again on each call, so the answer follows the changes made in between.
    auto isFree = [&](const win::GUID& id) {
        auto list = simtest::FreeAdapters(session_);
        for (std::uint32_t i = 0; i < list->count; ++i)
            if (list->adapters[i].id == id) return true;
        return false;
    };
    // A Vlan team's adapter shows under its team node, never in both places.
    EXPECT_FALSE(isFree(kAdapter1));
    EXPECT_FALSE(isFree(kAdapter3));
    EXPECT_EQ(simtest::AllAdapters(session_)->count, 10u);

    OneAdapter one = Adapter(kAdapter2);
    EXPECT_EQ(session_->ZvUiRemoveAdapters(&team, one.list()), win::S_OK);
    EXPECT_TRUE(isFree(kAdapter2));
    // Read after the removal, so the team's record no longer holds kAdapter2. The same list serves
    // both calls, even though the first team is already gone when the second is destroyed.
    auto teams = simtest::Teams(session_);
    EXPECT_EQ(session_->ZvUiDestroyTeam(const_cast<TeamRecord*>(Find(*teams, team))), win::S_OK);
    EXPECT_EQ(session_->ZvUiDestroyTeam(const_cast<TeamRecord*>(Find(*teams, vlan))), win::S_OK);
    EXPECT_TRUE(isFree(kAdapter1));
    EXPECT_TRUE(isFree(kAdapter3));
    EXPECT_EQ(simtest::Teams(session_)->count, 0u);
}

TEST_F(NotifyServiceTest, ChangesAreReportedAsMade) {
    Open();
    win::GUID id = Create(tvvt::kTeamFailsafe, u"Team", {kAdapter1});
    OneAdapter joining = Adapter(kAdapter2);
    ASSERT_EQ(session_->ZvUiAddAdapters(&id, joining.list()), win::S_OK);

    auto teams = simtest::Teams(session_);
    // ZvUiModifyTeam takes a whole record, so the test edits a copy of what the service reported
    // and hands it back.
    TeamRecord changed = *Find(*teams, id);
    changed.type = tvvt::kTeam8023adStatic;
    win::WideCopyToField(changed.name, tvvt::kTeamNameUnits, u"Renamed");
    changed.distributionType = tvvt::kDistributionMacBased;
    changed.hasPreferredPrimary = 1;
    // The second member is kAdapter2. It had to join first, since a preferred primary that is not
    // a member is refused.
    changed.preferredPrimary = changed.members[1];
    changed.hasStaticMac = 1;
    const std::uint8_t mac[6] = {0x02, 0x0E, 0x1E, 0, 0, 9};
    std::memcpy(changed.staticMac, mac, 6);
    ASSERT_EQ(session_->ZvUiModifyTeam(&changed), win::S_OK);

    OneVirtual added = Virtual(u"Vlan7", 1, 7);
    ASSERT_EQ(session_->ZvUiAddVirtual(&changed, added.list()), win::S_OK);
    EXPECT_NE(added.slots[0].id, win::GUID_NULL);  // the caller learns the new id
    // The id picks the virtual adapter and the other fields are its new values: Vlan7 with id 7
    // becomes Voice with id 8.
    OneVirtual modified = Virtual(u"Voice", 1, 8, added.slots[0].id);
    ASSERT_EQ(session_->ZvUiModifyVirtual(&id, modified.list()), win::S_OK);

    teams = simtest::Teams(session_);
    const TeamRecord* team = Find(*teams, id);
    EXPECT_EQ(team->type, tvvt::kTeam8023adStatic);
    EXPECT_EQ(std::u16string(team->name), u"Renamed");
    EXPECT_EQ(team->distributionType, tvvt::kDistributionMacBased);
    ASSERT_EQ(team->memberCount, 2u);
    EXPECT_EQ(team->hasPreferredPrimary, 1u);
    EXPECT_EQ(team->preferredPrimary.id, kAdapter2);
    EXPECT_EQ(std::u16string(team->preferredPrimary.name), u"Trevik Gigabit Server Adapter #2");
    EXPECT_EQ(std::memcmp(team->staticMac, mac, 6), 0);
    // Index 0 is the untagged virtual adapter made with the team, and index 1 is the one added
    // above.
    ASSERT_EQ(team->virtualCount, 2u);
    EXPECT_EQ(std::u16string(team->virtuals[1].name), u"Voice");
    EXPECT_EQ(team->virtuals[1].vlanId, 8u);

    // Removal goes by id, so the name and the VLAN fields can stay blank.
    OneVirtual removing = Virtual(u"", 0, 0, team->virtuals[0].id);
    ASSERT_EQ(session_->ZvUiRemoveVirtuals(&id, removing.list()), win::S_OK);
    // The temporary list lives until the end of the full expression, which is long enough for the
    // pointer that Find returns.
    EXPECT_EQ(Find(*simtest::Teams(session_), id)->virtualCount, 1u);
}

TEST_F(NotifyServiceTest, RefusesWhatARealServiceRefuses) {
    // Adapters 0 to 15 fill one team, 16 carries the Vlan team, and 17 stays free for the requests
    // that must be refused.
    Boot(simtest::ProfileWithAdapters(18));
    Open();
    auto adapters = simtest::AllAdapters(session_);
    auto adapter = [&](int i) { return adapters->adapters[i].id; };
    std::vector<win::GUID> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.push_back(adapter(i));
    win::GUID full = Create(tvvt::kTeamFailsafe, u"Full", sixteen);
    win::GUID vlanTeam = Create(tvvt::kTeamVlan, u"Carrier", {adapter(16)});
    win::GUID wide = Create(tvvt::kTeamFailsafe, u"Wide", {});  // 63 tagged VLANs besides the untagged one
    // The untagged virtual adapter and these 63 make 64, so the next one is the 65th.
    for (std::uint32_t v = 1; v <= 63; ++v) {
        OneVirtual one = Virtual(u"V" + win::Utf8ToUtf16(std::to_string(v)), 1, v);
        auto teams = simtest::Teams(session_);
        ASSERT_EQ(session_->ZvUiAddVirtual(const_cast<TeamRecord*>(Find(*teams, wide)), one.list()), win::S_OK);
    }
    // Returns a separate copy, so a case can spoil its record without touching the list or another
    // case. In a call such as teamRecord(full).get() the copy lives until the call returns.
    auto teamRecord = [&](const win::GUID& id) {
        auto teams = simtest::Teams(session_);
        return std::make_unique<TeamRecord>(*Find(*teams, id));
    };
    win::GUID nobody = win::NewGuid();
    auto unknownTeam = simtest::NewTeam(tvvt::kTeamFailsafe, u"Ghost", {});
    unknownTeam->id = nobody;

    // The requests are stored as functions and run in the loop below, after the full team has
    // received VLAN 7. Made any earlier, the duplicate case would find nothing to collide with.
    struct Case {
        const char* what;
        std::function<win::HRESULT()> call;
        win::HRESULT expected;
    };
    const Case cases[] = {
        {"destroy an unknown team", [&] { return session_->ZvUiDestroyTeam(unknownTeam.get()); }, service::kNotFound},
        {"modify an unknown team", [&] { return session_->ZvUiModifyTeam(unknownTeam.get()); }, service::kNotFound},
        {"add to an unknown team",
         [&] {
             OneAdapter a = Adapter(adapter(17));
             return session_->ZvUiAddAdapters(&nobody, a.list());
         },
         service::kNotFound},
        {"add an unknown adapter",
         [&] {
             OneAdapter a = Adapter(win::NewGuid());
             return session_->ZvUiAddAdapters(&wide, a.list());
         },
         service::kNotFound},
        {"add an adapter already in a team",
         [&] {
             OneAdapter a = Adapter(adapter(0));
             return session_->ZvUiAddAdapters(&wide, a.list());
         },
         service::kAlreadyExists},
        {"add a 17th member",
         [&] {
             OneAdapter a = Adapter(adapter(17));
             return session_->ZvUiAddAdapters(&full, a.list());
         },
         service::kNoRoom},
        {"add a second adapter to a Vlan team",
         [&] {
             OneAdapter a = Adapter(adapter(17));
             return session_->ZvUiAddAdapters(&vlanTeam, a.list());
         },
         service::kNoRoom},
        {"remove an adapter that is no member",
         [&] {
             OneAdapter a = Adapter(adapter(17));
             return session_->ZvUiRemoveAdapters(&full, a.list());
         },
         service::kNotFound},
        {"add a 65th virtual adapter",
         [&] {
             // The team has ids 1 to 63, so 64 is not a duplicate and the refusal can only be
             // about the number of virtual adapters.
             OneVirtual v = Virtual(u"V64", 1, 64);
             return session_->ZvUiAddVirtual(teamRecord(wide).get(), v.list());
         },
         service::kNoRoom},
        {"add a VLAN id the team has",
         [&] {
             OneVirtual v = Virtual(u"Again", 1, 7);
             return session_->ZvUiAddVirtual(teamRecord(full).get(), v.list());
         },
         service::kAlreadyExists},
        {"add a second untagged VLAN",
         [&] {
             // The full team has no VLAN 9, so the clash comes from the untagged flag and not from
             // the id.
             OneVirtual v = Virtual(u"Second", 0, 9);
             return session_->ZvUiAddVirtual(teamRecord(full).get(), v.list());
         },
         service::kAlreadyExists},
        {"add VLAN id 4095",
         [&] {
             // VLAN ids have 12 bits and 4095 is reserved, which leaves 4094 as the highest usable
             // id.
             OneVirtual v = Virtual(u"Big", 1, 4095);
             return session_->ZvUiAddVirtual(teamRecord(full).get(), v.list());
         },
         win::E_INVALIDARG},
        {"add an untagged VLAN to a Vlan team",
         [&] {
             OneVirtual v = Virtual(u"Plain", 0, 0);
             return session_->ZvUiAddVirtual(teamRecord(vlanTeam).get(), v.list());
         },
         win::E_INVALIDARG},
        {"modify an unknown virtual adapter",
         [&] {
             OneVirtual v = Virtual(u"X", 1, 5, win::NewGuid());
             return session_->ZvUiModifyVirtual(&full, v.list());
         },
         service::kNotFound},
        {"remove an unknown virtual adapter",
         [&] {
             OneVirtual v = Virtual(u"X", 1, 5, win::NewGuid());
             return session_->ZvUiRemoveVirtuals(&full, v.list());
         },
         service::kNotFound},
        {"create a team of type 6",
         [&] {
             auto t = simtest::NewTeam(6, u"Odd", {adapter(17)});
             return session_->ZvUiCreateTeam(t.get());
         },
         win::E_INVALIDARG},
        {"create a team without a name",
         [&] {
             auto t = simtest::NewTeam(1, u"", {adapter(17)});
             return session_->ZvUiCreateTeam(t.get());
         },
         win::E_INVALIDARG},
        {"turn a team into a Vlan team",
         [&] {
             auto t = teamRecord(full);
             t->type = tvvt::kTeamVlan;
             return session_->ZvUiModifyTeam(t.get());
         },
         win::E_INVALIDARG},
        {"prefer an adapter that is no member",
         [&] {
             auto t = teamRecord(full);
             t->hasPreferredPrimary = 1;
             // Adapter 17 exists but is in no team, so the refusal is about membership and not
             // about an unknown id.
             t->preferredPrimary.id = adapter(17);
             return session_->ZvUiModifyTeam(t.get());
         },
         win::E_INVALIDARG},
        {"a jumbo packet below its minimum",
         [&] {
             auto t = teamRecord(full);
             tvvt::PropertyValues v{};
             v.count = 1;
             v.values[0].id = 5;
             // Property 5 is the jumbo packet size, whose minimum in the property table is 1514.
             v.values[0].value = 1000;
             return session_->ZvUiSetTeamProperties(t.get(), &v);
         },
         win::E_INVALIDARG},
        {"a property the service has not",
         [&] {
             auto t = teamRecord(full);
             tvvt::PropertyValues v{};
             v.count = 1;
             v.values[0].id = 3;
             return session_->ZvUiSetTeamProperties(t.get(), &v);
         },
         win::E_INVALIDARG},
        {"end a reload never begun",
         [&] { return session_->ZvUiReloadAdaptersEnd(tvvt::MemberList(*teamRecord(full))); }, win::E_UNEXPECTED},
        {"a null team", [&] { return session_->ZvUiCreateTeam(nullptr); }, win::E_POINTER},
    };
    // Give the full team a tagged VLAN 7 for the duplicate case.
    OneVirtual seven = Virtual(u"Seven", 1, 7);
    ASSERT_EQ(session_->ZvUiAddVirtual(teamRecord(full).get(), seven.list()), win::S_OK);
    // Taken after VLAN 7 was added, so that the preparation does not count as a change.
    auto teamsBefore = simtest::Teams(session_);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.expected);
        auto teamsAfter = simtest::Teams(session_);
        // The whole list is compared byte for byte with the same starting state after each case. A
        // refused request that leaves something behind therefore fails under its own name first,
        // and in the cases after it too.
        EXPECT_EQ(std::memcmp(teamsBefore.get(), teamsAfter.get(), sizeof(tvvt::TeamsList)), 0) << "state changed";
    }
}

TEST_F(NotifyServiceTest, ReloadBeginsAndEndsOnTheTeamsMembers) {
    Open();
    win::GUID id = Create(tvvt::kTeamFailsafe, u"Team", {kAdapter1, kDisabled});
    auto teams = simtest::Teams(session_);
    TeamRecord team = *Find(*teams, id);
    // What is handed over is the member list alone: the count and the 16 slots after it.
    team.members[1].enabled = 7;
    // Spoiling the team id shows that the service does not depend on it: both calls still succeed
    // on the member list.
    std::memset(&team.id, 0xEE, sizeof team.id);
    EXPECT_EQ(session_->ZvUiReloadAdaptersBegin(tvvt::MemberList(team)), win::S_OK);
    EXPECT_EQ(session_->ZvUiReloadAdaptersEnd(tvvt::MemberList(team)), win::S_OK);
    // Entry 0 is the begin call and entry 1 the end call. The odd value 7 arrives unchanged, so
    // the member records are passed on as the caller filled them.
    auto received = machine().ReceivedReloads();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].call, "End");
    ASSERT_EQ(received[1].members.size(), 2u);
    EXPECT_EQ(received[1].members[1].enabled, 7u);
    // kAdapter2 is in no team, so a list that names it as a member is refused.
    team.members[1].id = kAdapter2;
    EXPECT_EQ(session_->ZvUiReloadAdaptersBegin(tvvt::MemberList(team)), service::kNotFound);
}

TEST_F(NotifyServiceTest, ChangesBecomeTheMachinesOnlyWhenApplied) {
    Open();
    // The team exists only inside this session, and closing without applying must leave the
    // machine without it.
    Create(tvvt::kTeamFailsafe, u"Dropped", {kAdapter1});
    EXPECT_EQ(session_.Close(false), win::S_OK);
    EXPECT_TRUE(machine().Snapshot().teams.empty());

    // Sessions opened before the change and meanwhile see the machine as applied (they share the
    // state the changing session took, never its changes).
    ServiceSession before;
    ASSERT_EQ(before.Open(false), win::S_OK);
    Open();
    Create(tvvt::kTeamFailsafe, u"Kept", {kAdapter1});
    ServiceSession reader;
    ASSERT_EQ(reader.Open(false), win::S_OK);
    EXPECT_EQ(simtest::Teams(reader)->count, 0u);
    EXPECT_EQ(simtest::Teams(before)->count, 0u);
    reader.Close(false);
    before.Close(false);
    // Applying is what carries the team over to the machine. Until this point both readers, the
    // one opened before the change and the one opened during it, saw no teams.
    EXPECT_EQ(session_.Close(true), win::S_OK);
    auto teams = machine().Snapshot().teams;
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams[0].name, u"Kept");
}

TEST_F(NotifyServiceTest, ReadOnlySessionReadsButChangesNothing) {
    // Another holder has the write lock, which must not keep a read-only session from opening.
    machine().HoldWriteLock(u"Another program", 60);
    Open(false);
    EXPECT_EQ(simtest::AllAdapters(session_)->count, 10u);
    auto team = simtest::NewTeam(tvvt::kTeamFailsafe, u"Team", {kAdapter1});
    EXPECT_EQ(session_->ZvUiCreateTeam(team.get()), win::NETCFG_E_NO_WRITE_LOCK);
    // Closing with apply still succeeds, since the refused request left nothing to apply.
    EXPECT_EQ(session_.Close(true), win::S_OK);
    EXPECT_TRUE(machine().Snapshot().teams.empty());
}

TEST_F(NotifyServiceTest, CallsOutsideAnInitialisedSessionFail) {
    win::ComPtr<tvvt::NotifyObject> notify;
    // The object is created directly and not through a session, so nothing has initialised it.
    ASSERT_EQ(win::CoCreateInstance(tvvt::CLSID_CZvNotify, nullptr, win::CLSCTX_INPROC_SERVER, tvvt::IID_IZvNotify,
                                    notify.PutVoid()),
              win::S_OK);
    auto teams = std::make_unique<tvvt::TeamsList>();
    EXPECT_EQ(notify->ZvUiGetTeamsList(teams.get()), win::NETCFG_E_NOT_INITIALIZED);

    // An INetCfg that was never initialised is refused.
    win::ComPtr<win::INetCfg> netCfg;
    ASSERT_EQ(
        win::CoCreateInstance(win::CLSID_CNetCfg, nullptr, win::CLSCTX_SERVER, win::IID_INetCfg, netCfg.PutVoid()),
        win::S_OK);
    // The open session lends its component to the next call, which leaves the uninitialised
    // INetCfg as the reason for the refusal.
    Open(false);
    EXPECT_EQ(notify->ZvUiInitialize(netCfg.Get(), session_.component.Get()), win::NETCFG_E_NOT_INITIALIZED);

    // Once the session is over, so is the service's part in it.
    EXPECT_EQ(session_->ZvUiUninitialize(), win::S_OK);
    EXPECT_EQ(session_->ZvUiGetTeamsList(teams.get()), win::NETCFG_E_NOT_INITIALIZED);
}

TEST_F(NotifyServiceTest, PropertyTableCoversTheValueClassesAndOutlivesTheService) {
    // These keep the table's own pointers and not copies of the text, so the checks at the end
    // read the strings where the service left them.
    const char16_t* jumboKeyword = nullptr;
    const char16_t* jumboName = nullptr;
    {
        Open(false);
        tvvt::PropertyTable table;
        // The table is filled with a non-zero byte first, so the null keyword checked after the
        // last entry proves that the service cleared the slot.
        std::memset(&table, 0xCD, sizeof table);
        ASSERT_EQ(session_->ZvUiGetPropertyTable(&table), win::S_OK);
        std::set<std::uint32_t> ids;
        for (std::uint32_t i = 0; i < table.count; ++i) {
            const auto& d = table.descriptors[i];
            ids.insert(d.id);
            EXPECT_LE(d.minimum, d.defaultValue);
            EXPECT_LE(d.defaultValue, d.maximum);
            // Strictly less, so that the terminator fits into the field as well.
            EXPECT_LT(win::WideLength(d.keyword), tvvt::kPropertyKeywordUnits);
            if (d.id == 5) {
                jumboKeyword = d.keyword;
                jumboName = d.displayName;
                EXPECT_EQ(d.defaultValue, 1514u);
                EXPECT_EQ(d.minimum, 1514u);
                EXPECT_EQ(d.maximum, 9014u);
            }
            if (d.id == 9) {
                EXPECT_EQ(std::u16string(d.keyword), u"*TCPConnectionOffloadIPv4");
            }
        }
        for (std::uint32_t id : {0u, 10u, 11u, 26u, 34u, 6u, 7u, 8u, 12u, 13u, 5u, 9u})
            EXPECT_TRUE(ids.count(id)) << id;
        EXPECT_EQ(table.descriptors[table.count].keyword, nullptr);  // unused slots are cleared

        tvvt::PropertyValues values;
        AdapterRecord second{};
        second.id = kAdapter2;
        ASSERT_EQ(session_->ZvUiGetAdapterProperties(&second, &values), win::S_OK);
        // The second adapter has a setting of its own, 9014, while the first one below reports
        // 1514, which is also the default. The pair shows that the values are read for the adapter
        // that was asked about.
        EXPECT_EQ(values.values[1].value, 9014u);  // its own value
        AdapterRecord first{};
        first.id = kAdapter1;
        ASSERT_EQ(session_->ZvUiGetAdapterProperties(&first, &values), win::S_OK);
        EXPECT_EQ(values.values[1].value, 1514u);
        session_.Close(false);
    }
    // The session is closed and the machine uninstalled before the strings are read again, so they
    // must not belong to either.
    machine().Uninstall();
    ASSERT_NE(jumboKeyword, nullptr);
    EXPECT_EQ(std::u16string(jumboKeyword), u"*JumboPacket");
    EXPECT_EQ(std::u16string(jumboName), u"Jumbo Packet");
}

TEST_F(NotifyServiceTest, RebootFaultAnswersRebootAfterDoingTheWork) {
    // NETCFG_S_REBOOT is a success code, so the fault changes the answer and not the work: the
    // team is there afterwards.
    machine().AddFault({"NotifyObject::ZvUiCreateTeam", static_cast<std::uint32_t>(win::NETCFG_S_REBOOT),
                        win::FaultKind::HResult, 1, 0});
    Open();
    auto team = simtest::NewTeam(tvvt::kTeamFailsafe, u"Team", {kAdapter1});
    EXPECT_EQ(session_->ZvUiCreateTeam(team.get()), win::NETCFG_S_REBOOT);
    EXPECT_EQ(simtest::Teams(session_)->count, 1u);
    // A refused request is refused, fault or not.
    machine().AddFault(
        {"NotifyObject::*", static_cast<std::uint32_t>(win::NETCFG_S_REBOOT), win::FaultKind::HResult, -1, 0});
    // Type 9 is not a valid team type. The wildcard fault covers this call too, yet the refusal
    // must win over the reboot answer.
    auto bad = simtest::NewTeam(9, u"Bad", {kAdapter2});
    EXPECT_EQ(session_->ZvUiCreateTeam(bad.get()), win::E_INVALIDARG);
}

TEST_F(NotifyServiceTest, SessionsLeaveNoObjectsBehind) {
    // The fixture may hold objects of its own, so the test compares two counts and does not expect
    // zero.
    long before = win::ComLiveObjectCount();
    {
        ServiceSession session;
        ASSERT_EQ(session.Open(true), win::S_OK);
        auto team = simtest::NewTeam(tvvt::kTeamFailsafe, u"Team", {kAdapter1});
        ASSERT_EQ(session->ZvUiCreateTeam(team.get()), win::S_OK);
        // Closing with apply takes the created team through the applying path as well, so objects
        // made there are counted too.
        session.Close(true);
    }
    EXPECT_EQ(win::ComLiveObjectCount(), before);
}

}  // namespace
