// The teaming driver's view of a team: which members it bound, which carry traffic, the active
// and primary members, the team's address and speed, and for 802.3ad Dynamic teams the LACP state
// of every port and the aggregation groups.
#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "sim/driver.h"

namespace sim::driver {

namespace {

constexpr std::uint32_t kNdisBindingRunning = 1;
constexpr std::uint32_t kNdisStatusSuccess = 0;
constexpr std::uint32_t kNdisStatusMediaDisconnected = 0x4001000B;
constexpr std::uint16_t kActorPortPriority = 32768;
// LACPDUs arrive every 30 seconds at the slow periodic rate.
constexpr double kLacpPeriodSeconds = 30;
// The bind error of a member the driver never saw come up.
constexpr std::uint32_t kBindFailedToJoin = 1;
// The bind state of a bound member whose link is down: it stays bound but carries nothing.
constexpr std::uint32_t kBindFailedState = 14;
constexpr std::uint32_t kAverageFrameBytes = 1000;

// The result points into state.adapters. ViewTeam keeps such pointers in the view, so a view is
// good only while the adapters stay in place.
const AdapterProfile* FindAdapter(const Profile& state, const win::GUID& id) {
    for (auto& a : state.adapters)
        if (a.id == id) return &a;
    return nullptr;
}

std::uint64_t SpeedBps(const AdapterProfile& a) {
    // Widened before multiplying: 10000 Mbps gives 10000000000, which does not fit in 32 bits.
    return std::uint64_t{a.driver.linkSpeedMbps} * 1000000;
}

// Who is up for a LACP exchange with the switch port at the other end.
bool Partnered(const TeamProfile& team, const AdapterProfile& a) {
    // switchPort may be empty, so it is tested before its LACP mode is read. A true result also
    // tells callers that they may dereference it.
    if (!HasLink(a) || !a.switchPort || a.switchPort->lacp == SwitchLacp::Off) return false;
    // Two passive ends never start talking.
    return !(team.lacpMode == tvvt::kLacpPassive && a.switchPort->lacp == SwitchLacp::Passive);
}

// Needs the entries and the team's number in place, and `lacp` and `carrying` already sized to the
// entries. It fills both and appends the groups.
void ViewLacp(TeamView& view) {
    const TeamProfile& team = *view.team;
    const std::size_t n = view.entries.size();
    std::uint8_t adminState = tvvt::kLacpAggregation;
    if (team.lacpMode == tvvt::kLacpActive) adminState |= tvvt::kLacpActivity;

    // Ports facing the same partner system and key form one group, in order of first appearance.
    std::vector<int> groupOf(n, -1);
    // Holds entry indexes in rising order. The first index of a group stands for it: its switch
    // port is what later ports are compared with, and its port number becomes the group's id.
    std::vector<std::vector<std::uint32_t>> members;
    for (std::uint32_t i = 0; i < n; ++i) {
        const AdapterProfile& a = *view.entries[i];
        if (!Partnered(team, a)) continue;
        for (std::size_t g = 0; g < members.size(); ++g) {
            const auto& first = *view.entries[members[g][0]]->switchPort;
            // A full group is passed over, so a further port with the same partner system and key
            // goes to a later group or opens a new one.
            if (first.system == a.switchPort->system && first.key == a.switchPort->key &&
                members[g].size() < tvvt::kMaxGroupPorts) {
                groupOf[i] = static_cast<int>(g);
                break;
            }
        }
        // Once all groups are taken, a port that fits none keeps -1: it has a partner but is not
        // selected.
        if (groupOf[i] < 0 && members.size() < tvvt::kMaxAggregationGroups) {
            groupOf[i] = static_cast<int>(members.size());
            members.emplace_back();
        }
        if (groupOf[i] >= 0) members[static_cast<std::size_t>(groupOf[i])].push_back(i);
    }
    // The largest group carries the traffic; the first of equals wins.
    int activeGroup = -1;
    for (std::size_t g = 0; g < members.size(); ++g)
        if (activeGroup < 0 || members[g].size() > members[static_cast<std::size_t>(activeGroup)].size())
            activeGroup = static_cast<int>(g);

    for (std::uint32_t i = 0; i < n; ++i) {
        const AdapterProfile& a = *view.entries[i];
        tvvt::LacpPortInfo& p = view.lacp[i];
        const bool selected = groupOf[i] >= 0;
        const bool inActive = selected && groupOf[i] == activeGroup;
        const auto port = static_cast<std::uint16_t>(i + 1);
        p.valid = 1;
        p.lacpEnabled = 1;
        p.actorAdminState = adminState;
        p.actorOperState = adminState;
        // Only ports of the active group collect and distribute. Ports of the other groups are
        // still reported as selected but carry nothing.
        if (inActive) p.actorOperState |= tvvt::kLacpSynchronization | tvvt::kLacpCollecting | tvvt::kLacpDistributing;
        if (!Partnered(team, a)) p.actorOperState |= tvvt::kLacpDefaulted;
        p.actorPortNumber = port;
        p.actorPortPriority = kActorPortPriority;
        p.actorAdminKey = p.actorOperKey = static_cast<std::uint16_t>(view.number);
        // Ports are numbered from 1, so a group of entries 1 and 3 gets id 2, from its first port.
        // A port without a group uses its own number, which no group can have, as that port leads
        // none.
        p.aggregatorId = selected ? members[static_cast<std::size_t>(groupOf[i])][0] + 1u : port;
        // For a port without a partner the partner fields keep the zeros ViewTeam gave them.
        if (Partnered(team, a)) {
            const SwitchPortProfile& s = *a.switchPort;
            p.partnerOperState = tvvt::kLacpAggregation;
            if (s.lacp == SwitchLacp::Active) p.partnerOperState |= tvvt::kLacpActivity;
            if (inActive)
                p.partnerOperState |= tvvt::kLacpSynchronization | tvvt::kLacpCollecting | tvvt::kLacpDistributing;
            p.partnerPortNumber = s.port;
            p.partnerPortPriority = s.priority;
            p.partnerAdminKey = p.partnerOperKey = s.key;
            std::memcpy(p.partnerSystem, s.system.data(), 6);
        }
        p.readyN = selected ? 1 : 0;
        p.selected = selected ? 1 : 0;
        view.carrying[i] = inActive;
    }
    // Runs after the port loop because it copies the port numbers stored there. The id matches the
    // aggregatorId of the group's ports.
    for (std::size_t g = 0; g < members.size(); ++g) {
        tvvt::AggregationGroup group{};
        group.groupId = members[g][0] + 1u;
        group.portCount = static_cast<std::uint32_t>(members[g].size());
        for (std::size_t k = 0; k < members[g].size(); ++k) {
            group.localPorts[k] = view.lacp[members[g][k]].actorPortNumber;
            group.remotePorts[k] = view.lacp[members[g][k]].partnerPortNumber;
        }
        view.groups.push_back(group);
    }
}

void FillEntry(const TeamView& view, std::uint32_t i, LiveCounters& counters, tvvt::MemberBindInfo& m) {
    const AdapterProfile& a = *view.entries[i];
    const bool link = HasLink(a);
    auto bytes = counters.Read(a.id, {a.driver.bytesSent, a.driver.bytesReceived}, a.driver.trafficRate, link);
    m = {};
    m.bindingIndex = i;
    m.ndisState = kNdisBindingRunning;
    m.status = link ? kNdisStatusSuccess : kNdisStatusMediaDisconnected;
    // Follows the carrying flags, so ViewTeam must have settled those before an entry is filled.
    m.transmitOpen = view.carrying[i] ? 1 : 0;
    // Standby members of a Failsafe team still listen.
    m.receiveOpen = view.carrying[i] || (link && view.team->type != tvvt::kTeam8023adDynamic) ? 1 : 0;
    // The type is checked as well, since an adapter can face an LACP switch port while its team
    // does not use LACP.
    const bool partnered = view.team->type == tvvt::kTeam8023adDynamic && Partnered(*view.team, a);
    m.receivingLacpPdus = partnered ? 1 : 0;
    // One for the first exchange plus one per full period: after 95 seconds of uptime the count is
    // 1 + 3 = 4.
    m.receivedLacpPduCount = partnered ? 1 + static_cast<std::uint32_t>(counters.Uptime() / kLacpPeriodSeconds) : 0;
    m.linkState = link ? 1 : 0;
    m.linkSpeed = link ? SpeedBps(a) : 0;
    // Packets are estimated from the bytes, rounded down: 1500000 bytes count as 1500 packets.
    m.transmittedPackets = bytes.sent / kAverageFrameBytes;
    m.receivedPackets = bytes.received / kAverageFrameBytes;
    // Load balancing sends from every member's own address; the other types use the team's.
    bool own = view.team->type == tvvt::kTeamSwitchIndependent && i != view.active;
    // The active member of a load balancing team also shows the team's address; only the others
    // show their own.
    std::memcpy(m.currentAddress, own ? a.permanentMac : view.mac.data(), 6);
    std::memcpy(m.permanentAddress, a.permanentMac, 6);
    m.lacp = view.lacp[i];
    // Without link the bind state replaces whatever error the adapter has stored.
    m.bindErrorCode = link ? a.bindError : kBindFailedState;
    win::WideCopyToField(m.memberId, tvvt::kMemberIdUnits, win::GuidToString(a.id));
}

}  // namespace

// Binds the members, settles the address, picks who carries traffic for the team's type and then
// sums up link, speed and rate. The view points to `team` and to adapters in `state`, so both must
// outlive it unchanged.
TeamView ViewTeam(const Profile& state, const TeamProfile& team) {
    TeamView view;
    view.team = &team;
    // The number is the team's place in the state, from 1. It also serves ViewLacp as the actor
    // key.
    for (std::size_t t = 0; t < state.teams.size(); ++t)
        if (state.teams[t].id == team.id) view.number = static_cast<std::uint32_t>(t + 1);
    // Members that are not bound are skipped, so an index into the entries can differ from the
    // index in team.members.
    for (auto& id : team.members) {
        const AdapterProfile* a = FindAdapter(state, id);
        if (a && Bound(*a) && view.entries.size() < tvvt::kMaxStatusMembers) view.entries.push_back(a);
    }
    if (team.staticMac) {
        view.mac = *team.staticMac;
    } else if (!team.members.empty()) {
        // Takes the first member named, bound or not, so the address does not move when that
        // member loses its link.
        if (const AdapterProfile* first = FindAdapter(state, team.members[0]))
            std::memcpy(view.mac.data(), first->permanentMac, 6);
    }
    const std::size_t n = view.entries.size();
    // Sized before the switch, where the carrying flags and ViewLacp index by entry.
    view.carrying.assign(n, false);
    view.lacp.assign(n, tvvt::LacpPortInfo{});

    int preferred = -1, firstLinked = -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (team.preferredPrimary && view.entries[i]->id == *team.preferredPrimary) preferred = static_cast<int>(i);
        if (firstLinked < 0 && HasLink(*view.entries[i])) firstLinked = static_cast<int>(i);
    }
    int active = -1;
    switch (team.type) {
        case tvvt::kTeam8023adStatic:
        case tvvt::kTeamSwitchIndependent:
            for (std::size_t i = 0; i < n; ++i) view.carrying[i] = HasLink(*view.entries[i]);
            active = firstLinked;
            break;
        case tvvt::kTeam8023adDynamic:
            ViewLacp(view);
            // The lowest carrying entry is the active member; it belongs to the group ViewLacp
            // chose.
            for (std::size_t i = 0; i < n && active < 0; ++i)
                if (view.carrying[i]) active = static_cast<int>(i);
            // Without a partner the ports stay individual and the first one up carries alone.
            if (active < 0 && firstLinked >= 0) {
                active = firstLinked;
                view.carrying[static_cast<std::size_t>(active)] = true;
            }
            break;
        default:
            // Failsafe (and a Vlan team's one member): the preferred primary while it has link.
            active =
                preferred >= 0 && HasLink(*view.entries[static_cast<std::size_t>(preferred)]) ? preferred : firstLinked;
            if (active >= 0) view.carrying[static_cast<std::size_t>(active)] = true;
            break;
    }
    // With no member up, the indexes still name an entry the team has.
    view.active = static_cast<std::uint32_t>(active >= 0 ? active : std::max(preferred, 0));
    // The primary stays the preferred member even while another one is active: with entry 2
    // preferred but down and entry 0 up, active is 0 and primary is 2.
    view.primary = preferred >= 0 ? static_cast<std::uint32_t>(preferred) : view.active;
    std::uint64_t speed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Only carrying members count towards link, speed and rate, so a Failsafe standby adds
        // nothing. Two carrying members at 1000 Mbps give 2000000000.
        if (!view.carrying[i]) continue;
        view.link = true;
        speed += SpeedBps(*view.entries[i]);
        view.rate += view.entries[i]->driver.trafficRate;
    }
    if (view.link) view.speedBps = speed;
    return view;
}

// Overwrites the whole status. ViewTeam and ViewLacp have already limited the members and groups,
// so the loops use the view's sizes without cutting them.
void FillTeamStatus(const TeamView& view, LiveCounters& counters, tvvt::TeamStatus& status) {
    std::memset(&status, 0, sizeof status);
    status.virtualCount = static_cast<std::uint32_t>(view.team->virtuals.size());
    status.memberCount = static_cast<std::uint32_t>(view.entries.size());
    status.groupCount = static_cast<std::uint32_t>(view.groups.size());
    status.linkState = view.link ? 1 : 0;
    status.primaryIndex = view.primary;
    status.activeIndex = view.active;
    status.linkSpeed = view.speedBps;
    std::memcpy(status.teamMac, view.mac.data(), 6);
    for (std::uint32_t i = 0; i < status.memberCount; ++i) FillEntry(view, i, counters, status.members[i]);
    for (std::uint32_t g = 0; g < status.groupCount; ++g) status.groups[g] = view.groups[g];
}

bool FillBindInfo(const TeamView& view, const Profile& state, LiveCounters& counters, const win::GUID& member,
                  tvvt::MemberBindInfo& info) {
    // False means the adapter is not in the team at all, and `info` is left untouched. Members
    // that are not bound still get an answer below.
    if (std::find(view.team->members.begin(), view.team->members.end(), member) == view.team->members.end())
        return false;
    for (std::uint32_t i = 0; i < view.entries.size(); ++i) {
        if (view.entries[i]->id != member) continue;
        FillEntry(view, i, counters, info);
        return true;
    }
    // A member the driver could not bind: only why.
    info = {};
    if (const AdapterProfile* a = FindAdapter(state, member)) {
        // The adapter's own error is preferred; a stored 0 would read as no error, so it is
        // replaced.
        info.bindErrorCode = a->bindError != 0 ? a->bindError : kBindFailedToJoin;
        std::memcpy(info.permanentAddress, a->permanentMac, 6);
    } else {
        info.bindErrorCode = kBindFailedToJoin;
    }
    info.status = kNdisStatusMediaDisconnected;
    win::WideCopyToField(info.memberId, tvvt::kMemberIdUnits, win::GuidToString(member));
    return true;
}

}  // namespace sim::driver
