/*
 * Turns a gathered snapshot of a team, adapter or virtual adapter into lines of text in three
 * sections: properties, information and status. BuildNodeData picks the builder for the node kind,
 * and the builders append lines through Add, directly or by helpers; lines with detail hold
 * further lines as children. Nothing is queried here: a missing record or status leaves lines out,
 * a team status marked failed shows "Unknown", and adapter fields with all bits set are skipped.
 * Driver records are read within their slots, and their member ids are matched as text.
 */
#include "views/team_data_lines.h"

#include "tvvtapi/mac_text.h"

#include <algorithm>

#include "platform/guid.h"
#include "platform/text.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"
#include "views/member_why.h"
#include "views/ui_trace.h"

namespace views {

namespace {

using tvvt::FieldText;
using win::FormatWide;

// Left out of both the team's and the adapter's property lines.
constexpr std::uint32_t kChimneyPropertyId = 9;
// One text for each code from the base through the last, so an error equal to this count already
// has none.
constexpr std::uint32_t kBindErrorTexts = tvvt::TVVT_LAST_CODE - tvvt::TVVT_BIND_STATE_BASE + 1;
// The marks QueryAdapterStatus writes into a field whose query failed; a line is left out rather
// than showing them.
constexpr std::uint64_t kAll64 = ~std::uint64_t{0};
constexpr std::uint32_t kAll32 = ~std::uint32_t{0};

// A record's text field, never read past its end even when the terminator is missing.
template <std::size_t N>
std::u16string Text(const char16_t (&field)[N]) {
    return std::u16string(FieldText(field));
}

// The reference is good until the next Add to the same vector, which may move its lines. Adding to
// the returned line's own children is fine, so finish a heading's children before adding its next
// sibling.
DataLine& Add(std::vector<DataLine>& to, std::u16string text) {
    to.push_back(DataLine{std::move(text), std::nullopt, {}});
    return to.back();
}

std::u16string UpperMac(const char16_t* label, const std::uint8_t (&m)[6]) {
    return label + tvvt::MacText(m);
}

// The driver's counts and indices are not trusted past the entries its records hold.
std::uint32_t Bounded(std::uint32_t count, std::uint32_t slots) {
    return std::min(count, slots);
}

std::u16string MemberIdText(const tvvt::MemberBindInfo& member) {
    return std::u16string(member.memberId, win::WideLengthBounded(member.memberId, tvvt::kMemberIdUnits));
}

// The result points into the table and lives as long as it does; the first descriptor with the id
// counts, and null means there is none.
const tvvt::PropertyDescriptor* FindDescriptor(const tvvt::PropertyTable& table, std::uint32_t id) {
    std::uint32_t count = Bounded(table.count, tvvt::kMaxProperties);
    for (std::uint32_t i = 0; i < count; ++i)
        if (table.descriptors[i].id == id) return &table.descriptors[i];
    return nullptr;
}

// %s needs a string, so a null display name becomes an empty one and the line then starts with " :
// ".
std::u16string PropertyLine(const tvvt::PropertyDescriptor& d, const tvvt::PropertyValue& v) {
    char16_t valueText[30];
    tvvt::tvvt_property_value_text(static_cast<std::int32_t>(v.id), v.value, valueText);
    const char16_t* name = d.displayName != nullptr ? d.displayName : u"";
    return FormatWide(u"%s : %s", name, valueText);
}

// Team lines carry their values; adapter lines do not.
void AddPropertyLines(const TeamDataInputs& in, bool withValues, std::vector<DataLine>& to) {
    if (!in.propertyValues || !in.propertyTable) return;
    const tvvt::PropertyValues& values = *in.propertyValues;
    for (std::uint32_t i = 0; i < Bounded(values.count, tvvt::kMaxProperties); ++i) {
        const tvvt::PropertyValue& v = values.values[i];
        if (v.id == kChimneyPropertyId) {
            views::UiTrace(withValues ? u"Skip Chimney from team properties\n"
                                      : u"Skip Chimney from Adapter properties\n");
            continue;
        }
        // A value the table does not describe has no name to show.
        const tvvt::PropertyDescriptor* d = FindDescriptor(*in.propertyTable, v.id);
        if (d == nullptr) continue;
        DataLine& line = Add(to, PropertyLine(*d, v));
        // An adapter line keeps its property id too, just without a value.
        line.propertyId = v.id;
        if (withValues) line.value = v.value;
    }
}

// The member entry of the team's driver status that names the adapter, if any.
const tvvt::MemberBindInfo* FindStatusMember(const tvvt::TeamStatus& status, const tvvt::AdapterRecord& adapter) {
    // The record holds the id in binary and the driver as text, so the comparison needs
    // GuidToString to give the driver's own form, case included.
    std::u16string id = win::GuidToString(adapter.id);
    for (std::uint32_t i = 0; i < Bounded(status.memberCount, tvvt::kMaxStatusMembers); ++i)
        if (MemberIdText(status.members[i]) == id) return &status.members[i];
    return nullptr;
}

// "Active Adapter" and "Primary Adapter": the member whose id the indexed status entry holds.
void AddMemberByIndex(const tvvt::TeamRecord& team, const tvvt::TeamStatus& status, std::uint32_t index,
                      const char16_t* format, std::vector<DataLine>& to) {
    // Tested against the slots, not the member count, which is enough to keep the read inside the
    // array. An entry with an empty id matches no member, and then no line is added.
    if (index >= tvvt::kMaxStatusMembers) return;
    std::u16string wanted = MemberIdText(status.members[index]);
    for (std::uint32_t m = 0; m < tvvt::MemberCount(team); ++m) {
        if (win::GuidToString(team.members[m].id) != wanted) continue;
        Add(to, FormatWide(format, Text(team.members[m].name).c_str()));
        return;
    }
}

// A null status and a failed one differ: with null the active adapter's line is left out, with a
// failed one it reads "Unknown". The other lines come from the team record and do not need the
// driver.
void AddTypeLines(const tvvt::TeamRecord& team, const tvvt::TeamStatus* status, bool statusFailed,
                  std::vector<DataLine>& to) {
    // Shared by the two 802.3ad types; the switch-independent type words the same field itself.
    auto distribution = [&] {
        switch (team.distributionType) {
            case tvvt::kDistributionNone:
                return u"Distribution Type : None";
            case tvvt::kDistributionAutoSelect:
                return u"Distribution Type : Auto Select";
            case tvvt::kDistributionMacBased:
                return u"Distribution Type : MAC Address Based";
            default:
                return u"Distribution Type : Unknown";
        }
    };
    switch (team.type) {
        case tvvt::kTeamFailsafe:
            Add(to, u"Type : Failsafe");
            switch (team.failbackType) {
                case tvvt::kFailbackNone:
                    Add(to, u"Fail back : None");
                    break;
                case tvvt::kFailbackPreferredPrimary:
                    Add(to, u"Fail back : Preferred Primary");
                    break;
                case tvvt::kFailbackAutoSelect:
                    Add(to, u"Fail back : Auto Select");
                    break;
                default:
                    Add(to, u"Fail back : Unknown");
                    break;
            }
            Add(to, FormatWide(u"Failback Delay: %d Sec", team.failbackDelay));
            if (status != nullptr && statusFailed)
                Add(to, u"Active Adapter: Unknown");
            else if (status != nullptr)
                AddMemberByIndex(team, *status, status->activeIndex, u"Active Adapter: %s", to);
            break;
        case tvvt::kTeam8023adStatic:
            Add(to, u"Type : 802.3ad Static");
            Add(to, distribution());
            break;
        case tvvt::kTeam8023adDynamic:
            Add(to, u"Type : 802.3ad Dynamic");
            Add(to, distribution());
            switch (team.lacpMode) {
                case tvvt::kLacpActive:
                    Add(to, u"LACP Mode : Active");
                    break;
                case tvvt::kLacpPassive:
                    Add(to, u"LACP Mode : Passive");
                    break;
                default:
                    Add(to, u"LACP Mode : Unknown");
                    break;
            }
            break;
        case tvvt::kTeamVlan:
            Add(to, u"Type : Vlan");
            break;
        case tvvt::kTeamSwitchIndependent:
            Add(to, u"Type : Switch Independent Load Balancing");
            // This field is the load-balancing mode here, and 0 is not one.
            switch (team.distributionType) {
                case tvvt::kDistributionAutoSelect:
                    Add(to, u"Load Balancing : Auto Select");
                    break;
                case tvvt::kDistributionMacBased:
                    Add(to, u"Load Balancing : MAC Address Based");
                    break;
                default:
                    Add(to, u"Load Balancing : Unknown");
                    break;
            }
            break;
        default:
            Add(to, u"Type : Unknown");
            break;
    }
}

void AddTeamInformation(const tvvt::TeamRecord& team, const tvvt::TeamStatus* status, bool statusFailed,
                        std::vector<DataLine>& to) {
    Add(to, FormatWide(u"Name: %s", Text(team.name).c_str()));
    AddTypeLines(team, status, statusFailed, to);
    if (status == nullptr) return;
    if (statusFailed) {
        Add(to, u"Link Speed: Unknown");
        if (team.hasPreferredPrimary != 0) Add(to, u"Primary Adapter: Unknown");
        Add(to, u"MAC Address: Unknown");
        return;
    }
    // Whole division drops the fraction: 2,500,000,000 is shown as 2 Gbps and 999,999,999 as 999
    // Mbps.
    if (status->linkSpeed != kAll64) {
        // Bits per second.
        if (status->linkSpeed < 1000000000ull)
            Add(to, FormatWide(u"Link Speed: %llu Mbps", status->linkSpeed / 1000000ull));
        else
            Add(to, FormatWide(u"Link Speed: %llu Gbps", status->linkSpeed / 1000000000ull));
    }
    if (team.hasPreferredPrimary != 0)
        AddMemberByIndex(team, *status, status->primaryIndex, u"Primary Adapter: %s", to);
    Add(to, UpperMac(u"MAC Address: ", status->teamMac));
}

// The adapter list comes from the team record, so it is shown even when the driver's status
// failed; the driver's own figures then read "Unknown" and the aggregation groups are left out.
void AddTeamStatus(const tvvt::TeamRecord& team, const tvvt::TeamStatus& status, bool statusFailed,
                   std::vector<DataLine>& to) {
    if (statusFailed)
        Add(to, u"Virtual Adapter Count: Unknown");
    else
        Add(to, FormatWide(u"Virtual Adapter Count: %d", status.virtualCount));
    DataLine& adapters = Add(to, FormatWide(u"Number of Adapters: %d", tvvt::MemberCount(team)));
    for (std::uint32_t m = 0; m < tvvt::MemberCount(team); ++m) Add(adapters.children, Text(team.members[m].name));
    if (statusFailed) {
        Add(to, u"Link State: Unknown");
        return;
    }
    Add(to, FormatWide(u"Link State: %s", status.linkState != 0 ? u"Connected" : u"Disconnected"));
    if (status.groupCount == 0) return;
    // The counts are shown as the driver gives them; only the entries its records hold are read.
    Add(to, FormatWide(u"Link Aggregation Groups: %d", status.groupCount));
    for (std::uint32_t g = 0; g < Bounded(status.groupCount, tvvt::kMaxAggregationGroups); ++g) {
        const tvvt::AggregationGroup& group = status.groups[g];
        // Headings count from 1 while the array counts from 0; the group's own id follows in
        // hexadecimal.
        DataLine& heading = Add(to, FormatWide(u"Link Aggregation Group %d", g + 1));
        Add(heading.children, FormatWide(u"Link Aggregation Group ID : %x", group.groupId));
        Add(heading.children, FormatWide(u"Number of Ports : %d", group.portCount));
        // Added last, so nothing later in heading.children moves it while the ports are filled in.
        DataLine& ports = Add(heading.children, u"Ports list ");
        for (std::uint32_t p = 0; p < Bounded(group.portCount, tvvt::kMaxGroupPorts); ++p)
            Add(ports.children,
                FormatWide(u"Local Port # %02d, Remote Port # %02d", group.localPorts[p], group.remotePorts[p]));
    }
}

// Bit 0 goes with the first name and bit 7 with the last. For 0x3D, bits 0, 2, 3, 4 and 5 are set
// and the children are Lacp Activity, Aggregation, Sync, Collecting and Distributing; for 0 the
// heading stands alone.
void AddStateBits(DataLine& heading, std::uint8_t state) {
    static constexpr const char16_t* kBits[] = {u"Lacp Activity", u"Timeout",      u"Aggregation", u"Sync",
                                                u"Collecting",    u"Distributing", u"Default",     u"Expired"};
    for (unsigned bit = 0; bit < 8; ++bit)
        if (state & (1u << bit)) Add(heading.children, kBits[bit]);
}

// The actor's lines must be complete before the partner's heading is added to the same vector,
// since that can move the actor's line and leave `actor` dangling.
void AddLacpLines(const tvvt::LacpPortInfo& lacp, std::vector<DataLine>& to) {
    DataLine& actor = Add(to, u"LACP Actor Info ");
    Add(actor.children, FormatWide(u"Lacp enabled : %s", lacp.lacpEnabled != 0 ? u"Yes" : u"No"));
    Add(actor.children, FormatWide(u"Port Number : %d", lacp.actorPortNumber));
    Add(actor.children, FormatWide(u"Port Priority : %d", lacp.actorPortPriority));
    Add(actor.children, FormatWide(u"Admin key : %d", lacp.actorAdminKey));
    Add(actor.children, FormatWide(u"Operational Key : %d", lacp.actorOperKey));
    Add(actor.children, FormatWide(u"Aggregator Id : %d", lacp.aggregatorId));
    Add(actor.children, FormatWide(u"NTT : %d", lacp.ntt));
    Add(actor.children, FormatWide(u"ready_n : %d", lacp.readyN));
    Add(actor.children, FormatWide(u"selected : %d", lacp.selected));
    AddStateBits(Add(actor.children, u"Admin port state"), lacp.actorAdminState);
    AddStateBits(Add(actor.children, u"Operational port state"), lacp.actorOperState);

    DataLine& partner = Add(to, u"LACP Partner Info ");
    Add(partner.children, FormatWide(u"Port Number : %d", lacp.partnerPortNumber));
    Add(partner.children, FormatWide(u"Port Priority : %d", lacp.partnerPortPriority));
    Add(partner.children, FormatWide(u"Admin key : %d", lacp.partnerAdminKey));
    Add(partner.children, FormatWide(u"Operational Key : %d", lacp.partnerOperKey));
    AddStateBits(Add(partner.children, u"Admin port state"), lacp.partnerAdminState);
    AddStateBits(Add(partner.children, u"Operational port state"), lacp.partnerOperState);
    Add(partner.children, u"Partner's address: " + tvvt::MacText(lacp.partnerSystem, false, 0));
}

// Link status, speed and the byte counters; the duplex only for physical adapters.
void AddLinkLines(const tvvt::AdapterStatus& s, bool withDuplex, std::vector<DataLine>& to) {
    if (s.mediaState != kAll32)
        Add(to, FormatWide(u"Link Status: %s", s.mediaState == 0 ? u"Connected" : u"Disconnected"));
    // 100,000 units are 10,000,000 bits per second, shown as 10 Mbps; from 10,000,000 units on the
    // line reads Gbps. Fractions are dropped, so 25,000,000 reads 2 Gbps. The team's own speed is
    // in other units: do not share the divisors.
    if (s.linkSpeed != kAll64) {
        // Units of 100 bits per second.
        if (s.linkSpeed < 10000000ull)
            Add(to, FormatWide(u"Link Speed: %llu Mbps", s.linkSpeed / 10000ull));
        else
            Add(to, FormatWide(u"Link Speed: %llu Gbps", s.linkSpeed / 10000000ull));
    }
    if (withDuplex && s.duplex != kAll32) {
        switch (s.duplex) {
            case 0:
                Add(to, u"Link duplex : Half");
                break;
            case 1:
                Add(to, u"Link duplex : Full");
                break;
            default:
                Add(to, u"Link duplex : Unknown");
                break;
        }
    }
    if (s.bytesSent != kAll64) Add(to, FormatWide(u"Bytes Sent: %I64d", s.bytesSent));
    if (s.bytesReceived != kAll64) Add(to, FormatWide(u"Bytes Received: %I64d", s.bytesReceived));
}

// Without an adapter status the section ends after the name and team: the location and IP address
// are left out too, though they do not come from the status.
void AddAdapterInformation(const TeamDataInputs& in, std::vector<DataLine>& to) {
    const tvvt::AdapterRecord& adapter = *in.adapter;
    Add(to, Text(adapter.name));
    if (in.team != nullptr) Add(to, FormatWide(u"Team : %s", Text(in.team->name).c_str()));
    if (!in.adapterStatus) return;
    const tvvt::AdapterStatus& s = *in.adapterStatus;
    if (s.pciGeneration != kAll32)
        Add(to, FormatWide(u"PCI Gen %d (%.1f GT/s)", s.pciGeneration, s.pciGeneration * 2.5));
    if (s.pciLanes != kAll32) Add(to, FormatWide(u"PCI Lanes: %d ", s.pciLanes));
    // The address has no not-available mark: a failed query shows as zeros.
    Add(to, UpperMac(u"MAC Address: ", s.permanentAddress));
    if (!in.ipAddress.empty()) Add(to, FormatWide(u"IP Address: %s", in.ipAddress.c_str()));
    Add(to, FormatWide(u"Location : %s", Text(adapter.location).c_str()));
}

// Why the member carries no traffic, when it does not; nothing while the driver's answers are
// not to be trusted.
void AddWhyLine(const TeamDataInputs& in, std::vector<DataLine>& to) {
    // Needs in.team, in.adapter and in.teamStatus, which BuildAdapterData and AddAdapterStatus
    // have tested before this call. Bind information that is merely absent does not stop the
    // verdict; information marked failed does.
    if (in.teamStatusFailed || (in.bindInfo && in.bindInfoFailed)) return;
    const tvvt::TeamRecord& team = *in.team;
    for (std::uint32_t m = 0; m < tvvt::MemberCount(team); ++m) {
        // Matched by id, so in.adapter may be a copy rather than a pointer into the team's record.
        // The position m is what MemberFactsOf needs.
        if (team.members[m].id != in.adapter->id) continue;
        const tvvt::MemberBindInfo* bind = in.bindInfo && !in.bindInfoFailed ? &*in.bindInfo : nullptr;
        std::optional<std::uint32_t> media;
        if (in.adapterStatus) media = in.adapterStatus->mediaState;
        MemberVerdict verdict = JudgeMember(MemberFactsOf(team, m, *in.teamStatus, bind, media));
        if (!verdict.why.empty()) Add(to, FormatWide(u"Not carrying traffic: %s", verdict.why.c_str()));
        return;
    }
}

// Goes from the adapter outwards and stops at the first thing missing: no adapter status gives an
// empty section, no team just the link lines, no team status a single bind message after them.
void AddAdapterStatus(const TeamDataInputs& in, std::vector<DataLine>& to) {
    if (!in.adapterStatus) return;
    AddLinkLines(*in.adapterStatus, true, to);
    if (in.team == nullptr) return;
    if (!in.teamStatus) {
        Add(to, u"Bind Status: All teamed adapters failed to bound or all virtuals are disabled");
        return;
    }
    // Absent information adds no line; marked failed it reads "Unknown", as does a code past the
    // last text. Code 0 has a text as well and is shown like the others.
    if (in.bindInfo && in.bindInfoFailed) {
        Add(to, u"Bind Status: Unknown");
    } else if (in.bindInfo) {
        std::uint32_t e = in.bindInfo->bindErrorCode;
        if (e < kBindErrorTexts)
            Add(to, FormatWide(u"Bind Status: %s", tvvt::tvvt_get_result_text(tvvt::TVVT_BIND_STATE_BASE + e)));
        else
            Add(to, u"Bind Status: Unknown\n");
    }
    AddWhyLine(in, to);
    // The counters, addresses and LACP block below come from the team's status entry; an adapter
    // the driver does not list ends here.
    const tvvt::MemberBindInfo* member = FindStatusMember(*in.teamStatus, *in.adapter);
    if (member == nullptr) return;
    Add(to, FormatWide(u"Packets Sent = %llu", member->transmittedPackets));
    Add(to, FormatWide(u"Packets Received = %llu", member->receivedPackets));
    Add(to, UpperMac(u"Current address: ", member->currentAddress));
    Add(to, UpperMac(u"Permanent address: ", member->permanentAddress));
    // Both tests matter: the block is shown for a team that runs LACP and an entry the driver
    // marked valid.
    if (member->lacp.valid != 0 && in.team->type == tvvt::kTeam8023adDynamic) AddLacpLines(member->lacp, to);
}

}  // namespace

// The last return serves a value outside the enum; without a default in the switch, a compiler can
// warn about a new kind that has no case.
const char16_t* NodeDataCaption(NodeKind kind) {
    switch (kind) {
        case NodeKind::Team:
            return u"Team Data";
        case NodeKind::Adapter:
            return u"Adapter Data";
        case NodeKind::Virtual:
            return u"Virtual Data";
    }
    return u"";
}

// The status is passed on as a plain pointer that may be null, while AddTeamStatus takes a
// reference and so is called only when there is one.
TeamDataSections BuildTeamData(const TeamDataInputs& in) {
    TeamDataSections out;
    if (in.team == nullptr) return out;
    AddPropertyLines(in, true, out.properties);
    AddTeamInformation(*in.team, in.teamStatus.get(), in.teamStatusFailed, out.information);
    if (in.teamStatus) AddTeamStatus(*in.team, *in.teamStatus, in.teamStatusFailed, out.status);
    return out;
}

TeamDataSections BuildAdapterData(const TeamDataInputs& in) {
    TeamDataSections out;
    if (in.adapter == nullptr) return out;
    AddPropertyLines(in, false, out.properties);
    AddAdapterInformation(in, out.information);
    AddAdapterStatus(in, out.status);
    return out;
}

// A virtual adapter gets no property lines, and its link lines leave the duplex out. The tag
// counts as set when it is exactly 1.
TeamDataSections BuildVirtualData(const TeamDataInputs& in) {
    TeamDataSections out;
    if (in.virtualAdapter == nullptr) return out;
    const tvvt::VirtualRecord& v = *in.virtualAdapter;
    Add(out.information, Text(v.name));
    if (in.team != nullptr) Add(out.information, FormatWide(u"Team : %s", Text(in.team->name).c_str()));
    Add(out.information, FormatWide(u"Id: %d", v.vlanId));
    Add(out.information, FormatWide(u"Type: %s", v.tagged == 1 ? u"Tagged" : u"Untagged"));
    if (!in.ipAddress.empty()) Add(out.information, FormatWide(u"IP Address: %s", in.ipAddress.c_str()));
    if (in.adapterStatus) AddLinkLines(*in.adapterStatus, false, out.status);
    return out;
}

// A kind outside the enum gives empty sections, as does a null record for the kind asked.
TeamDataSections BuildNodeData(NodeKind kind, const TeamDataInputs& in) {
    switch (kind) {
        case NodeKind::Team:
            return BuildTeamData(in);
        case NodeKind::Adapter:
            return BuildAdapterData(in);
        case NodeKind::Virtual:
            return BuildVirtualData(in);
    }
    return {};
}

}  // namespace views
