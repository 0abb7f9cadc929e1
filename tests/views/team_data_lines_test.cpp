/*
 * Builds the inputs for a team, an adapter or a virtual adapter, runs the matching Build function
 * and compares the text of its properties, information and status sections. The helpers produce a
 * complete, healthy input, and the tests then remove or alter one part of it to see which lines
 * change. TeamDataInputs refers to the records through plain pointers but holds the driver's
 * answers itself, so a record has to outlive the inputs that point to it. Nested lines are
 * flattened to indented strings before the comparison, which makes order and depth part of what is
 * checked.
 */
#include "views/team_data_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/guid.h"
#include "platform/text.h"

namespace {

using tvvt::AdapterRecord;
using tvvt::TeamRecord;
using tvvt::VirtualRecord;
using views::DataLine;
using views::TeamDataInputs;
using Lines = std::vector<std::string>;

// One entry per line, two blanks of indent per level, so a whole section compares at once.
void Flatten(const std::vector<DataLine>& lines, int depth, Lines& out) {
    // A parent is written before its children, so a line that moves to another parent or level
    // changes the result even if its text stays the same.
    for (const DataLine& line : lines) {
        out.push_back(std::string(depth * 2, ' ') + win::Utf16ToUtf8(line.text));
        Flatten(line.children, depth + 1, out);
    }
}
Lines Flat(const std::vector<DataLine>& lines) {
    Lines out;
    Flatten(lines, 0, out);
    return out;
}

// Different n give different ids. The tests keep 1 and 2 for adapters, 9 for a foreign member, 50
// for a virtual adapter and 200 for the team, so a lookup by id cannot match the wrong kind.
win::GUID Id(std::uint8_t n) {
    win::GUID id{};
    id.Data1 = 0x1000 + n;
    id.Data4[7] = n;
    return id;
}

// Takes the field as an array reference so that N comes from its type; a plain pointer does not
// compile here, and the copy limit cannot differ from the field's size.
template <std::size_t N>
void Put(char16_t (&field)[N], const char16_t* text) {
    win::WideCopyToField(field, N, text);
}

AdapterRecord Adapter(std::uint8_t n, const char16_t* name) {
    AdapterRecord a{};
    a.id = Id(n);
    Put(a.name, name);
    Put(a.location, u"PCI bus 3, device 0, function 0");
    return a;
}

// Returned on the heap so the record's address stays the same when the owner moves; TeamDataInputs
// keeps that raw address. Members and settings start at zero and are filled in by the tests that
// need them.
std::unique_ptr<TeamRecord> Team(std::uint32_t type, const char16_t* name = u"Team 1") {
    auto t = std::make_unique<TeamRecord>();
    t->id = Id(200);
    t->type = type;
    Put(t->name, name);
    return t;
}

// The driver's entries carry the id as text, while the records hold a GUID. Writing it with
// GuidToString gives the form by which the two are matched.
void SetMemberId(tvvt::MemberBindInfo& entry, const win::GUID& id) {
    Put(entry.memberId, win::GuidToString(id).c_str());
}

// An adapter's answer with each field that has a line available, and the base for the expected
// adapter lines further down. Changing a value here also changes kMemberLinks and the tests that
// spell the lines out. The speed unit differs from TeamStatus: 100000000 here is 10 Gbps, while
// 2000000000 in a team's status is 2 Gbps.
tvvt::AdapterStatus FullStatus() {
    tvvt::AdapterStatus s{};
    s.linkSpeed = 100000000;  // 10 Gbps in 100 bit/s units
    s.duplex = 1;
    s.pciGeneration = 3;
    s.pciLanes = 8;
    const std::uint8_t mac[6] = {0x00, 0x0e, 0x1e, 0xaa, 0xbb, 0xcc};
    std::memcpy(s.permanentAddress, mac, 6);
    // Zero is the connected state and 1 the disconnected one, so a zeroed status would read as a
    // working link.
    s.mediaState = 0;
    s.bytesSent = 1234;
    s.bytesReceived = 5678;
    return s;
}

// --- Teams -------------------------------------------------------------------------------------

TEST(TeamDataLines, TeamTypeLinesFollowTheRecordsValueTables) {
    // The type decides which of the three settings is read at all: the vlan row has distribution 1
    // and still shows nothing but its type. The same number can also read differently by type, as
    // distribution 0 is "None" for static (2) but "Unknown" for load balancing (5). Values past
    // the known ones, such as failback 3 or LACP mode 7, become "Unknown" instead of dropping the
    // line.
    struct Row {
        const char* quirk;
        std::uint32_t type, failback, distribution, lacp;
        Lines lines;
    } rows[] = {
        {"failsafe, no failback", 1, 0, 0, 0, {"Type : Failsafe", "Fail back : None", "Failback Delay: 30 Sec"}},
        {"failsafe, preferred primary",
         1,
         1,
         0,
         0,
         {"Type : Failsafe", "Fail back : Preferred Primary", "Failback Delay: 30 Sec"}},
        {"failsafe, auto select", 1, 2, 0, 0, {"Type : Failsafe", "Fail back : Auto Select", "Failback Delay: 30 Sec"}},
        {"failsafe, unknown failback",
         1,
         3,
         0,
         0,
         {"Type : Failsafe", "Fail back : Unknown", "Failback Delay: 30 Sec"}},
        {"static with 0 is None", 2, 0, 0, 0, {"Type : 802.3ad Static", "Distribution Type : None"}},
        {"static, unknown distribution", 2, 0, 3, 0, {"Type : 802.3ad Static", "Distribution Type : Unknown"}},
        {"dynamic, MAC based, passive",
         3,
         0,
         2,
         1,
         {"Type : 802.3ad Dynamic", "Distribution Type : MAC Address Based", "LACP Mode : Passive"}},
        {"dynamic, auto select, unknown LACP",
         3,
         0,
         1,
         7,
         {"Type : 802.3ad Dynamic", "Distribution Type : Auto Select", "LACP Mode : Unknown"}},
        {"vlan", 4, 0, 1, 0, {"Type : Vlan"}},
        {"load balancing with 0 is Unknown",
         5,
         0,
         0,
         0,
         {"Type : Switch Independent Load Balancing", "Load Balancing : Unknown"}},
        {"load balancing, auto select",
         5,
         0,
         1,
         0,
         {"Type : Switch Independent Load Balancing", "Load Balancing : Auto Select"}},
        {"load balancing, MAC based",
         5,
         0,
         2,
         0,
         {"Type : Switch Independent Load Balancing", "Load Balancing : MAC Address Based"}},
        {"unknown type", 9, 0, 0, 0, {"Type : Unknown"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        auto team = Team(row.type);
        team->failbackType = row.failback;
        team->distributionType = row.distribution;
        team->lacpMode = row.lacp;
        // Set for all types, so the rows other than Failsafe also prove that the delay line is
        // left out there.
        team->failbackDelay = 30;
        TeamDataInputs in;
        in.team = team.get();
        views::TeamDataSections out = views::BuildTeamData(in);
        Lines expected = {"Name: Team 1"};
        expected.insert(expected.end(), row.lines.begin(), row.lines.end());
        // Without the team's device the information ends with the type and there is no status.
        EXPECT_EQ(Flat(out.information), expected);
        EXPECT_TRUE(out.status.empty());
        EXPECT_TRUE(out.properties.empty());
    }
}

// Empty inputs, with a null team, are a valid call that gives three empty sections.
TEST(TeamDataLines, TeamNodeWithoutRecordShowsNothing) {
    views::TeamDataSections out = views::BuildTeamData(TeamDataInputs{});
    EXPECT_TRUE(out.properties.empty() && out.information.empty() && out.status.empty());
}

// A Failsafe team of two members with a preferred primary, as its driver reports it.
struct ReportedTeam {
    // Owns the record that in.team points to, so the two must stay together. Tests change the
    // driver's answer through in.teamStatus after construction.
    std::unique_ptr<TeamRecord> team = Team(1);
    TeamDataInputs in;
    ReportedTeam() {
        team->failbackType = 1;
        team->failbackDelay = 5;
        team->memberCount = 2;
        team->members[0] = Adapter(1, u"Port A");
        team->members[1] = Adapter(2, u"Port B");
        team->hasPreferredPrimary = 1;
        team->preferredPrimary = team->members[1];
        in.team = team.get();
        in.teamStatus = std::make_unique<tvvt::TeamStatus>();
        tvvt::TeamStatus& s = *in.teamStatus;
        s.virtualCount = 1;
        s.memberCount = 2;
        // The driver's entries in another order than the record's.
        SetMemberId(s.members[0], team->members[1].id);
        SetMemberId(s.members[1], team->members[0].id);
        // The indices count in the driver's order, not the record's: active 1 is the entry with
        // Port A's id and primary 0 the one with Port B's. Looking them up in the record directly
        // would swap the two names.
        s.activeIndex = 1;
        s.primaryIndex = 0;
        s.linkState = 1;
        s.linkSpeed = 2000000000;
        const std::uint8_t mac[6] = {0x02, 0x00, 0x5e, 0x10, 0xab, 0xcd};
        std::memcpy(s.teamMac, mac, 6);
    }
};

TEST(TeamDataLines, TeamWithDriverStatusShowsMembersLinkAndGroups) {
    ReportedTeam r;
    tvvt::TeamStatus& s = *r.in.teamStatus;
    // A group is its id, its port count, the local ports and the remote ports, paired by position:
    // local 1 goes with remote 12, local 2 with remote 3. The id is printed in lower-case hex
    // without a prefix, and ports are padded to two digits, so 3 becomes 03 while 101 keeps its
    // three.
    s.groupCount = 2;
    s.groups[0] = {0x1a, 2, {1, 2}, {12, 3}};
    s.groups[1] = {0xbeef, 2, {3, 4}, {101, 7}};
    views::TeamDataSections out = views::BuildTeamData(r.in);
    EXPECT_EQ(Flat(out.information), (Lines{"Name: Team 1", "Type : Failsafe", "Fail back : Preferred Primary",
                                            "Failback Delay: 5 Sec", "Active Adapter: Port A", "Link Speed: 2 Gbps",
                                            "Primary Adapter: Port B", "MAC Address: 02-00-5E-10-AB-CD"}));
    EXPECT_EQ(
        Flat(out.status),
        (Lines{"Virtual Adapter Count: 1", "Number of Adapters: 2", "  Port A", "  Port B", "Link State: Connected",
               "Link Aggregation Groups: 2", "Link Aggregation Group 1", "  Link Aggregation Group ID : 1a",
               "  Number of Ports : 2", "  Ports list ", "    Local Port # 01, Remote Port # 12",
               "    Local Port # 02, Remote Port # 03", "Link Aggregation Group 2",
               "  Link Aggregation Group ID : beef", "  Number of Ports : 2", "  Ports list ",
               "    Local Port # 03, Remote Port # 101", "    Local Port # 04, Remote Port # 07"}));
}

// The speed is cut, not rounded: 999999999 shows as 999 Mbps, one less than the value at which
// Gbps begins. All bits set means not available and removes the line.
TEST(TeamDataLines, TeamLinkSpeedSwitchesToGbpsAtOneBillion) {
    struct Row {
        std::uint64_t speed;
        const char* line;  // null: left out
    } rows[] = {{1000000000, "Link Speed: 1 Gbps"}, {999999999, "Link Speed: 999 Mbps"}, {~std::uint64_t{0}, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.speed);
        ReportedTeam r;
        r.in.teamStatus->linkSpeed = row.speed;
        Lines info = Flat(views::BuildTeamData(r.in).information);
        auto found =
            std::find_if(info.begin(), info.end(), [](const std::string& l) { return l.starts_with("Link Speed"); });
        // Looking for the prefix first keeps the two outcomes apart: a missing line is the
        // expected result for the all-ones speed and a failure for the others.
        if (row.line == nullptr)
            EXPECT_EQ(found, info.end());
        else
            EXPECT_EQ(found != info.end() ? *found : "", row.line);
    }
}

TEST(TeamDataLines, CountsAndIndicesBeyondTheDriversArraysAreReadWithoutOverrun) {
    ReportedTeam r;
    tvvt::TeamStatus& s = *r.in.teamStatus;
    // With 1000 members claimed, index 16 looks valid by the count, so it has to be rejected by
    // the size of the array. The primary index is all ones, which also fails if it is treated as
    // signed -1.
    s.memberCount = 1000;
    s.activeIndex = 16;
    s.primaryIndex = 0xFFFFFFFF;
    s.groupCount = 40;
    for (auto& group : s.groups) group.portCount = 99;
    views::TeamDataSections out = views::BuildTeamData(r.in);
    Lines info = Flat(out.information);
    // No member entry at those indices, so no adapter is named.
    EXPECT_EQ(std::count_if(info.begin(), info.end(),
                            [](const std::string& l) { return l.find("Adapter: ") != std::string::npos; }),
              0);
    Lines status = Flat(out.status);
    // Position 5 follows the virtual count, the adapter count, two names and the link state. The
    // claimed 1000 members therefore added no lines; the names come from the record's two members.
    EXPECT_EQ(status[5], "Link Aggregation Groups: 40");
    // The blank at the end of the prefix keeps the "Link Aggregation Groups: 40" line out of the
    // count, and the indent keeps out the group id lines. The reported 40 is printed as it came,
    // but just 16 groups are listed.
    EXPECT_EQ(std::count_if(status.begin(), status.end(),
                            [](const std::string& l) { return l.starts_with("Link Aggregation Group "); }),
              16);
    // The same split applies to ports: the line says 99, while 16 pairs are listed in each of the
    // 16 groups, 256 in all.
    EXPECT_EQ(std::count_if(status.begin(), status.end(),
                            [](const std::string& l) { return l.find("Local Port") != std::string::npos; }),
              16 * 16);
    EXPECT_EQ(std::count(status.begin(), status.end(), "  Number of Ports : 99"), 16);
}

TEST(TeamDataLines, TeamPropertyLinesCarryValuesAndSkipChimneyAndUndescribedValues) {
    auto team = Team(2);
    TeamDataInputs in;
    in.team = team.get();
    in.propertyTable = std::make_unique<tvvt::PropertyTable>();
    tvvt::PropertyTable& table = *in.propertyTable;
    table.count = 3;
    // A descriptor is tied to a value by its id, the first field in both. Id 9 is fully described
    // here, so its absence from the result comes from its keyword and not from a missing
    // descriptor.
    table.descriptors[0] = {5, {}, u"*JumboPacket", u"Jumbo Packet", 1514, 1514, 9014, 0};
    table.descriptors[1] = {6, {}, u"*IPChecksumOffloadIPv4", u"IPv4 Checksum Offload", 3, 0, 3, 0};
    table.descriptors[2] = {9, {}, u"*TCPConnectionOffloadIPv4", u"TCP Connection Offload", 0, 0, 1, 0};
    in.propertyValues = std::make_unique<tvvt::PropertyValues>();
    tvvt::PropertyValues& values = *in.propertyValues;
    values.count = 4;
    // The values are in another order than the descriptors, and the lines follow the values: id 6
    // comes first, then id 5. Value 2 is shown by its meaning, "RX Enabled", and 9014 as a plain
    // number.
    values.values[0] = {6, {}, 2, 0};
    values.values[1] = {9, {}, 1, 0};
    values.values[2] = {77, {}, 1, 0};  // no descriptor
    values.values[3] = {5, {}, 9014, 0};
    views::TeamDataSections out = views::BuildTeamData(in);
    EXPECT_EQ(Flat(out.properties), (Lines{"IPv4 Checksum Offload : RX Enabled", "Jumbo Packet : 9014"}));
    // Stops the test if the size is wrong, since the next checks index into the list.
    ASSERT_EQ(out.properties.size(), 2u);
    EXPECT_EQ(out.properties[0].value, 2u);
    EXPECT_EQ(out.properties[1].value, 9014u);

    // The same values for an adapter: the same texts, without values.
    AdapterRecord adapter = Adapter(1, u"Port A");
    // The table and values stay in place, so the difference below comes from the choice of Build
    // function alone.
    in.team = nullptr;
    in.adapter = &adapter;
    views::TeamDataSections asAdapter = views::BuildAdapterData(in);
    EXPECT_EQ(Flat(asAdapter.properties), Flat(out.properties));
    EXPECT_FALSE(asAdapter.properties[0].value.has_value());

    // Values without a table to name them show nothing.
    in.propertyTable.reset();
    EXPECT_TRUE(views::BuildAdapterData(in).properties.empty());
}

// --- Adapters ----------------------------------------------------------------------------------

TEST(TeamDataLines, UnteamedAdapterShowsEveryAvailableFieldAndEndsWithTheCounters) {
    // With no team set, neither a "Team" nor a "Bind Status" line is expected. The blank after
    // "PCI Lanes: 8" belongs to the text.
    AdapterRecord adapter = Adapter(1, u"Port A");
    TeamDataInputs in;
    in.adapter = &adapter;
    in.adapterStatus = FullStatus();
    in.ipAddress = u"192.168.10.4";
    views::TeamDataSections out = views::BuildAdapterData(in);
    EXPECT_EQ(Flat(out.information),
              (Lines{"Port A", "PCI Gen 3 (7.5 GT/s)", "PCI Lanes: 8 ", "MAC Address: 00-0E-1E-AA-BB-CC",
                     "IP Address: 192.168.10.4", "Location : PCI bus 3, device 0, function 0"}));
    EXPECT_EQ(Flat(out.status), (Lines{"Link Status: Connected", "Link Speed: 10 Gbps", "Link duplex : Full",
                                       "Bytes Sent: 1234", "Bytes Received: 5678"}));

    // Without its device only the name is left.
    in.adapterStatus.reset();
    // The IP address and the record's location are still set, so this also shows that their lines
    // depend on the adapter's device having answered.
    out = views::BuildAdapterData(in);
    EXPECT_EQ(Flat(out.information), (Lines{"Port A"}));
    EXPECT_TRUE(out.status.empty());
}

TEST(TeamDataLines, NotAvailableFieldsLeaveOutTheirLinesOnly) {
    // These all-ones values mark a field as not available. They have to remain compile-time
    // constants: the lambdas below use them without a capture, and a lambda with a capture would
    // not convert to the plain function pointer in Row.
    constexpr std::uint32_t kNo32 = ~std::uint32_t{0};
    constexpr std::uint64_t kNo64 = ~std::uint64_t{0};
    // A row names the line that its change removes and, if there is one, the line that takes its
    // place. Not available and unrecognised differ: an all-ones duplex drops the line, a duplex of
    // 4 shows "Unknown". A zeroed MAC address has no such mark and is printed as zeros. For the
    // speed limit, 9999999 units of 100 bit/s are 999999900 bit/s, shown as 999 Mbps.
    struct Row {
        const char* quirk;
        void (*mark)(tvvt::AdapterStatus&);
        const char* missing;
        const char* changed;  // a line shown differently, or null
    } rows[] = {
        {"speed", [](tvvt::AdapterStatus& s) { s.linkSpeed = kNo64; }, "Link Speed: 10 Gbps", nullptr},
        {"duplex", [](tvvt::AdapterStatus& s) { s.duplex = kNo32; }, "Link duplex : Full", nullptr},
        {"PCI generation", [](tvvt::AdapterStatus& s) { s.pciGeneration = kNo32; }, "PCI Gen 3 (7.5 GT/s)", nullptr},
        {"PCI lanes", [](tvvt::AdapterStatus& s) { s.pciLanes = kNo32; }, "PCI Lanes: 8 ", nullptr},
        {"media state", [](tvvt::AdapterStatus& s) { s.mediaState = kNo32; }, "Link Status: Connected", nullptr},
        {"bytes sent", [](tvvt::AdapterStatus& s) { s.bytesSent = kNo64; }, "Bytes Sent: 1234", nullptr},
        {"bytes received", [](tvvt::AdapterStatus& s) { s.bytesReceived = kNo64; }, "Bytes Received: 5678", nullptr},
        {"address zeroed", [](tvvt::AdapterStatus& s) { std::memset(s.permanentAddress, 0, 6); },
         "MAC Address: 00-0E-1E-AA-BB-CC", "MAC Address: 00-00-00-00-00-00"},
        {"PCI generation 2", [](tvvt::AdapterStatus& s) { s.pciGeneration = 2; }, "PCI Gen 3 (7.5 GT/s)",
         "PCI Gen 2 (5.0 GT/s)"},
        {"PCI generation 1", [](tvvt::AdapterStatus& s) { s.pciGeneration = 1; }, "PCI Gen 3 (7.5 GT/s)",
         "PCI Gen 1 (2.5 GT/s)"},
        {"speed just under 1 Gbps", [](tvvt::AdapterStatus& s) { s.linkSpeed = 9999999; }, "Link Speed: 10 Gbps",
         "Link Speed: 999 Mbps"},
        {"speed of 1 Gbps", [](tvvt::AdapterStatus& s) { s.linkSpeed = 10000000; }, "Link Speed: 10 Gbps",
         "Link Speed: 1 Gbps"},
        {"half duplex", [](tvvt::AdapterStatus& s) { s.duplex = 0; }, "Link duplex : Full", "Link duplex : Half"},
        {"odd duplex", [](tvvt::AdapterStatus& s) { s.duplex = 4; }, "Link duplex : Full", "Link duplex : Unknown"},
        {"disconnected", [](tvvt::AdapterStatus& s) { s.mediaState = 1; }, "Link Status: Connected",
         "Link Status: Disconnected"},
    };
    AdapterRecord adapter = Adapter(1, u"Port A");
    TeamDataInputs full;
    full.adapter = &adapter;
    full.adapterStatus = FullStatus();
    views::TeamDataSections base = views::BuildAdapterData(full);
    // The unchanged result, information followed by status, is the list from which the expectation
    // of each row is derived.
    Lines all = Flat(base.information);
    Lines st = Flat(base.status);
    all.insert(all.end(), st.begin(), st.end());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        TeamDataInputs in;
        in.adapter = &adapter;
        // A fresh status for each row keeps one row's change from carrying over into the next.
        in.adapterStatus = FullStatus();
        row.mark(*in.adapterStatus);
        views::TeamDataSections out = views::BuildAdapterData(in);
        Lines shown = Flat(out.information);
        Lines status = Flat(out.status);
        shown.insert(shown.end(), status.begin(), status.end());
        Lines expected;
        // Replaces or drops the one named line and keeps the others in place, so a change that
        // also disturbs a neighbouring line fails. If a row's text matches no line, expected stays
        // the full list and differs from the altered output.
        for (const std::string& line : all) {
            if (line != row.missing)
                expected.push_back(line);
            else if (row.changed)
                expected.push_back(row.changed);
        }
        EXPECT_EQ(shown, expected);
    }
}

// A member of a team whose device opened.
struct ReportedMember {
    // in.adapter points at the adapter inside this same object, so an instance has to stay where
    // it was built; a moved one would still refer to the old object's adapter.
    std::unique_ptr<TeamRecord> team = Team(3, u"Trunk");
    AdapterRecord adapter = Adapter(1, u"Port A");
    TeamDataInputs in;
    explicit ReportedMember(bool listedByDriver = true) {
        team->memberCount = 1;
        team->members[0] = adapter;
        in.team = team.get();
        in.adapter = &adapter;
        in.adapterStatus = FullStatus();
        // Marks both PCI fields as not available, which keeps their lines out of the expected
        // information of the member tests.
        in.adapterStatus->pciGeneration = ~std::uint32_t{0};
        in.adapterStatus->pciLanes = ~std::uint32_t{0};
        in.teamStatus = std::make_unique<tvvt::TeamStatus>();
        in.bindInfo = tvvt::MemberBindInfo{};
        SetMemberId(*in.bindInfo, adapter.id);
        tvvt::TeamStatus& s = *in.teamStatus;
        // The driver's first entry is another adapter and the member comes second, although it is
        // first in the record. A lookup by position instead of by id would pick the wrong entry.
        // When not listed, the second entry stays blank and matches nobody.
        s.memberCount = 2;
        SetMemberId(s.members[0], Id(9));
        if (listedByDriver) {
            // The entry's linkState stays zero, yet the tests below do not expect "no link": the
            // adapter's own status says connected, and that goes first.
            tvvt::MemberBindInfo& m = s.members[1];
            SetMemberId(m, adapter.id);
            // One below the largest 64-bit value, so the counter must be printed as unsigned and
            // in full: 18446744073709551614.
            m.transmittedPackets = 18446744073709551615ull - 1;
            m.receivedPackets = 42;
            const std::uint8_t current[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
            const std::uint8_t permanent[6] = {0x00, 0x0e, 0x1e, 0xaa, 0xbb, 0xcc};
            std::memcpy(m.currentAddress, current, 6);
            std::memcpy(m.permanentAddress, permanent, 6);
        }
    }
    // Index 1 is the slot the constructor gives the member, so the two must change together. It is
    // of use just for a listed member; otherwise the slot has no id.
    tvvt::LacpPortInfo& Lacp() { return in.teamStatus->members[1].lacp; }
};

// The first status lines of a member, as they follow from FullStatus. The bind line and what
// depends on it come after them.
const Lines kMemberLinks = {"Link Status: Connected", "Link Speed: 10 Gbps", "Link duplex : Full", "Bytes Sent: 1234",
                            "Bytes Received: 5678"};

// Takes head by value and extends the copy, so the shared kMemberLinks stays unchanged and calls
// can be nested.
Lines With(Lines head, const Lines& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Codes 51 and 52 are the two sides of the end of the known texts. Past it the two lines differ:
// the bind line says "Unknown", with a line break as part of its text, while the reason gives the
// number. Code 0 reads as operational, but the member is still not listed, so the reason appears
// without a code.
TEST(TeamDataLines, MemberBindLineComesFromTheBindErrorCode) {
    struct Row {
        std::uint32_t error;
        const char* line;
        const char* why;
    } rows[] = {
        {0, "Bind Status: Adapter is operational", "Not carrying traffic: the driver does not bind it"},
        {4, "Bind Status: Adapter failed to join team due to MTU mismatch",
         "Not carrying traffic: the driver does not bind it: Adapter failed to join team due to MTU mismatch"},
        {51,
         "Bind Status: Adapter failed to join team. Failed to apply offload encapsulation on "
         "adapter",
         "Not carrying traffic: the driver does not bind it: Adapter failed to join team. Failed to apply "
         "offload encapsulation on adapter"},
        {52, "Bind Status: Unknown\n", "Not carrying traffic: the driver does not bind it: bind error 52"},
        {0xFFFFFFFF, "Bind Status: Unknown\n",
         "Not carrying traffic: the driver does not bind it: bind error 4294967295"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        // Unlisted, so the code has to come from the separate bind information instead of an entry
        // in the team's status.
        ReportedMember r(false);
        r.in.bindInfo->bindErrorCode = row.error;
        views::TeamDataSections out = views::BuildAdapterData(r.in);
        EXPECT_EQ(Flat(out.information), (Lines{"Port A", "Team : Trunk", "MAC Address: 00-0E-1E-AA-BB-CC",
                                                "Location : PCI bus 3, device 0, function 0"}));
        // The driver does not list this member: only why it carries nothing follows the bind line.
        EXPECT_EQ(Flat(out.status), With(kMemberLinks, {row.line, row.why}));
    }
}

// The team record is still set, which is why a bind line appears at all. With no answer from the
// team's driver, that line is the whole explanation and no "Not carrying traffic" line follows.
TEST(TeamDataLines, MemberOfATeamWithoutDeviceSaysNoneBound) {
    ReportedMember r;
    r.in.teamStatus.reset();
    r.in.bindInfo.reset();
    EXPECT_EQ(Flat(views::BuildAdapterData(r.in).status),
              With(kMemberLinks, {"Bind Status: All teamed adapters failed to bound or all virtuals are disabled"}));
}

TEST(TeamDataLines, ListedMemberShowsItsCountersAndLacpOnlyInDynamicTeams) {
    const Lines counters = {"Bind Status: Adapter is operational", "Packets Sent = 18446744073709551614",
                            "Packets Received = 42", "Current address: 02-11-22-33-44-55",
                            "Permanent address: 00-0E-1E-AA-BB-CC"};
    ReportedMember r;
    // No valid LACP block: no LACP lines even in a dynamic team.
    EXPECT_EQ(Flat(views::BuildAdapterData(r.in).status), With(kMemberLinks, counters));

    // The state bytes are chosen so that together their decoded bits cover all eight names. 0x3D
    // is 0x01, 0x04, 0x08, 0x10 and 0x20: Activity, Aggregation, Sync, Collecting and
    // Distributing. 0x80 is Expired, and 0x42 is Timeout with Default. The zero actor state leaves
    // a heading with no lines below it.
    tvvt::LacpPortInfo& l = r.Lacp();
    l.valid = 1;
    l.lacpEnabled = 1;
    l.actorAdminState = 0x3D;
    l.actorOperState = 0;
    l.actorPortNumber = 7;
    l.actorPortPriority = 32768;
    l.actorAdminKey = 1;
    l.actorOperKey = 2;
    l.aggregatorId = 3;
    l.ntt = 1;
    l.readyN = 0;
    l.selected = 1;
    l.partnerAdminState = 0x80;
    // This value also decides the reason. It is not zero and the actor's own state lacks the
    // defaulted bit, so the partner counts as answering; without 0x08 it is not in sync.
    l.partnerOperState = 0x42;
    l.partnerPortNumber = 9;
    l.partnerPortPriority = 255;
    l.partnerAdminKey = 4;
    l.partnerOperKey = 5;
    const std::uint8_t partner[6] = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    std::memcpy(l.partnerSystem, partner, 6);
    // The partner's port shows no Sync: the member says why it carries nothing.
    Lines dynamicCounters = counters;
    // Position 1 puts the reason directly after the bind line and ahead of the counters.
    dynamicCounters.insert(dynamicCounters.begin() + 1, "Not carrying traffic: the partner's port is not in sync");
    // The partner's address is the one printed without dashes and in lower case, unlike the two
    // MAC addresses among the counters.
    EXPECT_EQ(Flat(views::BuildAdapterData(r.in).status),
              With(With(kMemberLinks, dynamicCounters), {"LACP Actor Info ",
                                                         "  Lacp enabled : Yes",
                                                         "  Port Number : 7",
                                                         "  Port Priority : 32768",
                                                         "  Admin key : 1",
                                                         "  Operational Key : 2",
                                                         "  Aggregator Id : 3",
                                                         "  NTT : 1",
                                                         "  ready_n : 0",
                                                         "  selected : 1",
                                                         "  Admin port state",
                                                         "    Lacp Activity",
                                                         "    Aggregation",
                                                         "    Sync",
                                                         "    Collecting",
                                                         "    Distributing",
                                                         "  Operational port state",
                                                         "LACP Partner Info ",
                                                         "  Port Number : 9",
                                                         "  Port Priority : 255",
                                                         "  Admin key : 4",
                                                         "  Operational Key : 5",
                                                         "  Admin port state",
                                                         "    Expired",
                                                         "  Operational port state",
                                                         "    Timeout",
                                                         "    Default",
                                                         "  Partner's address: 001b2c3d4e5f"}));

    // The LACP block stays valid and in.team sees the new type through its pointer. Both the LACP
    // lines and the reason vanish, so a static team does not judge its members by these bits.
    r.team->type = 2;
    EXPECT_EQ(Flat(views::BuildAdapterData(r.in).status), With(kMemberLinks, counters));
}

// --- Virtual adapters --------------------------------------------------------------------------

TEST(TeamDataLines, VirtualAdapterShowsItsVlanAndLinkWithoutDuplex) {
    auto team = Team(1);
    VirtualRecord v{};
    v.id = Id(50);
    Put(v.name, u"Vlan10");
    v.vlanId = 10;
    v.tagged = 1;
    TeamDataInputs in;
    in.team = team.get();
    in.virtualAdapter = &v;
    // The same full status as for a physical adapter, so the missing MAC address, PCI and duplex
    // lines are left out by choice and not for want of data.
    in.adapterStatus = FullStatus();
    in.ipAddress = u"10.0.0.2";
    views::TeamDataSections out = views::BuildVirtualData(in);
    EXPECT_TRUE(out.properties.empty());
    EXPECT_EQ(Flat(out.information),
              (Lines{"Vlan10", "Team : Team 1", "Id: 10", "Type: Tagged", "IP Address: 10.0.0.2"}));
    EXPECT_EQ(Flat(out.status),
              (Lines{"Link Status: Connected", "Link Speed: 10 Gbps", "Bytes Sent: 1234", "Bytes Received: 5678"}));

    // Stored as it is: tagged 2 reads as untagged; no device and no address leave those out.
    v.tagged = 2;
    in.team = nullptr;
    in.adapterStatus.reset();
    in.ipAddress.clear();
    out = views::BuildVirtualData(in);
    EXPECT_EQ(Flat(out.information), (Lines{"Vlan10", "Id: 10", "Type: Untagged"}));
    EXPECT_TRUE(out.status.empty());
}

TEST(TeamDataLines, TextFieldsWithoutTerminatorAreCutAtTheField) {
    auto team = Team(4);
    // Fills the last unit too, so no terminator is left and a read that relies on one would run on
    // into whatever follows the name. The expected text is exactly kTeamNameUnits characters long.
    for (char16_t& c : team->name) c = u'x';
    TeamDataInputs in;
    in.team = team.get();
    Lines info = Flat(views::BuildTeamData(in).information);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info[0], "Name: " + std::string(tvvt::kTeamNameUnits, 'x'));
}

}  // namespace

namespace {

// A query whose device opened but which failed has no answer of the driver's: its lines say so.
TEST(TeamDataLines, FailedStatusQueriesShowUnknownRatherThanAZeroedState) {
    ReportedTeam team;
    // The status object is still present, so this flag is what separates a failure from a real
    // answer. Without it the zeros would be read as values, such as a virtual adapter count of 0.
    // The adapter count and names remain because they come from the record.
    team.in.teamStatusFailed = true;
    *team.in.teamStatus = tvvt::TeamStatus{};  // what a failed query leaves
    views::TeamDataSections out = views::BuildTeamData(team.in);
    EXPECT_EQ(Flat(out.information), (Lines{"Name: Team 1", "Type : Failsafe", "Fail back : Preferred Primary",
                                            "Failback Delay: 5 Sec", "Active Adapter: Unknown", "Link Speed: Unknown",
                                            "Primary Adapter: Unknown", "MAC Address: Unknown"}));
    EXPECT_EQ(Flat(out.status), (Lines{"Virtual Adapter Count: Unknown", "Number of Adapters: 2", "  Port A",
                                       "  Port B", "Link State: Unknown"}));

    ReportedMember member(false);
    // Code 0 would otherwise read "Adapter is operational". With the query failed, the bind line
    // says "Unknown" and no reason is added, even though the member is not listed.
    member.in.bindInfoFailed = true;
    member.in.bindInfo->bindErrorCode = 0;
    EXPECT_EQ(Flat(views::BuildAdapterData(member.in).status), With(kMemberLinks, {"Bind Status: Unknown"}));
}

// A line needs its own id because its position does not lead back to the value: id 9 has no
// descriptor and is skipped, so the second line belongs to the third value.
TEST(TeamDataLines, PropertyLinesCarryTheirPropertyIds) {
    auto team = Team(1);
    TeamDataInputs in;
    in.team = team.get();
    in.propertyTable = std::make_unique<tvvt::PropertyTable>();
    in.propertyTable->count = 2;
    in.propertyTable->descriptors[0] = {5, {}, u"*JumboPacket", u"Jumbo Packet", 1514, 1514, 9014, 0};
    in.propertyTable->descriptors[1] = {10, {}, u"*LsoV2IPv4", u"Large Send Offload V2 (IPv4)", 1, 0, 1, 0};
    in.propertyValues = std::make_unique<tvvt::PropertyValues>();
    in.propertyValues->count = 3;
    in.propertyValues->values[0] = {5, {}, 9014, 0};
    in.propertyValues->values[1] = {9, {}, 0, 0};
    in.propertyValues->values[2] = {10, {}, 0, 0};
    views::TeamDataSections out = views::BuildTeamData(in);
    ASSERT_EQ(out.properties.size(), 2u);
    EXPECT_EQ(out.properties[0].propertyId, 5u);
    EXPECT_EQ(out.properties[1].propertyId, 10u);
    // Zero is a value like others here and must not be confused with an empty one, which is what
    // adapter lines carry.
    EXPECT_EQ(out.properties[1].value, 0u);
}

}  // namespace
