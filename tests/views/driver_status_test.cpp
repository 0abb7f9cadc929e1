// The views' status device and queries against the machine's drivers.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/team_service.h"
#include "platform/fileio.h"
#include "platform/text.h"
#include "sim/hardware.h"
#include "sim/machine.h"
#include "tests/support/default_machine_ids.h"
#include "tests/support/machine_fixture.h"
#include "views/driver_status.h"

namespace {

using namespace zvtest::ids;

using namespace views;

// kTeamId names no network interface, so tests below also use it as an id that can't be found or
// opened.
constexpr win::GUID kTeamId{0x7EA40001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr win::GUID kVirtual1{0x7EB50001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr win::GUID kVirtual2{0x7EB50002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};

// Adds one team of three members and two virtual adapters to the default profile. The tweak runs
// last, after the team is in place, so it can change p.teams[0] as well as p.adapters.
core::Profile WithTeam(const std::function<void(core::Profile&)>& tweak = {}) {
    core::Profile p = sim::DefaultProfile();
    core::TeamProfile t;
    t.id = kTeamId;
    t.name = u"Team A";
    t.members = {kServer1, kServer2, k10G};
    t.virtuals = {{kVirtual1, u"Vlan0", 0, 0}, {kVirtual2, u"Vlan7", 1, 7}};
    t.virtuals[1].ipAddress = "10.7.0.1";
    p.teams.push_back(t);
    if (tweak) tweak(p);
    return p;
}

class DriverStatusTest : public zvtest::MachineTest {
protected:
    // The status device stays open between calls, so a test that stops early could leave it to the
    // next one. It is closed first, while the fixture's machine is still set up; with nothing open
    // the call only returns -1.
    void TearDown() override {
        CloseStatusDevice();
        MachineTest::TearDown();
    }
    // The records as the teaming service reports them.
    std::unique_ptr<TeamRecord> TeamRec() {
        // A fresh snapshot per call lets the record follow whatever Boot or Reset put in place
        // last. The memset makes fields that the service leaves alone read as zero.
        core::Profile state = machine().Snapshot();
        auto r = std::make_unique<TeamRecord>();
        std::memset(r.get(), 0, sizeof *r);
        core::service::FillTeamRecord(*r, state.teams.at(0), state);
        return r;
    }
    // The id must belong to an adapter of the machine, because the result of FindAdapter is
    // dereferenced without a check.
    std::unique_ptr<AdapterRecord> AdapterRec(const win::GUID& id) {
        auto r = std::make_unique<AdapterRecord>();
        std::memset(r.get(), 0, sizeof *r);
        core::service::FillAdapterRecord(*r, *machine().FindAdapter(id));
        return r;
    }
    std::unique_ptr<tvvt::TeamStatusRequest> TeamStatus() {
        auto r = std::make_unique<tvvt::TeamStatusRequest>();
        QueryTeamStatus(r.get());
        return r;
    }
};

// Pins the return codes: opening gives 0, or -2 when the device can't be opened; closing gives 1,
// or -1 when nothing was open. The handle count must end where it began, so the refused second
// open may not leave a handle behind.
TEST_F(DriverStatusTest, OneCurrentStatusDeviceAtATime) {
    int handles = win::OpenHandleCount();
    EXPECT_EQ(CloseStatusDevice(), -1) << "nothing open";
    EXPECT_EQ(win::OpenHandleCount(), handles);

    ASSERT_EQ(OpenAdapterDevice(*AdapterRec(kServer1)), 0);
    EXPECT_TRUE(StatusDeviceOpen());
    EXPECT_EQ(OpenAdapterDevice(*AdapterRec(kServer1)), -2) << "the device is opened without sharing";
    AdapterStatus s{};
    QueryAdapterStatus(&s);
    EXPECT_EQ(s.linkSpeed, 10000000u) << "the first open is still the current device";
    EXPECT_EQ(CloseStatusDevice(), 1);
    EXPECT_FALSE(StatusDeviceOpen());
    EXPECT_EQ(CloseStatusDevice(), -1);
    EXPECT_EQ(win::OpenHandleCount(), handles);

    EXPECT_EQ(OpenAdapterDevice(*AdapterRec(kDisabled)), -2);
    EXPECT_FALSE(StatusDeviceOpen());
}

TEST_F(DriverStatusTest, ATeamIsReachedThroughTheFirstVirtualAdapterThatOpens) {
    // With the first virtual adapter disabled, an answer can only come through the second one,
    // which shows that the open goes on past a failure.
    Boot(WithTeam([](core::Profile& p) { p.teams[0].virtuals[0].enabled = false; }));
    auto team = TeamRec();
    ASSERT_EQ(OpenTeamDevice(*team), 0);
    EXPECT_EQ(TeamStatus()->status.memberCount, 3u);
    CloseStatusDevice();

    // The record says the team has no virtual adapter: its slots are not looked at.
    team->virtualCount = 0;
    // Slot 0 now holds an id that opened a moment ago, so the -2 can only come from virtualCount
    // being 0.
    team->virtuals[0].id = kVirtual2;
    EXPECT_EQ(OpenTeamDevice(*team), -2);
    EXPECT_FALSE(StatusDeviceOpen());

    // Now the record lists both virtual adapters but neither opens, so the team can't be reached.
    // Opening the second one directly gives the same -2.
    machine().Reset(WithTeam([](core::Profile& p) {
        for (auto& v : p.teams[0].virtuals) v.enabled = false;
    }));
    EXPECT_EQ(OpenTeamDevice(*TeamRec()), -2);
    ASSERT_EQ(OpenVirtualDevice(TeamRec()->virtuals[1]), -2);
}

// Each case silences some driver queries and expects just those fields to carry the "not
// available" value, or a zero address, while the others keep their real answers. With no PCI
// answers, for example, generation and lanes become kNotAvailable32 but duplex is still 1.
TEST_F(DriverStatusTest, AdapterStatusMarksEachUnansweredFieldAlone) {
    const std::uint64_t na64 = kNotAvailable64;
    const std::uint32_t na32 = kNotAvailable32;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> unanswered;
    } cases[] = {
        {"everything answered", {}},
        {"no PCI answers", {tvvt::OID_VENDOR_PCI_GENERATION, tvvt::OID_VENDOR_PCI_LANES}},
        {"no address", {tvvt::OID_802_3_PERMANENT_ADDRESS}},
        {"no speed, duplex or media state",
         {tvvt::OID_GEN_LINK_SPEED, tvvt::OID_VENDOR_DUPLEX, tvvt::OID_GEN_MEDIA_CONNECT_STATUS}},
        {"no counters", {tvvt::OID_GEN_BYTES_XMIT, tvvt::OID_GEN_BYTES_RCV}},
    };
    const std::uint8_t mac[6]{0x00, 0x0E, 0x1E, 0x10, 0x00, 0x01};
    const std::uint8_t zero[6]{};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole list is replaced on each pass, so nothing silenced by the previous case
        // carries over.
        machine().UpdateAdapter(kServer1, [&](auto& a) { a.driver.unansweredOids = c.unanswered; });
        auto missing = [&](std::uint32_t oid) {
            return std::find(c.unanswered.begin(), c.unanswered.end(), oid) != c.unanswered.end();
        };
        ASSERT_EQ(OpenAdapterDevice(*AdapterRec(kServer1)), 0);
        AdapterStatus s;
        // The fill pattern exposes a field that the query forgets to write: it would read as 0x5A
        // bytes, which match neither a real answer nor a "not available" value.
        std::memset(&s, 0x5A, sizeof s);
        QueryAdapterStatus(&s);
        CloseStatusDevice();
        EXPECT_EQ(s.linkSpeed, missing(tvvt::OID_GEN_LINK_SPEED) ? na64 : 10000000u);
        EXPECT_EQ(s.duplex, missing(tvvt::OID_VENDOR_DUPLEX) ? na32 : 1u);
        EXPECT_EQ(s.pciGeneration, missing(tvvt::OID_VENDOR_PCI_GENERATION) ? na32 : 2u);
        EXPECT_EQ(s.pciLanes, missing(tvvt::OID_VENDOR_PCI_LANES) ? na32 : 4u);
        EXPECT_EQ(std::memcmp(s.permanentAddress, missing(tvvt::OID_802_3_PERMANENT_ADDRESS) ? zero : mac, 6), 0);
        EXPECT_EQ(s.mediaState, missing(tvvt::OID_GEN_MEDIA_CONNECT_STATUS) ? na32 : 0u);
        // One test covers both counters, since the only case that silences the sent bytes silences
        // the received bytes too.
        if (missing(tvvt::OID_GEN_BYTES_XMIT)) {
            EXPECT_EQ(s.bytesSent, na64);
            EXPECT_EQ(s.bytesReceived, na64);
        } else {
            // Only lower bounds are checked, so counters that have moved on since the start still
            // pass. The sent figure is far below the received one, which lets the last check catch
            // a swap.
            EXPECT_GE(s.bytesSent, 48213377u);
            EXPECT_GE(s.bytesReceived, 912004551u);
            EXPECT_LT(s.bytesSent, s.bytesReceived) << "sent and received are not swapped";
        }
    }
}

// Link speed, media state and address are answered on behalf of the team, while duplex and the PCI
// data belong to a physical card and come back as not available.
TEST_F(DriverStatusTest, AVirtualAdapterReportsItsTeamsLink) {
    Boot(WithTeam());
    ASSERT_EQ(OpenVirtualDevice(TeamRec()->virtuals[0]), 0);
    AdapterStatus s{};
    QueryAdapterStatus(&s);
    EXPECT_EQ(s.linkSpeed, 10000000u) << "a Failsafe team runs at its active member's speed";
    EXPECT_EQ(s.mediaState, 0u);
    EXPECT_EQ(s.duplex, kNotAvailable32);
    EXPECT_EQ(s.pciGeneration, kNotAvailable32);
    EXPECT_EQ(s.permanentAddress[5], 0x01) << "the team's address: its first member's";
}

TEST_F(DriverStatusTest, TeamStatusAndBindInformationThroughTheTeamDevice) {
    // The 10G adapter failed to join over its MTU.
    Boot(WithTeam([](core::Profile& p) { p.adapters[2].bindError = 4; }));
    ASSERT_EQ(OpenTeamDevice(*TeamRec()), 0);
    auto status = TeamStatus();
    EXPECT_EQ(status->header.command, tvvt::kCommandTeamStatus);
    EXPECT_EQ(status->header.signature, tvvt::kDriverRequestSignature);
    // The team has three members but the driver lists two, because the one with the bind error
    // never joined. Entry 1 is therefore kServer2.
    ASSERT_EQ(status->status.memberCount, 2u);
    EXPECT_EQ(std::u16string(status->status.members[1].memberId), win::GuidToString(kServer2));

    tvvt::BindInfoRequest bind;
    std::u16string id = win::GuidToString(k10G);
    QueryBindInfo(id.c_str(), &bind);
    EXPECT_EQ(bind.info.bindErrorCode, 4u);
    EXPECT_EQ(std::u16string(bind.info.memberId), id);
    // The same request object is used again, so the answer for kServer1 must replace the error 4
    // left by the query before it.
    QueryBindInfo(win::GuidToString(kServer1).c_str(), &bind);
    EXPECT_EQ(bind.info.bindErrorCode, 0u);
    EXPECT_EQ(bind.info.linkState, 1u);

    // A failed query shows as a zero payload; the bind request keeps its member id.
    machine().InjectFault("DeviceIoControl", win::ERROR_GEN_FAILURE, 2);
    status = TeamStatus();
    EXPECT_EQ(status->status.memberCount, 0u);
    EXPECT_EQ(status->status.linkState, 0u);
    QueryBindInfo(id.c_str(), &bind);
    EXPECT_EQ(bind.info.bindErrorCode, 0u);
    EXPECT_EQ(bind.info.linkState, 0u);
    EXPECT_EQ(std::u16string(bind.info.memberId), id);
}

TEST_F(DriverStatusTest, AdapterIpAddresses) {
    Boot(WithTeam());
    struct Case {
        const char* what;
        win::GUID id;
        const char16_t* expected;
    } cases[] = {
        {"free adapter", {0x7E5A0009, 0x0BE0, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x09}}, u"192.168.10.9"},
        {"interface without an address", {0x7E5A0004, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x04}}, u""},
        {"virtual adapter", kVirtual2, u"10.7.0.1"},
        {"team member: the team's interface has it", kServer1, u"-"},
        {"no such interface", kTeamId, u"-"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from "-" separates three outcomes: an address, an empty string for an interface
        // that has none, and an untouched buffer when no interface matches.
        char16_t text[kIpAddressUnits] = u"-";
        GetAdapterIpAddress(c.id, text);
        EXPECT_EQ(std::u16string(text), c.expected);
    }
    // A failing interface list must leave the buffer as it was, even for an adapter whose address
    // was found in the loop above.
    machine().InjectFault("GetAdaptersInfo", win::ERROR_NOT_SUPPORTED, 1);
    char16_t text[kIpAddressUnits] = u"-";
    GetAdapterIpAddress(kVirtual2, text);
    EXPECT_EQ(std::u16string(text), u"-");

    // One interface fits the first buffer: no second call.
    core::Profile single = sim::DefaultProfile();
    single.adapters.resize(1);
    Boot(single);
    // The buffer still holds "-" from the failed call, so the address seen here was written by
    // this one.
    GetAdapterIpAddress(kServer1, text);
    EXPECT_EQ(std::u16string(text), u"192.168.10.11");
}

TEST_F(DriverStatusTest, AnAdapterIsInTheTeamStatusOnlyWhenTheDriverBoundIt) {
    Boot(WithTeam([](core::Profile& p) { p.adapters[2].bindError = 4; }));
    auto team = TeamRec();
    // No device is opened beforehand: the query opens the team device itself, and the check after
    // these calls shows that it closes it again.
    EXPECT_EQ(IsAdapterInTeamStatus(kServer1, *team), 1);
    EXPECT_EQ(IsAdapterInTeamStatus(kServer2, *team), 1);
    EXPECT_EQ(IsAdapterInTeamStatus(k10G, *team), 0) << "in the team record, not in the driver's entries";
    EXPECT_EQ(IsAdapterInTeamStatus(kDisabled, *team), 0);
    EXPECT_FALSE(StatusDeviceOpen());

    // The count stays the same but none of the ids can be opened, so the answer must be 0 even for
    // a member that the driver did bind.
    for (std::uint32_t i = 0; i < team->virtualCount; ++i) team->virtuals[i].id = kTeamId;
    EXPECT_EQ(IsAdapterInTeamStatus(kServer1, *team), 0) << "no team device";
}

// A driver that reports more members and groups than its arrays hold.
class OverstatingHardware final : public core::Hardware {
public:
    const char* Kind() const override { return "sim"; }
    win::DWORD OpenDevice(const core::Profile& state, const win::GUID& id) override {
        return simulated_.OpenDevice(state, id);
    }
    win::DWORD DeviceControl(const core::Profile& state, const win::GUID& id, win::DWORD code, const void* in,
                             win::DWORD inSize, void* out, win::DWORD outSize, win::DWORD* returned) override {
        win::DWORD error = simulated_.DeviceControl(state, id, code, in, inSize, out, outSize, returned);
        auto* request = static_cast<tvvt::TeamStatusRequest*>(out);
        // The size is compared before the header is read, because other requests may return
        // smaller buffers through the same pointer.
        if (error == 0 && outSize == sizeof *request && request->header.command == tvvt::kCommandTeamStatus) {
            // All three values lie outside what the arrays can hold: with 16 member entries the
            // last index is 15, so activeIndex 16 points just past the end.
            request->status.memberCount = 0xFFFFFFFF;
            request->status.groupCount = 40;
            request->status.activeIndex = 16;
        }
        return error;
    }
    std::vector<win::MachineBackend::IpInterface> IpInterfaces(const core::Profile& state) override {
        return simulated_.IpInterfaces(state);
    }

private:
    sim::Hardware simulated_;
};

TEST_F(DriverStatusTest, CountsBeyondTheArraysAreReadWithoutOverrun) {
    // The test needs its own machine, as the fixture's one has the plain simulated hardware. It is
    // a local object and is gone before TearDown runs, hence the explicit close at the end.
    core::Machine overstating(WithTeam(), std::make_unique<OverstatingHardware>());
    overstating.Install();
    core::Profile state = overstating.Snapshot();
    auto team = std::make_unique<TeamRecord>();
    std::memset(team.get(), 0, sizeof *team);
    core::service::FillTeamRecord(*team, state.teams.at(0), state);

    // k10G is the third member and has no bind error here, so it is found among the real entries.
    // kDisabled is in none of them, so the search runs to its limit, which must come from the
    // array and not from the reported count.
    EXPECT_EQ(IsAdapterInTeamStatus(k10G, *team), 1);
    EXPECT_EQ(IsAdapterInTeamStatus(kDisabled, *team), 0) << "only the 16 entries are compared";
    ASSERT_EQ(OpenTeamDevice(*team), 0);
    EXPECT_EQ(TeamStatus()->status.memberCount, 0xFFFFFFFFu) << "the answer itself is passed on as it came";
    CloseStatusDevice();
}

}  // namespace
