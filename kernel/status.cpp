/*
 * Answers Windows-style driver queries about adapters and teams from the state of the Linux links.
 * Control checks a request, finds the device behind its GUID and passes it to AdapterOid, LinkOid
 * or VendorRequest. Team requests go through ViewTeam, which selects the members really enslaved
 * to the bond, and then to FillTeamStatus or BindInfo, which share FillEntry. What the links lack
 * comes from link settings, sysfs and the bonding driver's proc text. Device and TeamKernel hold
 * pointers into the StatusContext and the profile, so these must stay unchanged while a query
 * runs.
 */
#include "kernel/status.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "core/team_view.h"
#include "kernel/ethtool.h"
#include "kernel/files.h"
#include "kernel/plan.h"
#include "platform/fileio.h"
#include "platform/text.h"
#include "tvvtapi/driver_records.h"
#include "tvvtapi/records.h"

namespace kernel {

namespace {

constexpr win::DWORD kErrorNotFound = 1168;
constexpr std::uint32_t kMediaConnected = 0;
constexpr std::uint32_t kMediaDisconnected = 1;
constexpr std::uint32_t kNdisBindingRunning = 1;
constexpr std::uint32_t kNdisStatusMediaDisconnected = 0x4001000B;
constexpr std::uint32_t kBindFailedToJoin = 1;
constexpr std::size_t kMaxProcBytes = 1024 * 1024;

const Link* FindLink(const StatusContext& c, const std::string& name) {
    for (auto& l : *c.links)
        if (l.name == name) return &l;
    return nullptr;
}

// Null for a GUID without an interface. A name found here may still have no link in the kernel, so
// callers test FindLink's result too.
const std::string* InterfaceOf(const StatusContext& c, const win::GUID& id) {
    auto it = c.interfaces.find(id);
    return it == c.interfaces.end() ? nullptr : &it->second;
}

// Null fields mean not found. `team` is set together with `virtualAdapter`, so a physical adapter
// has no team here even when it is a member of one.
struct Device {
    const core::AdapterProfile* adapter = nullptr;
    const core::TeamProfile* team = nullptr;
    const core::VirtualProfile* virtualAdapter = nullptr;
    const Link* link = nullptr;
};

Device FindDevice(const StatusContext& c, const win::GUID& id) {
    Device d;
    for (auto& a : c.state->adapters)
        if (a.id == id) d.adapter = &a;
    for (auto& t : c.state->teams)
        for (auto& v : t.virtuals)
            if (v.id == id) {
                d.team = &t;
                d.virtualAdapter = &v;
            }
    if (const std::string* name = InterfaceOf(c, id)) d.link = FindLink(c, *name);
    return d;
}

using core::driver::Answer;
using core::driver::AnswerValue;

// The answers both an adapter and a virtual adapter give from their link.
win::DWORD LinkOid(const Link& link, const Mac& permanent, std::uint32_t oid, void* out, win::DWORD outSize,
                   win::DWORD* returned) {
    // `permanent` is the caller's choice: an adapter passes the address from its profile, a
    // virtual adapter its link's current one.
    switch (oid) {
        case tvvt::OID_GEN_LINK_SPEED: {
            if (!link.carrier) return AnswerValue<std::uint64_t>(0, out, outSize, returned);
            auto settings = ReadLinkSettings(link.name);
            if (!settings || !settings->speedMbps) return win::ERROR_NOT_SUPPORTED;
            // The answer counts in units of 100 bit/s: 1000 Mbit/s gives 1000 * 10000 =
            // 10,000,000. The speed is widened to 64 bits before the multiplication.
            return AnswerValue<std::uint64_t>(std::uint64_t{*settings->speedMbps} * 10000, out, outSize, returned);
        }
        case tvvt::OID_GEN_MEDIA_CONNECT_STATUS:
            return AnswerValue<std::uint32_t>(link.carrier ? kMediaConnected : kMediaDisconnected, out, outSize,
                                              returned);
        case tvvt::OID_802_3_PERMANENT_ADDRESS:
            return Answer(permanent.data(), 6, out, outSize, returned);
        case tvvt::OID_802_3_CURRENT_ADDRESS:
            return Answer(link.address.data(), 6, out, outSize, returned);
        case tvvt::OID_GEN_BYTES_XMIT:
            return AnswerValue<std::uint64_t>(link.txBytes, out, outSize, returned);
        case tvvt::OID_GEN_BYTES_RCV:
            return AnswerValue<std::uint64_t>(link.rxBytes, out, outSize, returned);
        default:
            return win::ERROR_NOT_SUPPORTED;
    }
}

// Handles the requests that make sense for hardware alone and leaves the rest to LinkOid.
win::DWORD AdapterOid(const StatusContext& c, const core::AdapterProfile& a, const Link& link, std::uint32_t oid,
                      void* out, win::DWORD outSize, win::DWORD* returned) {
    Mac permanent;
    std::memcpy(permanent.data(), a.permanentMac, 6);
    switch (oid) {
        case tvvt::OID_VENDOR_DUPLEX: {
            auto settings = ReadLinkSettings(link.name);
            // Unknown duplex is refused as not supported, which keeps it apart from half duplex,
            // answered as 0.
            if (!settings || !settings->fullDuplex) return win::ERROR_NOT_SUPPORTED;
            return AnswerValue<std::uint32_t>(*settings->fullDuplex ? 1 : 0, out, outSize, returned);
        }
        case tvvt::OID_VENDOR_PCI_GENERATION:
        case tvvt::OID_VENDOR_PCI_LANES: {
            SysfsFacts facts = ReadSysfs(c.sysRoot, link.name);
            auto value = oid == tvvt::OID_VENDOR_PCI_GENERATION ? facts.pciGeneration : facts.pciLanes;
            if (!value) return win::ERROR_NOT_SUPPORTED;
            return AnswerValue<std::uint32_t>(*value, out, outSize, returned);
        }
        default:
            return LinkOid(link, permanent, oid, out, outSize, returned);
    }
}

// A team's bond and its members as the kernel has them.
struct TeamKernel {
    const core::TeamProfile* team = nullptr;
    const Link* bond = nullptr;
    std::vector<const core::AdapterProfile*> entries;  // the members enslaved to the bond, in team order
    // links[i] belongs to entries[i], and ViewTeam appends to both together. Indexes count these
    // lists, not team->members: if the second of three members is missing from the bond, the third
    // has index 1.
    std::vector<const Link*> links;
    std::map<std::string, LacpDetails> lacp;
    std::uint32_t active = 0, primary = 0;
    // False when `active` is merely a fallback and no member carries traffic.
    bool anyActive = false;
};

// Whether member `i` transmits for the bond. Being up is enough in most modes; active-backup also
// asks that it is the active slave, and 802.3ad that it sits in the bond's chosen aggregator and
// is distributing.
bool Carrying(const TeamKernel& t, std::size_t i) {
    const Link& l = *t.links[i];
    const bool up = l.slave.miiStatus == BOND_LINK_UP && l.carrier;
    // A bond whose options were not read is treated as round-robin, where being up suffices.
    const std::uint8_t mode = t.bond->bond ? t.bond->bond->mode : BOND_MODE_ROUNDROBIN;
    if (mode == BOND_MODE_ACTIVEBACKUP) return up && l.index == t.bond->activeSlave;
    if (mode == BOND_MODE_8023AD)
        return up && t.bond->ad.valid && l.slave.aggregatorId == t.bond->ad.aggregatorId &&
               (l.slave.actorOperPortState & LACP_STATE_DISTRIBUTING);
    return up;
}

TeamKernel ViewTeam(const StatusContext& c, const core::TeamProfile& team, const Link& bond) {
    TeamKernel t;
    t.team = &team;
    t.bond = &bond;
    for (auto& id : team.members) {
        const std::string* name = InterfaceOf(c, id);
        const Link* l = name ? FindLink(c, *name) : nullptr;
        // Members that are gone or have another master are passed over, and those after them move
        // up. The limit keeps the number of entries within what a team status reports.
        if (l == nullptr || l->master != bond.index || t.entries.size() >= tvvt::kMaxStatusMembers) continue;
        for (auto& a : c.state->adapters)
            if (a.id == id) {
                t.entries.push_back(&a);
                t.links.push_back(l);
            }
    }
    // Port numbers, keys and each member's partner system are taken from the proc text, as the
    // parsed links do not hold them. Other modes leave the map empty.
    if (bond.bond && bond.bond->mode == BOND_MODE_8023AD)
        t.lacp = ParseBondingProc(ReadBoundedFile(c.procRoot + "/net/bonding/" + bond.name, kMaxProcBytes).text);
    // -1 stands for none found. The first carrying member in team order becomes the active one,
    // which matters in modes where several carry.
    int active = -1, primary = -1, firstUp = -1;
    for (std::size_t i = 0; i < t.links.size(); ++i) {
        if (active < 0 && Carrying(t, i)) active = static_cast<int>(i);
        if (firstUp < 0 && t.links[i]->carrier) firstUp = static_cast<int>(i);
        if (bond.bond && t.links[i]->name == bond.bond->primary) primary = static_cast<int>(i);
    }
    t.anyActive = active >= 0;
    // With no carrying member the first one with carrier is named, else index 0. If only the
    // second of three has carrier but is not carrying, active is 1 and anyActive false. Index 0
    // also results for a bond without members, so check `entries` before using it.
    if (active < 0) active = firstUp >= 0 ? firstUp : 0;
    t.active = static_cast<std::uint32_t>(active);
    // A primary that is unset or not among the members falls back to the active index.
    t.primary = static_cast<std::uint32_t>(primary >= 0 ? primary : active);
    return t;
}

// Plain bits per second, unlike LinkOid's units: 1000 Mbit/s gives 1,000,000,000. 0 means unknown.
std::uint64_t SpeedBps(const std::string& name) {
    auto settings = ReadLinkSettings(name);
    return settings && settings->speedMbps ? std::uint64_t{*settings->speedMbps} * 1000000 : 0;
}

void FillEntry(const TeamKernel& t, std::uint32_t i, tvvt::MemberBindInfo& m) {
    const core::AdapterProfile& a = *t.entries[i];
    const Link& l = *t.links[i];
    const bool dynamic = t.bond->bond && t.bond->bond->mode == BOND_MODE_8023AD;
    const bool carrying = Carrying(t, i);
    m = {};
    m.bindingIndex = i;
    m.ndisState = kNdisBindingRunning;
    m.status = l.carrier ? 0 : kNdisStatusMediaDisconnected;
    m.transmitOpen = carrying ? 1 : 0;
    // A standby member of an active-backup bond is up but not carrying, so it receives without
    // transmitting: transmitOpen 0, receiveOpen 1. In 802.3ad mode a member that is not carrying
    // is closed both ways.
    m.receiveOpen = carrying || (l.carrier && l.slave.miiStatus == BOND_LINK_UP && !dynamic) ? 1 : 0;
    m.linkState = l.carrier ? 1 : 0;
    m.linkSpeed = l.carrier ? SpeedBps(l.name) : 0;
    m.transmittedPackets = l.txPackets;
    m.receivedPackets = l.rxPackets;
    std::memcpy(m.currentAddress, l.address.data(), 6);
    std::memcpy(m.permanentAddress, a.permanentMac, 6);
    if (dynamic) {
        tvvt::LacpPortInfo& p = m.lacp;
        const BondOptions& o = *t.bond->bond;
        auto details = t.lacp.find(l.name);
        // A member missing from the proc text gets default details, and its zero partner system
        // then reads as not partnered.
        LacpDetails d = details != t.lacp.end() ? details->second : LacpDetails{};
        const bool partnered = d.partnerSystem != Mac{};
        p.valid = 1;
        p.lacpEnabled = 1;
        // Derived from the bond's options, not from the port: LACP active with the fast rate sets
        // aggregation, activity and timeout, while passive with the slow rate leaves aggregation
        // alone. The operational state below is what the kernel reports.
        p.actorAdminState = static_cast<std::uint8_t>(tvvt::kLacpAggregation |
                                                      (o.lacpActive == kLacpActiveOn ? tvvt::kLacpActivity : 0) |
                                                      (o.lacpRate == kLacpFast ? tvvt::kLacpTimeout : 0));
        p.actorOperState = l.slave.actorOperPortState;
        p.actorPortNumber = d.actorPort;
        p.actorPortPriority = d.actorPriority;
        // The proc text yields one key for each side, which fills both the administrative and the
        // operational field.
        p.actorAdminKey = p.actorOperKey = d.actorKey;
        p.aggregatorId = l.slave.aggregatorId;
        // The attribute is read as 16 bits, but an LACP port state is a single octet, so the low
        // byte is kept.
        p.partnerOperState = static_cast<std::uint8_t>(l.slave.partnerOperPortState);
        p.partnerPortNumber = d.partnerPort;
        p.partnerPortPriority = d.partnerPriority;
        p.partnerAdminKey = p.partnerOperKey = d.partnerKey;
        std::memcpy(p.partnerSystem, d.partnerSystem.data(), 6);
        // A port counts as selected when it has a partner and shares the aggregator the bond uses;
        // a partnered port in another aggregator still receives LACP PDUs but is not selected.
        const bool selected = partnered && t.bond->ad.valid && l.slave.aggregatorId == t.bond->ad.aggregatorId;
        p.selected = p.readyN = selected ? 1 : 0;
        m.receivingLacpPdus = partnered ? 1 : 0;
    }
    win::WideCopyToField(m.memberId, tvvt::kMemberIdUnits, win::GuidToString(a.id));
}

void FillTeamStatus(const TeamKernel& t, tvvt::TeamStatus& status) {
    std::memset(&status, 0, sizeof status);
    // Virtual adapters are counted from the profile, members from the bond, so memberCount can be
    // lower than the team's own member list.
    status.virtualCount = static_cast<std::uint32_t>(t.team->virtuals.size());
    status.memberCount = static_cast<std::uint32_t>(t.entries.size());
    status.linkState = t.bond->carrier ? 1 : 0;
    status.primaryIndex = t.primary;
    status.activeIndex = t.active;
    std::uint64_t speed = t.bond->carrier ? SpeedBps(t.bond->name) : 0;
    // An unknown speed and a bond without carrier are both reported as all ones, not as 0.
    status.linkSpeed = speed ? speed : ~std::uint64_t{0};
    std::memcpy(status.teamMac, t.bond->address.data(), 6);
    for (std::uint32_t i = 0; i < status.memberCount; ++i) FillEntry(t, i, status.members[i]);
    // Aggregation groups: the ports that found a partner, by aggregator.
    if (t.bond->bond && t.bond->bond->mode == BOND_MODE_8023AD) {
        for (std::uint32_t i = 0; i < status.memberCount; ++i) {
            const tvvt::LacpPortInfo& p = status.members[i].lacp;
            bool partnered = !std::all_of(std::begin(p.partnerSystem), std::end(p.partnerSystem),
                                          [](std::uint8_t b) { return b == 0; });
            // Ports without a partner or an aggregator belong to no group. Members with
            // aggregators 1, 2 and 1 make two groups, the first with two ports.
            if (!partnered || p.aggregatorId == 0) continue;
            tvvt::AggregationGroup* group = nullptr;
            for (std::uint32_t g = 0; g < status.groupCount; ++g)
                if (status.groups[g].groupId == p.aggregatorId) group = &status.groups[g];
            if (group == nullptr) {
                // When the groups are used up, a further aggregator is left out, but later ports
                // of a group already listed are still added.
                if (status.groupCount >= tvvt::kMaxAggregationGroups) continue;
                group = &status.groups[status.groupCount++];
                group->groupId = p.aggregatorId;
            }
            if (group->portCount >= tvvt::kMaxGroupPorts) continue;
            group->localPorts[group->portCount] = p.actorPortNumber;
            group->remotePorts[group->portCount] = p.partnerPortNumber;
            ++group->portCount;
        }
    }
}

win::DWORD BindInfo(const StatusContext& c, const TeamKernel& t, void* payload) {
    win::GUID member;
    // The payload serves as input and output: the member asked for must be read before the answer
    // is copied over it.
    if (win::DWORD error = core::driver::RequestedMember(payload, member)) return error;
    const auto& members = t.team->members;
    // An adapter outside the team is an error; a team member that is not in the bond is answered
    // successfully, with a bind error inside the answer.
    if (std::find(members.begin(), members.end(), member) == members.end()) return kErrorNotFound;
    // Starts zeroed, so the case of a member not in the bond has to fill in just the fields that
    // differ from zero.
    auto info = std::make_unique<tvvt::MemberBindInfo>();
    bool found = false;
    for (std::uint32_t i = 0; i < t.entries.size(); ++i) {
        if (t.entries[i]->id != member) continue;
        FillEntry(t, i, *info);
        found = true;
    }
    if (!found) {
        // Not in the bond (gone, or refused by the kernel): only why.
        info->bindErrorCode = kBindFailedToJoin;
        info->status = kNdisStatusMediaDisconnected;
        for (auto& a : c.state->adapters)
            if (a.id == member) std::memcpy(info->permanentAddress, a.permanentMac, 6);
        win::WideCopyToField(info->memberId, tvvt::kMemberIdUnits, win::GuidToString(member));
    }
    std::memcpy(payload, info.get(), sizeof *info);
    return 0;
}

win::DWORD VendorRequest(const StatusContext& c, const Device& device, void* out, win::DWORD outSize,
                         win::DWORD* returned) {
    tvvt::DriverRequestHeader header;
    // The request's header stands in the output buffer, and the answer's payload goes right behind
    // it.
    if (win::DWORD error = core::driver::CheckVendorRequest(out, outSize, header)) return error;
    // The kernel knows of no converged or partitioned functions.
    if (header.command == tvvt::kCommandAdapterCapabilities || device.team == nullptr) return win::ERROR_NOT_SUPPORTED;
    // The team's bond: its untagged virtual adapter's interface.
    const Link* bond = nullptr;
    // The same rule as in AddVirtualInterfaces, where an untagged virtual adapter gets the bond's
    // name.
    for (auto& v : device.team->virtuals)
        if (v.tagged != 1)
            if (const std::string* name = InterfaceOf(c, v.id)) bond = FindLink(c, *name);
    // This also turns away a Vlan team, whose untagged virtual adapter maps to its first member's
    // interface rather than to a bond.
    if (bond == nullptr || bond->kind != "bond") return win::ERROR_NOT_SUPPORTED;
    TeamKernel t = ViewTeam(c, *device.team, *bond);
    void* payload = static_cast<std::uint8_t*>(out) + sizeof header;
    win::DWORD error = 0;
    if (header.command == tvvt::kCommandTeamStatus) {
        // Filled apart and then copied, because the place behind the header in the caller's buffer
        // need not be aligned for the structure.
        auto status = std::make_unique<tvvt::TeamStatus>();
        FillTeamStatus(t, *status);
        std::memcpy(payload, status.get(), sizeof *status);
    } else {
        error = BindInfo(c, t, payload);
    }
    // On an error the count stays at the 0 Control set.
    if (error == 0) *returned = header.totalLength;
    return error;
}

}  // namespace

// Reads line by line, remembering the slave and the side its LACP details belong to. After "Slave
// Interface: eth0" and "details partner lacp pdu:", the line "port number: 5" sets partnerPort of
// eth0 to 5.
std::map<std::string, LacpDetails> ParseBondingProc(const std::string& text) {
    std::map<std::string, LacpDetails> ports;
    std::istringstream in(text);
    std::string line, current;
    int side = 0;  // 1 actor, 2 partner
    while (std::getline(in, line)) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        std::string trimmed = line.substr(start);
        // Split at the first colon, since a MAC address in the value has colons of its own.
        std::size_t colon = trimmed.find(':');
        std::string key = colon == std::string::npos ? trimmed : trimmed.substr(0, colon);
        std::string value = colon == std::string::npos ? "" : trimmed.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (key == "Slave Interface") {
            current = value;
            side = 0;
            // Creates the entry, so a slave without LACP details is still listed, with default
            // values.
            ports[current];
            continue;
        }
        // Lines before the first slave describe the bond as a whole and must not end up in a port.
        if (current.empty()) continue;
        if (key == "details actor lacp pdu")
            side = 1;
        else if (key == "details partner lacp pdu")
            side = 2;
        if (side == 0) continue;
        LacpDetails& d = ports[current];
        auto number = [&] { return static_cast<std::uint16_t>(std::strtoul(value.c_str(), nullptr, 10)); };
        // The bonding driver writes "port key" for the actor and "oper key" for the partner; the
        // side decides which field is set.
        if (key == "port key" || key == "oper key")
            (side == 1 ? d.actorKey : d.partnerKey) = number();
        else if (key == "port priority")
            (side == 1 ? d.actorPriority : d.partnerPriority) = number();
        else if (key == "port number")
            (side == 1 ? d.actorPort : d.partnerPort) = number();
        else if (key == "system mac address" && side == 2)
            d.partnerSystem = ParseMac(value).value_or(Mac{});
    }
    return ports;
}

void AddVirtualInterfaces(const core::Profile& state, std::map<win::GUID, std::string>& interfaces) {
    // Asked for all teams at once, because names that clash are told apart by the teams before
    // them; names[t] belongs to teams[t].
    std::vector<std::string> names = BondNames(state.teams);
    for (std::size_t t = 0; t < state.teams.size(); ++t) {
        const auto& team = state.teams[t];
        for (auto& v : team.virtuals) {
            if (v.tagged == 1) {
                interfaces[v.id] = VlanName(names[t], static_cast<std::uint16_t>(v.vlanId));
            } else if (team.type != tvvt::kTeamVlan) {
                interfaces[v.id] = names[t];
            } else if (!team.members.empty()) {
                // A Vlan team has no bond, so its untagged virtual adapter is the first member
                // itself. The physical adapters must already be in `interfaces` when this is
                // called, or the virtual adapter gets no entry.
                auto it = interfaces.find(team.members.front());
                if (it != interfaces.end()) interfaces[v.id] = it->second;
            }
        }
    }
}

// True for queries whose answers can change without a link notification: byte counters, and the
// team answers, which include packet counts and LACP details. A request that does not parse gives
// false.
bool MovesWithoutNotice(win::DWORD controlCode, const void* in, win::DWORD inSize, const void* out,
                        win::DWORD outSize) {
    std::uint32_t oid = 0;
    if (core::driver::QueriedOid(controlCode, in, inSize, oid) != 0) return false;
    if (oid == tvvt::OID_GEN_BYTES_XMIT || oid == tvvt::OID_GEN_BYTES_RCV) return true;
    tvvt::DriverRequestHeader header;
    if (oid != tvvt::OID_VENDOR_REQUEST || core::driver::CheckVendorRequest(out, outSize, header) != 0) return false;
    return header.command == tvvt::kCommandTeamStatus || header.command == tvvt::kCommandMemberBindInfo;
}

win::DWORD OpenError(const StatusContext& c, const win::GUID& id) {
    Device d = FindDevice(c, id);
    if (d.adapter) {
        // An adapter has to be present, enabled and known to the kernel; whichever is lacking, the
        // answer is the same.
        if (!d.adapter->present || d.link == nullptr || !d.adapter->enabled) return win::ERROR_FILE_NOT_FOUND;
        return 0;
    }
    if (d.virtualAdapter && d.virtualAdapter->enabled && d.link) return 0;
    return win::ERROR_FILE_NOT_FOUND;
}

win::DWORD Control(const StatusContext& c, const win::GUID& id, win::DWORD controlCode, const void* in,
                   win::DWORD inSize, void* out, win::DWORD outSize, win::DWORD* returned) {
    *returned = 0;
    std::uint32_t oid = 0;
    if (win::DWORD error = core::driver::QueriedOid(controlCode, in, inSize, oid)) return error;
    // A malformed request is reported before the device's state. A device that cannot be opened
    // now gives a general failure here, not the file-not-found of OpenError.
    if (OpenError(c, id) != 0) return win::ERROR_GEN_FAILURE;
    // OpenError succeeded, so d.link is not null, and without an adapter d.virtualAdapter is set;
    // the dereferences below rely on that.
    Device d = FindDevice(c, id);
    const bool vendor = core::driver::IsVendorOid(oid);
    if (d.adapter) {
        // Only the maker's drivers answer the maker's requests.
        if (vendor && !d.adapter->maker) return win::ERROR_NOT_SUPPORTED;
        // A physical adapter carries no team in its Device, so VendorRequest ends in an error for
        // it; team answers come through the virtual adapters.
        if (oid == tvvt::OID_VENDOR_REQUEST) return VendorRequest(c, d, out, outSize, returned);
        return AdapterOid(c, *d.adapter, *d.link, oid, out, outSize, returned);
    }
    if (oid == tvvt::OID_VENDOR_REQUEST) return VendorRequest(c, d, out, outSize, returned);
    if (vendor) return win::ERROR_NOT_SUPPORTED;
    return LinkOid(*d.link, d.link->address, oid, out, outSize, returned);
}

}  // namespace kernel
