// The teaming driver's view of a team (which members it bound, which carry traffic, the active
// and primary members, the team's address and speed, the LACP state of every port of an 802.3ad
// Dynamic team and its aggregation groups), the devices a machine's state has, and the framing of
// the requests the library sends a driver: what every machine derives from its state.
#include "core/team_view.h"

#include <algorithm>
#include <cstring>

#include "platform/fileio.h"
#include "platform/text.h"

namespace core::driver {

namespace {

constexpr std::uint16_t kActorPortPriority = 32768;

void ViewLacp(TeamView& view) {
    const TeamProfile& team = *view.team;
    const std::size_t n = view.entries.size();
    std::uint8_t adminState = tvvt::kLacpAggregation;
    if (team.lacpMode == tvvt::kLacpActive) adminState |= tvvt::kLacpActivity;

    // Ports facing the same partner system and key form one group, in order of first appearance.
    std::vector<int> groupOf(n, -1);
    std::vector<std::vector<std::uint32_t>> members;
    for (std::uint32_t i = 0; i < n; ++i) {
        const AdapterProfile& a = *view.entries[i];
        if (!Partnered(team, a)) continue;
        for (std::size_t g = 0; g < members.size(); ++g) {
            const auto& first = *view.entries[members[g][0]]->switchPort;
            if (first.system == a.switchPort->system && first.key == a.switchPort->key &&
                members[g].size() < tvvt::kMaxGroupPorts) {
                groupOf[i] = static_cast<int>(g);
                break;
            }
        }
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
        if (inActive) p.actorOperState |= tvvt::kLacpSynchronization | tvvt::kLacpCollecting | tvvt::kLacpDistributing;
        if (!Partnered(team, a)) p.actorOperState |= tvvt::kLacpDefaulted;
        p.actorPortNumber = port;
        p.actorPortPriority = kActorPortPriority;
        p.actorAdminKey = p.actorOperKey = static_cast<std::uint16_t>(view.number);
        p.aggregatorId = selected ? members[static_cast<std::size_t>(groupOf[i])][0] + 1u : port;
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

}  // namespace

Device FindDevice(const Profile& state, const win::GUID& id) {
    for (auto& a : state.adapters)
        if (a.id == id) return {&a, nullptr, nullptr};
    for (auto& t : state.teams)
        for (auto& v : t.virtuals)
            if (v.id == id) return {nullptr, &t, &v};
    return {};
}

const AdapterProfile* FindAdapter(const Profile& state, const win::GUID& id) {
    for (auto& a : state.adapters)
        if (a.id == id) return &a;
    return nullptr;
}

const TeamProfile* TeamOf(const Profile& state, const win::GUID& adapter) {
    for (auto& t : state.teams)
        if (std::find(t.members.begin(), t.members.end(), adapter) != t.members.end()) return &t;
    return nullptr;
}

// A virtual miniport exists while it is enabled and its team has a bound member.
bool VirtualExists(const Profile& state, const TeamProfile& team, const VirtualProfile& v) {
    if (!v.enabled) return false;
    for (auto& id : team.members)
        for (auto& a : state.adapters)
            if (a.id == id && Bound(a)) return true;
    return false;
}

std::uint64_t SpeedBps(const AdapterProfile& a) {
    return std::uint64_t{a.driver.linkSpeedMbps} * 1000000;
}

// Who is up for a LACP exchange with the switch port at the other end.
bool Partnered(const TeamProfile& team, const AdapterProfile& a) {
    if (!HasLink(a) || !a.switchPort || a.switchPort->lacp == SwitchLacp::Off) return false;
    // Two passive ends never start talking.
    return !(team.lacpMode == tvvt::kLacpPassive && a.switchPort->lacp == SwitchLacp::Passive);
}

win::DWORD Answer(const void* value, win::DWORD size, void* out, win::DWORD outSize, win::DWORD* returned) {
    if (out == nullptr || outSize < size) return win::ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(out, value, size);
    *returned = size;
    return 0;
}

win::DWORD QueriedOid(win::DWORD controlCode, const void* in, win::DWORD inSize, std::uint32_t& oid) {
    if (controlCode != tvvt::IOCTL_NDIS_QUERY_GLOBAL_STATS) return win::ERROR_INVALID_FUNCTION;
    if (in == nullptr || inSize < sizeof(std::uint32_t)) return win::ERROR_INVALID_PARAMETER;
    std::memcpy(&oid, in, sizeof oid);
    return 0;
}

win::DWORD CheckVendorRequest(const void* out, win::DWORD outSize, tvvt::DriverRequestHeader& header) {
    if (out == nullptr || outSize < sizeof header) return win::ERROR_INVALID_PARAMETER;
    std::memcpy(&header, out, sizeof header);
    if (header.signature != tvvt::kDriverRequestSignature) return win::ERROR_INVALID_PARAMETER;
    if (header.payloadLength > outSize - sizeof header || header.totalLength != sizeof header + header.payloadLength)
        return win::ERROR_INVALID_PARAMETER;
    win::DWORD expected = 0;
    switch (header.command) {
        case tvvt::kCommandAdapterCapabilities:
            expected = sizeof(tvvt::CapabilityPayload);
            break;
        case tvvt::kCommandTeamStatus:
            expected = sizeof(tvvt::TeamStatus);
            break;
        case tvvt::kCommandMemberBindInfo:
            expected = sizeof(tvvt::MemberBindInfo);
            break;
        default:
            return win::ERROR_NOT_SUPPORTED;
    }
    return header.payloadLength == expected ? 0 : win::ERROR_INVALID_PARAMETER;
}

win::DWORD RequestedMember(const void* payload, win::GUID& member) {
    char16_t idText[tvvt::kMemberIdUnits];
    std::memcpy(idText, static_cast<const std::uint8_t*>(payload) + offsetof(tvvt::MemberBindInfo, memberId),
                sizeof idText);
    std::size_t length = win::WideLengthBounded(idText, tvvt::kMemberIdUnits);
    if (length == tvvt::kMemberIdUnits) return win::ERROR_INVALID_PARAMETER;
    auto id = win::GuidFromString(std::u16string_view(idText, length));
    if (!id) return win::ERROR_INVALID_PARAMETER;
    member = *id;
    return 0;
}

bool HasLink(const AdapterProfile& a) {
    return a.present && a.enabled && a.cable == Cable::Connected;
}

bool Bound(const AdapterProfile& a) {
    return a.present && a.enabled && a.bindError == 0;
}

win::DWORD OpenError(const Profile& state, const win::GUID& id) {
    Device device = FindDevice(state, id);
    if (const AdapterProfile* a = device.adapter) {
        if (!a->present) return win::ERROR_FILE_NOT_FOUND;
        if (a->deviceOpenError) return a->deviceOpenError;
        // A disabled adapter's driver is not loaded: no device object.
        if (!a->enabled) return win::ERROR_FILE_NOT_FOUND;
        return 0;
    }
    if (device.virtualAdapter && VirtualExists(state, *device.team, *device.virtualAdapter)) return 0;
    return win::ERROR_FILE_NOT_FOUND;
}

TeamView ViewTeam(const Profile& state, const TeamProfile& team) {
    TeamView view;
    view.team = &team;
    for (std::size_t t = 0; t < state.teams.size(); ++t)
        if (state.teams[t].id == team.id) view.number = static_cast<std::uint32_t>(t + 1);
    for (auto& id : team.members) {
        const AdapterProfile* a = FindAdapter(state, id);
        if (a && Bound(*a) && view.entries.size() < tvvt::kMaxStatusMembers) view.entries.push_back(a);
    }
    if (team.staticMac) {
        view.mac = *team.staticMac;
    } else if (!team.members.empty()) {
        if (const AdapterProfile* first = FindAdapter(state, team.members[0]))
            std::memcpy(view.mac.data(), first->permanentMac, 6);
    }
    const std::size_t n = view.entries.size();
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
    view.primary = preferred >= 0 ? static_cast<std::uint32_t>(preferred) : view.active;
    std::uint64_t speed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!view.carrying[i]) continue;
        view.link = true;
        speed += SpeedBps(*view.entries[i]);
        view.rate += view.entries[i]->driver.trafficRate;
    }
    if (view.link) view.speedBps = speed;
    return view;
}

}  // namespace core::driver
