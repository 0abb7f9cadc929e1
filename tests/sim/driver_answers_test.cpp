// The machine's drivers as a caller of CreateFileW and DeviceIoControl sees them.
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/devio.h"
#include "platform/fileio.h"
#include "sim/machine.h"
#include "tests/support/default_machine_ids.h"
#include "tests/support/machine_fixture.h"
#include "tvvtapi/driver_records.h"
#include "tvvtapi/records.h"

namespace {

using namespace zvtest::ids;

using namespace tvvt;

// The ids that Team() gives the test team and its two virtual adapters. A virtual adapter's id
// opens a device; the team's own id does not, so the open test uses it as the device that does not
// exist.
constexpr win::GUID kTeam{0x7EA40001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr win::GUID kVirtual1{0x7EB50001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr win::GUID kVirtual2{0x7EB50002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};

std::u16string DevicePath(const win::GUID& id) {
    return u"\\\\.\\" + win::GuidToString(id);
}

// Share mode 0 asks for exclusive access: while one handle is open, another open of the same
// device fails with a sharing violation. A test must therefore let go of a device before a helper
// opens it again.
win::HANDLE Open(const win::GUID& id) {
    return win::CreateFileW(DevicePath(id).c_str(), win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr,
                            win::CREATE_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, nullptr);
}

// An open device, closed at the end of the scope.
class Device {
public:
    // A failed open neither throws nor fails the test. The object holds INVALID_HANDLE_VALUE, and
    // the caller reads GetLastError before it makes another Win32 call.
    explicit Device(const win::GUID& id) : handle_(Open(id)) {}
    ~Device() {
        if (ok()) win::CloseHandle(handle_);
    }
    bool ok() const { return handle_ != win::INVALID_HANDLE_VALUE; }
    // 0, or the error of the query.
    win::DWORD Query(std::uint32_t oid, void* out, win::DWORD size, win::DWORD* returned = nullptr) const {
        // DeviceIoControl without an OVERLAPPED needs a place for the byte count, so a caller that
        // does not ask for the count gets this local.
        win::DWORD ignored = 0;
        // The OID is the input buffer and `out` the output buffer. For OID_VENDOR_REQUEST `out`
        // works both ways: the caller fills in the header and parameters beforehand, and the
        // answer lands in the same memory.
        if (win::DeviceIoControl(handle_, IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, sizeof oid, out, size,
                                 returned ? returned : &ignored, nullptr))
            return 0;
        return win::GetLastError();
    }
    // The size of T is the buffer size the driver sees, so T must match the OID: a 32-bit T for
    // the 64-bit link speed fails with ERROR_INSUFFICIENT_BUFFER. A failed query is reported as a
    // test failure but does not stop the test; the value then starts from zero.
    template <class T>
    T Value(std::uint32_t oid) const {
        T value{};
        EXPECT_EQ(Query(oid, &value, sizeof value), 0u) << std::hex << oid;
        return value;
    }

private:
    win::HANDLE handle_;
};

// Sets four fields and leaves the rest of the header alone, so callers zero it first. The total
// covers header and payload: with the 40-byte header, a payload of 688 gives 728.
void SetHeader(DriverRequestHeader& h, std::uint32_t command, std::uint32_t payload) {
    h.command = command;
    h.totalLength = sizeof h + payload;
    h.signature = kDriverRequestSignature;
    h.payloadLength = payload;
}

// One untagged virtual adapter and one tagged with VLAN 12, on the given members in the given
// order. That order matters: status answers list the members by it, and it decides whose address
// the team takes.
core::TeamProfile Team(std::uint32_t type, std::vector<win::GUID> members) {
    core::TeamProfile t;
    t.id = kTeam;
    t.type = type;
    t.name = u"Team A";
    t.members = std::move(members);
    t.virtuals = {{kVirtual1, u"Vlan0", 0, 0}, {kVirtual2, u"Vlan12", 1, 12}};
    return t;
}

// Reads up to the first zero character, so the field must be terminated.
std::u16string Text(const char16_t* field) {
    return std::u16string(field);
}

// Boots a machine with one team and asks its drivers. The request helpers open a temporary Device
// that closes at the end of the statement, so repeated requests to one device do not collide with
// its exclusive open.
class DriverTest : public zvtest::MachineTest {
protected:
    // The tweak runs after the team is added and before the machine boots, so it can change the
    // adapters and also the team itself, which the tests reach as teams[0].
    void BootWithTeam(core::TeamProfile team, const std::function<void(core::Profile&)>& tweak = {}) {
        core::Profile p = sim::DefaultProfile();
        p.teams.push_back(std::move(team));
        if (tweak) tweak(p);
        Boot(std::move(p));
    }
    // The request is more than 13000 bytes long, so it lives on the heap. It is zeroed first, and
    // a refused query fails the test but still returns the buffer.
    std::unique_ptr<TeamStatusRequest> TeamStatusOf(const win::GUID& device) {
        auto r = std::make_unique<TeamStatusRequest>();
        std::memset(r.get(), 0, sizeof *r);
        SetHeader(r->header, kCommandTeamStatus, sizeof r->status);
        EXPECT_EQ(Device(device).Query(OID_VENDOR_REQUEST, r.get(), sizeof *r), 0u);
        return r;
    }
    // Returns the error instead of expecting success, because some tests want a refusal. It asks
    // through kVirtual1, so a team must have been booted.
    win::DWORD BindInfoOf(const win::GUID& member, BindInfoRequest& r) {
        std::memset(&r, 0, sizeof r);
        SetHeader(r.header, kCommandMemberBindInfo, sizeof r.info);
        std::u16string id = win::GuidToString(member);
        // Copies the UTF-16 characters, two bytes each, without a terminator; the memset above
        // supplies it.
        std::memcpy(r.info.memberId, id.data(), id.size() * 2);
        return Device(kVirtual1).Query(OID_VENDOR_REQUEST, &r, sizeof r);
    }
    // Changes an adapter while the machine runs, without a new boot, so handles that are already
    // open see the effect. The ASSERT leaves this helper only, not the test that called it.
    void Change(const win::GUID& id, const std::function<void(core::AdapterProfile&)>& change) {
        ASSERT_TRUE(machine().UpdateAdapter(id, change));
    }
};

TEST_F(DriverTest, DevicesOpenAsTheirAdaptersAllow) {
    // In the default profile adapters[0] is kServer1, [1] kServer2, [2] k10G and [3] kCna. The
    // tweaks here and in the tests below rely on that order.
    BootWithTeam(Team(kTeamFailsafe, {kServer1}), [](core::Profile& p) {
        p.adapters[2].deviceOpenError = win::ERROR_ACCESS_DENIED;
        p.adapters[3].present = false;
        p.teams[0].virtuals[1].enabled = false;
    });
    struct Case {
        const char* what;
        win::GUID id;
        win::DWORD error;
    } cases[] = {
        {"free adapter", kServer2, 0},
        {"team member", kServer1, 0},
        {"disabled adapter: no driver loaded", kDisabled, win::ERROR_FILE_NOT_FOUND},
        {"absent adapter", kCna, win::ERROR_FILE_NOT_FOUND},
        {"adapter that refuses to open", k10G, win::ERROR_ACCESS_DENIED},
        {"virtual adapter", kVirtual1, 0},
        {"disabled virtual adapter", kVirtual2, win::ERROR_FILE_NOT_FOUND},
        {"no such device", kTeam, win::ERROR_FILE_NOT_FOUND},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device d(c.id);
        // GetLastError keeps old values after a success, so it is read only when the open failed.
        EXPECT_EQ(d.ok() ? 0 : win::GetLastError(), c.error);
    }
}

TEST_F(DriverTest, AVirtualAdapterHasNoDeviceWhileNoMemberIsBound) {
    // The bind error keeps kServer2 out of the team, which leaves kServer1 as the one bound
    // member. Disabling it below takes the last one away, although kServer2 is still enabled and
    // listed as a member.
    BootWithTeam(Team(kTeamFailsafe, {kServer1, kServer2}), [](core::Profile& p) { p.adapters[1].bindError = 4; });
    EXPECT_TRUE(Device(kVirtual1).ok());
    Change(kServer1, [](auto& a) { a.enabled = false; });
    Device d(kVirtual1);
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
}

TEST_F(DriverTest, ASecondOpenFailsWithASharingErrorWhileTheFirstIsOpen) {
    {
        Device first(kServer1);
        ASSERT_TRUE(first.ok());
        Device second(kServer1);
        EXPECT_FALSE(second.ok());
        EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
        EXPECT_TRUE(Device(kServer2).ok()) << "another device is not affected";
    }
    // The block above has closed the first handle, so this shows that the refusal ends with the
    // handle that caused it.
    EXPECT_TRUE(Device(kServer1).ok());
}

TEST_F(DriverTest, AnAdapterAnswersEveryStatusOidFromItsProfile) {
    Device d(k10G);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.Value<std::uint64_t>(OID_GEN_LINK_SPEED), 10000u * 10000u);  // 10 Gbit/s in 100 bit/s
    EXPECT_EQ(d.Value<std::uint32_t>(OID_VENDOR_DUPLEX), 1u);
    EXPECT_EQ(d.Value<std::uint32_t>(OID_VENDOR_PCI_GENERATION), 3u);
    EXPECT_EQ(d.Value<std::uint32_t>(OID_VENDOR_PCI_LANES), 8u);
    // NDIS counts connected as 0 and disconnected as 1, the reverse of the linkState fields in the
    // team status.
    EXPECT_EQ(d.Value<std::uint32_t>(OID_GEN_MEDIA_CONNECT_STATUS), 0u);
    std::uint8_t mac[6]{};
    win::DWORD returned = 0;
    ASSERT_EQ(d.Query(OID_802_3_PERMANENT_ADDRESS, mac, sizeof mac, &returned), 0u);
    EXPECT_EQ(returned, 6u);
    const std::uint8_t expected[6]{0x00, 0x0E, 0x1E, 0x10, 0x00, 0x03};
    EXPECT_EQ(std::memcmp(mac, expected, 6), 0);

    // An adapter without a cable still has a loaded driver: it opens and answers, with a speed of
    // zero rather than an error.
    Device unplugged(kUnplugged);
    EXPECT_EQ(unplugged.Value<std::uint32_t>(OID_GEN_MEDIA_CONNECT_STATUS), 1u);
    EXPECT_EQ(unplugged.Value<std::uint64_t>(OID_GEN_LINK_SPEED), 0u);
}

TEST_F(DriverTest, EachUnansweredOidFailsOnItsOwn) {
    const std::uint32_t oids[] = {
        OID_GEN_LINK_SPEED,           OID_VENDOR_DUPLEX,           OID_VENDOR_PCI_GENERATION, OID_VENDOR_PCI_LANES,
        OID_GEN_MEDIA_CONNECT_STATUS, OID_802_3_PERMANENT_ADDRESS, OID_GEN_BYTES_XMIT,        OID_GEN_BYTES_RCV};
    for (std::uint32_t unanswered : oids) {
        SCOPED_TRACE(core::OidName(unanswered));
        // Assigning the list replaces it, so the OID that was refused in the previous round
        // answers again in this one.
        Change(kServer1, [&](auto& a) { a.driver.unansweredOids = {unanswered}; });
        Device d(kServer1);
        for (std::uint32_t oid : oids) {
            // Eight bytes hold the widest of these answers, so a short buffer cannot be the reason
            // for a failure.
            std::uint8_t out[8]{};
            EXPECT_EQ(d.Query(oid, out, sizeof out), oid == unanswered ? win::ERROR_NOT_SUPPORTED : 0u)
                << std::hex << oid;
        }
    }
}

TEST_F(DriverTest, QueriesARealDriverRefuses) {
    Device d(kServer1);
    std::uint32_t small = 0;
    // The speed is a 64-bit value; a 4-byte buffer is refused, not filled with half of it.
    EXPECT_EQ(d.Query(OID_GEN_LINK_SPEED, &small, sizeof small), win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(d.Query(0x00010203, &small, sizeof small), win::ERROR_NOT_SUPPORTED) << "an OID it does not know";
    EXPECT_EQ(Device(kOtherVendor).Query(OID_VENDOR_DUPLEX, &small, sizeof small), win::ERROR_NOT_SUPPORTED)
        << "another vendor's driver knows none of the maker's OIDs";
    std::uint8_t mac[6];
    win::DWORD returned = 0;
    EXPECT_EQ(Device(kOtherVendor).Query(OID_802_3_PERMANENT_ADDRESS, mac, 6, &returned), 0u);

    // The handle must be opened before the adapter is disabled, since a disabled adapter has no
    // device to open. It is a raw handle, so the test closes it itself.
    win::HANDLE h = Open(kServer2);
    Change(kServer2, [](auto& a) { a.enabled = false; });
    std::uint64_t speed = 0;
    std::uint32_t oid = OID_GEN_LINK_SPEED;
    EXPECT_FALSE(win::DeviceIoControl(h, IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, 4, &speed, 8, &returned, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_GEN_FAILURE) << "the device went away while it was open";
    win::CloseHandle(h);
}

TEST_F(DriverTest, ByteCountersMoveWhileTheLinkIsUp) {
    Device d(kServer1);
    auto sent = d.Value<std::uint64_t>(OID_GEN_BYTES_XMIT);
    auto received = d.Value<std::uint64_t>(OID_GEN_BYTES_RCV);
    // A lower bound, not an exact value: the counters may already have moved between the boot and
    // this query.
    EXPECT_GE(sent, 48213377u) << "the counters start from the profile's";
    EXPECT_GE(received, 912004551u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GT(d.Value<std::uint64_t>(OID_GEN_BYTES_XMIT), sent);
    EXPECT_GT(d.Value<std::uint64_t>(OID_GEN_BYTES_RCV), received);

    Change(kServer1, [](auto& a) { a.cable = core::Cable::Unplugged; });
    // Read after the cable is out, so that the two readings around the sleep must be equal. The
    // counter still answers without link; it just stands still.
    auto still = d.Value<std::uint64_t>(OID_GEN_BYTES_XMIT);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(d.Value<std::uint64_t>(OID_GEN_BYTES_XMIT), still);
}

TEST_F(DriverTest, TheCapabilityBlockComesFromConvergedAdaptersOnly) {
    auto ask = [](const win::GUID& id, CapabilityRequest& r) {
        std::memset(&r, 0, sizeof r);
        SetHeader(r.header, kCommandAdapterCapabilities, sizeof r.payload);
        return Device(id).Query(OID_VENDOR_REQUEST, &r, sizeof r);
    };
    CapabilityRequest cna, p1, p2, other;
    ASSERT_EQ(ask(kCna, cna), 0u);
    EXPECT_EQ(cna.payload.cnaEnabled, 1);
    EXPECT_EQ(cna.payload.nparEnabled, 0);
    ASSERT_EQ(ask(kPartition1, p1), 0u);
    ASSERT_EQ(ask(kPartition2, p2), 0u);
    EXPECT_EQ(p1.payload.cnaEnabled, 0);
    EXPECT_EQ(p1.payload.nparEnabled, 1);
    // Two partitions of one card report the same function and device keys, and the converged
    // adapter a different device key. That is how a caller can tell which adapters share hardware.
    EXPECT_EQ(p1.payload.physicalFunctionKey, p2.payload.physicalFunctionKey);
    EXPECT_EQ(p1.payload.physicalDeviceKey, p2.payload.physicalDeviceKey);
    EXPECT_NE(p1.payload.physicalDeviceKey, cna.payload.physicalDeviceKey);
    EXPECT_EQ(cna.header.command, kCommandAdapterCapabilities) << "the header stays in place";

    EXPECT_EQ(ask(kServer1, other), win::ERROR_NOT_SUPPORTED);
    // The virtual adapter exists only once a team does, hence the boot this late in the test.
    BootWithTeam(Team(kTeamFailsafe, {kServer1}));
    EXPECT_EQ(ask(kVirtual1, other), win::ERROR_NOT_SUPPORTED);
}

TEST_F(DriverTest, ABadRequestHeaderIsRefusedAndNothingIsWritten) {
    BootWithTeam(Team(kTeamFailsafe, {kServer1}));
    // An outSize of 0 stands for the size of the whole request; another value is passed to the
    // driver as the buffer length.
    struct Case {
        const char* what;
        std::function<void(DriverRequestHeader&)> breakIt;
        win::DWORD outSize;
        win::DWORD error;
    } cases[] = {
        {"signature", [](auto& h) { h.signature = 0x00554E4E; }, 0, win::ERROR_INVALID_PARAMETER},
        {"total length above the payload", [](auto& h) { h.totalLength += 4; }, 0, win::ERROR_INVALID_PARAMETER},
        {"payload length of another command",
         [](auto& h) {
             // These lengths agree with each other, 688 + 40 = 728, but not with the team status
             // command, so the driver has to check the payload length against the command too.
             h.payloadLength = 688;
             h.totalLength = 728;
         },
         0, win::ERROR_INVALID_PARAMETER},
        {"buffer shorter than the header says", [](auto&) {}, 13000, win::ERROR_INVALID_PARAMETER},
        {"buffer shorter than a header", [](auto&) {}, 39, win::ERROR_INVALID_PARAMETER},
        {"unknown command", [](auto& h) { h.command = 0x80000099; }, 0, win::ERROR_NOT_SUPPORTED},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = std::make_unique<TeamStatusRequest>();
        // The pattern makes a stray write visible: a payload field still reads 0xA5A5A5A5
        // afterwards. The header is then zeroed, so that SetHeader starts from a known state.
        std::memset(r.get(), 0xA5, sizeof *r);
        std::memset(&r->header, 0, sizeof r->header);
        SetHeader(r->header, kCommandTeamStatus, sizeof r->status);
        c.breakIt(r->header);
        DriverRequestHeader sent = r->header;
        // Starts at 99 so that the 0 expected below must have been written by the call.
        win::DWORD returned = 99;
        EXPECT_EQ(Device(kVirtual1).Query(OID_VENDOR_REQUEST, r.get(), c.outSize ? c.outSize : sizeof *r, &returned),
                  c.error);
        EXPECT_EQ(returned, 0u);
        EXPECT_EQ(std::memcmp(&r->header, &sent, sizeof sent), 0);
        EXPECT_EQ(r->status.memberCount, 0xA5A5A5A5u) << "the payload is untouched";
    }
}

TEST_F(DriverTest, FailsafeTeamStatusFollowsTheMembers) {
    // The 10G adapter failed to join over its MTU; the unplugged one is bound without link.
    BootWithTeam(Team(kTeamFailsafe, {kServer1, k10G, kServer2, kUnplugged}), [](core::Profile& p) {
        p.adapters[2].bindError = 4;
        p.teams[0].preferredPrimary = kServer2;
    });
    auto r = TeamStatusOf(kVirtual2);
    const TeamStatus& s = r->status;
    EXPECT_EQ(r->header.command, kCommandTeamStatus);
    EXPECT_EQ(s.virtualCount, 2u);
    // Four members are configured, but the one that failed to bind is left out and the later ones
    // move up. kServer2, third in the list, therefore has index 1, and the primary and active
    // indexes count the same way.
    ASSERT_EQ(s.memberCount, 3u);
    EXPECT_EQ(Text(s.members[0].memberId), win::GuidToString(kServer1));
    EXPECT_EQ(Text(s.members[1].memberId), win::GuidToString(kServer2));
    EXPECT_EQ(Text(s.members[2].memberId), win::GuidToString(kUnplugged));
    EXPECT_EQ(s.groupCount, 0u);
    EXPECT_EQ(s.linkState, 1u);
    EXPECT_EQ(s.primaryIndex, 1u);
    EXPECT_EQ(s.activeIndex, 1u) << "the preferred primary while it has link";
    // The team status gives speeds in bit/s, while OID_GEN_LINK_SPEED counts in units of 100
    // bit/s.
    EXPECT_EQ(s.linkSpeed, 1000000000u);
    const std::uint8_t firstMember[6]{0x00, 0x0E, 0x1E, 0x10, 0x00, 0x01};
    EXPECT_EQ(std::memcmp(s.teamMac, firstMember, 6), 0);

    const MemberBindInfo& standby = s.members[0];
    EXPECT_EQ(standby.bindingIndex, 0u);
    EXPECT_EQ(standby.linkState, 1u);
    EXPECT_EQ(standby.linkSpeed, 1000000000u);
    EXPECT_EQ(standby.transmitOpen, 0u);
    EXPECT_EQ(standby.bindErrorCode, 0u);
    EXPECT_GT(standby.receivedPackets, 0u);
    EXPECT_EQ(std::memcmp(standby.currentAddress, firstMember, 6), 0);
    EXPECT_EQ(std::memcmp(standby.permanentAddress, firstMember, 6), 0);
    EXPECT_EQ(s.members[1].transmitOpen, 1u);
    EXPECT_EQ(standby.lacp.valid, 0) << "no LACP outside 802.3ad Dynamic teams";
    EXPECT_EQ(s.members[2].linkState, 0u);
    EXPECT_EQ(s.members[2].linkSpeed, 0u);

    Change(kServer2, [](auto& a) { a.cable = core::Cable::Unplugged; });
    // This frees the first answer, which `s` and `standby` refer to; from here on the checks must
    // go through `r`.
    r = TeamStatusOf(kVirtual1);
    EXPECT_EQ(r->status.activeIndex, 0u) << "else the first member with link";
    EXPECT_EQ(r->status.primaryIndex, 1u);

    Change(kServer1, [](auto& a) { a.cable = core::Cable::Unplugged; });
    r = TeamStatusOf(kVirtual1);
    EXPECT_EQ(r->status.linkState, 0u);
    // Without any link the speed is all ones, not zero. The active index means little then, but it
    // must stay a valid index into the members.
    EXPECT_EQ(r->status.linkSpeed, ~std::uint64_t{0});
    EXPECT_LT(r->status.activeIndex, r->status.memberCount);
}

TEST_F(DriverTest, TeamMacSpeedAndAddressesByTeamType) {
    const std::uint8_t kStatic[6]{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};
    BootWithTeam(Team(kTeamSwitchIndependent, {kServer2, kServer1, k10G}), [&](core::Profile& p) {
        // The address is optional in the profile, so it gets a value before its bytes are copied
        // in.
        p.teams[0].staticMac = std::array<std::uint8_t, 6>{};
        std::memcpy(p.teams[0].staticMac->data(), kStatic, 6);
    });
    auto r = TeamStatusOf(kVirtual1);
    const TeamStatus& s = r->status;
    EXPECT_EQ(std::memcmp(s.teamMac, kStatic, 6), 0);
    // 1 + 1 + 10 Gbit/s. The virtual adapter reports the same speed below through its OID, in
    // units of 100 bit/s: 12000000000 / 100 = 120000000.
    EXPECT_EQ(s.linkSpeed, 12000000000u) << "load balancing adds every member with link";
    EXPECT_EQ(s.activeIndex, 0u);
    EXPECT_EQ(std::memcmp(s.members[0].currentAddress, kStatic, 6), 0);
    EXPECT_EQ(std::memcmp(s.members[1].currentAddress, s.members[1].permanentAddress, 6), 0)
        << "the others send from their own address";
    // The member's own driver must give the same current address as the team status. kServer1 is
    // members[1] here because the team lists kServer2 first.
    Device member(kServer1);
    std::uint8_t current[6];
    ASSERT_EQ(member.Query(OID_802_3_CURRENT_ADDRESS, current, 6), 0u);
    EXPECT_EQ(std::memcmp(current, s.members[1].permanentAddress, 6), 0);

    Device virtualAdapter(kVirtual1);
    EXPECT_EQ(virtualAdapter.Value<std::uint64_t>(OID_GEN_LINK_SPEED), 120000000u);
    std::uint8_t mac[6];
    ASSERT_EQ(virtualAdapter.Query(OID_802_3_PERMANENT_ADDRESS, mac, 6), 0u);
    EXPECT_EQ(std::memcmp(mac, kStatic, 6), 0);
    std::uint32_t gen = 0;
    EXPECT_EQ(virtualAdapter.Query(OID_VENDOR_PCI_GENERATION, &gen, 4), win::ERROR_NOT_SUPPORTED);
}

TEST_F(DriverTest, DynamicTeamReportsLacpPortsAndAggregationGroups) {
    // Server #1 and #2 face switch A with key 100, the 10G adapter the same switch with key 300,
    // the unplugged one nothing.
    BootWithTeam(Team(kTeam8023adDynamic, {kServer1, kServer2, k10G, kUnplugged}),
                 [](core::Profile& p) { p.adapters[2].switchPort->system = p.adapters[0].switchPort->system; });
    auto r = TeamStatusOf(kVirtual1);
    const TeamStatus& s = r->status;
    ASSERT_EQ(s.memberCount, 4u);
    ASSERT_EQ(s.groupCount, 2u);
    const AggregationGroup& a = s.groups[0];
    // Ports are numbered by member position from 1, and a group takes the number of its first
    // port: ports 1 and 2 form group 1, port 3 forms group 3.
    EXPECT_EQ(a.groupId, 1u);
    ASSERT_EQ(a.portCount, 2u);
    EXPECT_EQ(a.localPorts[0], 1u);
    EXPECT_EQ(a.remotePorts[0], 11u);
    EXPECT_EQ(a.localPorts[1], 2u);
    EXPECT_EQ(a.remotePorts[1], 12u);
    EXPECT_EQ(s.groups[1].groupId, 3u);
    ASSERT_EQ(s.groups[1].portCount, 1u);
    EXPECT_EQ(s.groups[1].remotePorts[0], 3u);
    // Two ports of 1 Gbit/s win over one of 10 Gbit/s: the number of ports decides, not their
    // speed.
    EXPECT_EQ(s.linkSpeed, 2000000000u) << "the larger group carries the traffic";
    EXPECT_EQ(s.activeIndex, 0u);

    const LacpPortInfo& first = s.members[0].lacp;
    EXPECT_EQ(first.valid, 1);
    EXPECT_EQ(first.lacpEnabled, 1);
    EXPECT_EQ(first.actorAdminState, kLacpActivity | kLacpAggregation);
    // 0x01 + 0x04 + 0x08 + 0x10 + 0x20 = 0x3D. The partner's state is masked with the same value
    // below, so its other bits may differ.
    EXPECT_EQ(first.actorOperState, 0x3D) << "activity, aggregation, sync, collecting, distributing";
    EXPECT_EQ(first.actorPortNumber, 1);
    EXPECT_EQ(first.actorAdminKey, first.actorOperKey);
    EXPECT_EQ(first.aggregatorId, 1u);
    EXPECT_EQ(first.partnerPortNumber, 11);
    EXPECT_EQ(first.partnerOperKey, 100);
    EXPECT_EQ(first.partnerPortPriority, 32768);
    const std::uint8_t switchA[6]{0x00, 0x1B, 0x2C, 0x00, 0x00, 0x0A};
    EXPECT_EQ(std::memcmp(first.partnerSystem, switchA, 6), 0);
    EXPECT_EQ(first.partnerOperState & 0x3D, 0x3D);
    EXPECT_EQ(first.selected, 1);
    EXPECT_EQ(s.members[0].receivingLacpPdus, 1u);
    EXPECT_GT(s.members[0].receivedLacpPduCount, 0u);
    EXPECT_EQ(s.members[1].lacp.aggregatorId, 1u);

    const LacpPortInfo& standby = s.members[2].lacp;
    // Selected but not synchronized: the port has found its group, yet it carries no traffic while
    // the other group is the active one.
    EXPECT_EQ(standby.selected, 1);
    EXPECT_EQ(standby.aggregatorId, 3u);
    EXPECT_EQ(standby.actorOperState & kLacpSynchronization, 0) << "its group stands by";
    EXPECT_EQ(s.members[2].transmitOpen, 0u);

    const LacpPortInfo& alone = s.members[3].lacp;
    EXPECT_EQ(alone.selected, 0);
    // No partner has been heard on this port, so it runs on default partner values, with partner
    // port 0.
    EXPECT_EQ(alone.actorOperState & kLacpDefaulted, kLacpDefaulted);
    EXPECT_EQ(alone.partnerPortNumber, 0);
    EXPECT_EQ(s.members[3].receivingLacpPdus, 0u);

    // Two passive ends never exchange LACPDUs.
    core::Profile p = machine().Snapshot();
    // The passive mode applies to the whole team, but only the switch port of the first adapter
    // turns passive. The second adapter still faces an active end, so the first group shrinks from
    // two ports to one.
    p.teams[0].lacpMode = kLacpPassive;
    p.adapters[0].switchPort->lacp = core::SwitchLacp::Passive;
    machine().Reset(p);
    // The old answer goes away here, and with it `s`, `first` and the other references into it.
    r = TeamStatusOf(kVirtual1);
    EXPECT_EQ(r->status.groups[0].portCount, 1u);
    EXPECT_EQ(r->status.members[0].lacp.actorAdminState, kLacpAggregation);
    EXPECT_EQ(r->status.members[0].lacp.selected, 0);
}

TEST_F(DriverTest, BindInformationNamesOneMember) {
    BootWithTeam(Team(kTeamFailsafe, {kServer1, k10G}), [](core::Profile& p) { p.adapters[2].bindError = 4; });
    BindInfoRequest r;
    ASSERT_EQ(BindInfoOf(kServer1, r), 0u);
    auto status = TeamStatusOf(kVirtual1);
    // The same member asked for by id and found in the team status must give the same answer.
    EXPECT_EQ(r.info.bindingIndex, status->status.members[0].bindingIndex);
    EXPECT_EQ(std::memcmp(r.info.permanentAddress, status->status.members[0].permanentAddress, 6), 0);
    EXPECT_EQ(r.info.linkState, 1u);
    EXPECT_EQ(Text(r.info.memberId), win::GuidToString(kServer1));

    // The team status leaves this member out, so asking by id is the way to learn its bind error.
    ASSERT_EQ(BindInfoOf(k10G, r), 0u) << "a member that failed to join still says why";
    EXPECT_EQ(r.info.bindErrorCode, 4u);
    EXPECT_EQ(Text(r.info.memberId), win::GuidToString(k10G));
    EXPECT_EQ(r.info.linkState, 0u);

    EXPECT_EQ(BindInfoOf(kServer2, r), 1168u) << "not a member of this team";
    // Built by hand, because BindInfoOf would leave a terminator after the id. With the whole
    // field filled, the driver must stop at the end of the field and refuse.
    std::memset(&r, 0, sizeof r);
    SetHeader(r.header, kCommandMemberBindInfo, sizeof r.info);
    std::fill(std::begin(r.info.memberId), std::end(r.info.memberId), u'A');
    EXPECT_EQ(Device(kVirtual1).Query(OID_VENDOR_REQUEST, &r, sizeof r), win::ERROR_INVALID_PARAMETER)
        << "a member id without its terminator";
    // Called for its effect on `r`: it leaves a well-formed request naming a real member, so the
    // refusal below comes from the device asked and not from the request.
    BindInfoOf(kServer1, r);
    EXPECT_EQ(Device(kServer1).Query(OID_VENDOR_REQUEST, &r, sizeof r), win::ERROR_NOT_SUPPORTED)
        << "teaming commands go to a virtual adapter";
}

}  // namespace
