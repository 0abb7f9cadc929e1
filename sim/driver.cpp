/*
 * Answers device opens, NDIS queries and IP interface listings from a Profile passed in with the
 * call. Control is the main path: it decodes the OID, checks that the device still opens, then
 * hands over to the vendor request, adapter or virtual adapter branch. LiveCounters is the state
 * that lasts between calls; the rest is worked out afresh. Device lookups return pointers into the
 * Profile, so the caller must keep it unchanged until the call returns. Vendor requests are
 * checked in full before a handler touches the payload.
 */
#include "sim/driver.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/fileio.h"
#include "platform/text.h"

namespace sim::driver {

namespace {

// BindInfo gives this for a well-formed id that is not a member of the team; an id that cannot be
// parsed gives ERROR_INVALID_PARAMETER instead.
constexpr win::DWORD kErrorNotFound = 1168;
// The maker's vendor id: only its drivers answer the vendor OIDs.
constexpr std::u16string_view kMakerVendor = u"PCI\\VEN_F00D";
// NDIS counts connected as 0, so a zeroed answer would read as link up.
constexpr std::uint32_t kMediaConnected = 0;
constexpr std::uint32_t kMediaDisconnected = 1;

// The length test must come first: it keeps the comparison from reading past the end of a shorter
// text.
bool BeginsNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && win::WideCompareNoCase(text.data(), prefix.data(), prefix.size()) == 0;
}

// What a device id names.
struct Device {
    // Either adapter is set alone, or team and virtualAdapter are set together, or all three are
    // null for an unknown id. Code that finds team set may therefore use virtualAdapter as well.
    const AdapterProfile* adapter = nullptr;
    const TeamProfile* team = nullptr;
    const VirtualProfile* virtualAdapter = nullptr;
};

// Looks through the physical adapters first, then the virtual adapters of the teams. A team's own
// id is not matched, since a team is reached through its virtual adapters.
Device FindDevice(const Profile& state, const win::GUID& id) {
    for (auto& a : state.adapters)
        if (a.id == id) return {&a, nullptr, nullptr};
    for (auto& t : state.teams)
        for (auto& v : t.virtuals)
            if (v.id == id) return {nullptr, &t, &v};
    return {};
}

// Gives the first team that lists the adapter, or null for a free one. Membership alone counts
// here, whether or not the adapter is bound.
const TeamProfile* TeamOf(const Profile& state, const win::GUID& adapter) {
    for (auto& t : state.teams)
        if (std::find(t.members.begin(), t.members.end(), adapter) != t.members.end()) return &t;
    return nullptr;
}

// A virtual miniport exists while it is enabled and its team has a bound member.
bool VirtualExists(const Profile& state, const TeamProfile& team, const VirtualProfile& v) {
    if (!v.enabled) return false;
    // Member ids that match no adapter are passed over. The cable plays no part: a team whose
    // members are all unplugged keeps its virtual miniports, without link.
    for (auto& id : team.members)
        for (auto& a : state.adapters)
            if (a.id == id && Bound(a)) return true;
    return false;
}

win::DWORD AdapterOid(const Profile& state, LiveCounters& counters, const AdapterProfile& a, std::uint32_t oid,
                      void* out, win::DWORD outSize, win::DWORD* returned) {
    const bool link = HasLink(a);
    // Kept as a function because LiveCounters::Read advances the counters; queries for other OIDs
    // then leave them alone.
    auto bytes = [&] {
        return counters.Read(a.id, {a.driver.bytesSent, a.driver.bytesReceived}, a.driver.trafficRate, link);
    };
    switch (oid) {
        // The unit is 100 bits per second, so 1 Mbps is 10000 units and a 1000 Mbps adapter
        // answers 10000000. The speed is widened to 64 bits before multiplying. Without link the
        // answer is 0.
        case tvvt::OID_GEN_LINK_SPEED:
            return AnswerValue<std::uint64_t>(link ? std::uint64_t{a.driver.linkSpeedMbps} * 10000 : 0, out, outSize,
                                              returned);
        case tvvt::OID_GEN_MEDIA_CONNECT_STATUS:
            return AnswerValue<std::uint32_t>(link ? kMediaConnected : kMediaDisconnected, out, outSize, returned);
        case tvvt::OID_802_3_PERMANENT_ADDRESS:
            return Answer(a.permanentMac, 6, out, outSize, returned);
        case tvvt::OID_802_3_CURRENT_ADDRESS: {
            // A bound member sends with the address the teaming driver gave it.
            const TeamProfile* team = Bound(a) ? TeamOf(state, a.id) : nullptr;
            if (team == nullptr) return Answer(a.permanentMac, 6, out, outSize, returned);
            TeamView view = ViewTeam(state, *team);
            // In a switch-independent team the active member sends with the team's address and the
            // others keep their permanent one. In the other team types the bound members share the
            // team's address. The empty test has to precede the index, as there is no active entry
            // to look at in an empty view.
            bool own = team->type == tvvt::kTeamSwitchIndependent &&
                       (view.entries.empty() || view.entries[view.active]->id != a.id);
            return Answer(own ? a.permanentMac : view.mac.data(), 6, out, outSize, returned);
        }
        case tvvt::OID_GEN_BYTES_XMIT:
            return AnswerValue<std::uint64_t>(bytes().sent, out, outSize, returned);
        case tvvt::OID_GEN_BYTES_RCV:
            return AnswerValue<std::uint64_t>(bytes().received, out, outSize, returned);
        case tvvt::OID_VENDOR_DUPLEX:
            return AnswerValue<std::uint32_t>(a.driver.fullDuplex ? 1 : 0, out, outSize, returned);
        case tvvt::OID_VENDOR_PCI_GENERATION:
            return AnswerValue<std::uint32_t>(a.driver.pciGeneration, out, outSize, returned);
        case tvvt::OID_VENDOR_PCI_LANES:
            return AnswerValue<std::uint32_t>(a.driver.pciLanes, out, outSize, returned);
        default:
            return win::ERROR_NOT_SUPPORTED;
    }
}

win::DWORD VirtualOid(const Profile& state, LiveCounters& counters, const TeamProfile& team, const VirtualProfile& v,
                      std::uint32_t oid, void* out, win::DWORD outSize, win::DWORD* returned) {
    TeamView view = ViewTeam(state, team);
    switch (oid) {
        case tvvt::OID_GEN_LINK_SPEED:
            // Bits per second become units of 100, so 2000000000 gives 20000000. Testing the link
            // first also keeps the kSpeedNotAvailable marker from being divided and reported as a
            // speed.
            return AnswerValue<std::uint64_t>(view.link ? view.speedBps / 100 : 0, out, outSize, returned);
        case tvvt::OID_GEN_MEDIA_CONNECT_STATUS:
            return AnswerValue<std::uint32_t>(view.link ? kMediaConnected : kMediaDisconnected, out, outSize, returned);
        case tvvt::OID_802_3_PERMANENT_ADDRESS:
        // A virtual miniport has no burned-in address, so both queries give the team's.
        case tvvt::OID_802_3_CURRENT_ADDRESS:
            return Answer(view.mac.data(), 6, out, outSize, returned);
        case tvvt::OID_GEN_BYTES_XMIT:
            // Virtual counters start from zero and are kept under the virtual adapter's id. Each
            // virtual adapter of a team moves at the rate of the whole team.
            return AnswerValue<std::uint64_t>(counters.Read(v.id, {}, view.rate, view.link).sent, out, outSize,
                                              returned);
        case tvvt::OID_GEN_BYTES_RCV:
            return AnswerValue<std::uint64_t>(counters.Read(v.id, {}, view.rate, view.link).received, out, outSize,
                                              returned);
        default:
            return win::ERROR_NOT_SUPPORTED;
    }
}

// Writes straight into the payload without a size check: CheckVendorRequest has already required
// exactly one CapabilityPayload there. The copy avoids assuming that the caller's buffer is
// aligned for the struct.
win::DWORD Capabilities(const AdapterProfile& a, void* payload) {
    if (!BeginsNoCase(a.hardwareId, kConvergedAdapterHardwareId)) return win::ERROR_NOT_SUPPORTED;
    tvvt::CapabilityPayload caps{};
    caps.cnaEnabled = a.cna ? 1 : 0;
    caps.nparEnabled = a.npar ? 1 : 0;
    caps.physicalFunctionKey = a.physicalFunctionKey;
    caps.physicalDeviceKey = a.physicalDeviceKey;
    std::memcpy(payload, &caps, sizeof caps);
    return 0;
}

// The payload is both question and answer. The member id must be read out before the finished
// record is copied over it.
win::DWORD BindInfo(const Profile& state, LiveCounters& counters, const TeamProfile& team, void* payload) {
    win::GUID member;
    if (win::DWORD error = RequestedMember(payload, member)) return error;
    auto info = std::make_unique<tvvt::MemberBindInfo>();
    if (!FillBindInfo(ViewTeam(state, team), state, counters, member, *info)) return kErrorNotFound;
    std::memcpy(payload, info.get(), sizeof *info);
    return 0;
}

// The vendor request: a header, checked before anything is answered, and the command's payload.
win::DWORD VendorRequest(const Profile& state, LiveCounters& counters, const Device& device, void* out,
                         win::DWORD outSize, win::DWORD* returned) {
    // The request arrives in the output buffer. Its header stays in place and the answer replaces
    // the payload behind it.
    tvvt::DriverRequestHeader header;
    if (win::DWORD error = CheckVendorRequest(out, outSize, header)) return error;
    void* payload = static_cast<std::uint8_t*>(out) + sizeof header;
    win::DWORD error = win::ERROR_NOT_SUPPORTED;
    if (header.command == tvvt::kCommandAdapterCapabilities) {
        if (device.adapter) error = Capabilities(*device.adapter, payload);
    } else if (device.team == nullptr) {
        // The teaming commands belong to the team's virtual miniports.
    } else if (header.command == tvvt::kCommandTeamStatus) {
        auto status = std::make_unique<tvvt::TeamStatus>();
        FillTeamStatus(ViewTeam(state, *device.team), counters, *status);
        std::memcpy(payload, status.get(), sizeof *status);
        error = 0;
    } else {
        // CheckVendorRequest has refused unknown commands, so what remains here is
        // kCommandMemberBindInfo. A new command accepted there needs its own branch above this
        // one.
        error = BindInfo(state, counters, *device.team, payload);
    }
    // The count includes the header. On failure it keeps the 0 that Control set.
    if (error == 0) *returned = header.totalLength;
    return error;
}

}  // namespace

win::DWORD Answer(const void* value, win::DWORD size, void* out, win::DWORD outSize, win::DWORD* returned) {
    // Nothing is written on refusal, neither the buffer nor the count, so a caller never gets a
    // cut-off value.
    if (out == nullptr || outSize < size) return win::ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(out, value, size);
    *returned = size;
    return 0;
}

win::DWORD QueriedOid(win::DWORD controlCode, const void* in, win::DWORD inSize, std::uint32_t& oid) {
    if (controlCode != tvvt::IOCTL_NDIS_QUERY_GLOBAL_STATS) return win::ERROR_INVALID_FUNCTION;
    // A longer input is accepted, and its first four bytes are taken as the OID.
    if (in == nullptr || inSize < sizeof(std::uint32_t)) return win::ERROR_INVALID_PARAMETER;
    std::memcpy(&oid, in, sizeof oid);
    return 0;
}

win::DWORD CheckVendorRequest(const void* out, win::DWORD outSize, tvvt::DriverRequestHeader& header) {
    if (out == nullptr || outSize < sizeof header) return win::ERROR_INVALID_PARAMETER;
    std::memcpy(&header, out, sizeof header);
    if (header.signature != tvvt::kDriverRequestSignature) return win::ERROR_INVALID_PARAMETER;
    // The size test above keeps the subtraction from wrapping below zero. The buffer may be longer
    // than the message, but the total length must equal header plus payload exactly.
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
    // The exact match is what lets the handlers read and write a whole record without looking at
    // the length again.
    return header.payloadLength == expected ? 0 : win::ERROR_INVALID_PARAMETER;
}

// Expects a payload of at least one MemberBindInfo, which CheckVendorRequest ensures. The output
// id is set on success alone.
win::DWORD RequestedMember(const void* payload, win::GUID& member) {
    char16_t idText[tvvt::kMemberIdUnits];
    std::memcpy(idText, static_cast<const std::uint8_t*>(payload) + offsetof(tvvt::MemberBindInfo, memberId),
                sizeof idText);
    std::size_t length = win::WideLengthBounded(idText, tvvt::kMemberIdUnits);
    // A length equal to the full field means no terminator was found inside it.
    if (length == tvvt::kMemberIdUnits) return win::ERROR_INVALID_PARAMETER;
    auto id = win::GuidFromString(std::u16string_view(idText, length));
    if (!id) return win::ERROR_INVALID_PARAMETER;
    member = *id;
    return 0;
}

LiveCounters::LiveCounters() : start_(Clock::now()) {}

LiveCounters::Bytes LiveCounters::Read(const win::GUID& device, Bytes start, std::uint64_t rate, bool linkUp) {
    std::lock_guard lock(mutex_);
    auto now = Clock::now();
    // The start values count on the first read of a device. Later reads find the entry and ignore
    // them, so a changed profile figure does not reset a running counter.
    Entry& e = entries_.try_emplace(device, Entry{start, start_}).first->second;
    if (linkUp) {
        double seconds = std::chrono::duration<double>(now - e.last).count();
        // Both directions move by the same amount: at 1250000 bytes per second, two seconds add
        // 2500000 to each. The link state at this read decides for the whole interval since the
        // last one.
        auto moved = static_cast<std::uint64_t>(seconds * static_cast<double>(rate));
        e.bytes.sent += moved;
        e.bytes.received += moved;
    }
    // Moved on even without link, so the time spent down is not credited when the link returns.
    e.last = now;
    return e.bytes;
}

double LiveCounters::Uptime() const {
    std::lock_guard lock(mutex_);
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

// Link and binding are separate: an unplugged adapter has no link yet may be bound, and one with a
// bindError may have link yet not be bound.
bool HasLink(const AdapterProfile& a) {
    return a.present && a.enabled && a.cable == Cable::Connected;
}

bool Bound(const AdapterProfile& a) {
    return a.present && a.enabled && a.bindError == 0;
}

// The order decides which error wins: absence first, then the error set in the profile, then being
// disabled. An unknown id ends in ERROR_FILE_NOT_FOUND too.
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

win::DWORD Control(const Profile& state, LiveCounters& counters, const win::GUID& id, win::DWORD controlCode,
                   const void* in, win::DWORD inSize, void* out, win::DWORD outSize, win::DWORD* returned) {
    *returned = 0;
    std::uint32_t oid = 0;
    if (win::DWORD error = QueriedOid(controlCode, in, inSize, oid)) return error;
    // The device went away (disabled, removed) while it was open.
    if (OpenError(state, id) != 0) return win::ERROR_GEN_FAILURE;
    Device device = FindDevice(state, id);
    if (const AdapterProfile* a = device.adapter) {
        const auto& unanswered = a->driver.unansweredOids;
        if (std::find(unanswered.begin(), unanswered.end(), oid) != unanswered.end()) return win::ERROR_NOT_SUPPORTED;
        if (IsVendorOid(oid) && !BeginsNoCase(a->hardwareId, kMakerVendor)) return win::ERROR_NOT_SUPPORTED;
    }
    if (oid == tvvt::OID_VENDOR_REQUEST) return VendorRequest(state, counters, device, out, outSize, returned);
    if (device.adapter) return AdapterOid(state, counters, *device.adapter, oid, out, outSize, returned);
    // OpenError returned 0 and the device is no adapter, so it is an existing virtual one and both
    // pointers are set.
    return VirtualOid(state, counters, *device.team, *device.virtualAdapter, oid, out, outSize, returned);
}

std::vector<win::MachineBackend::IpInterface> IpInterfaces(const Profile& state) {
    std::vector<win::MachineBackend::IpInterface> interfaces;
    auto add = [&](const win::GUID& id, const std::u16string& name, const std::uint8_t* mac, const std::string& ip,
                   const std::string& mask) {
        win::MachineBackend::IpInterface i{win::GuidToUtf8(id), win::Utf16ToUtf8(name), {}, ip, mask};
        std::memcpy(i.mac, mac, 6);
        interfaces.push_back(std::move(i));
    };
    // A team member's interface is the team's.
    for (auto& a : state.adapters)
        if (a.present && a.enabled && TeamOf(state, a.id) == nullptr)
            add(a.id, a.name, a.permanentMac, a.ipAddress, a.ipMask);
    // Virtual adapters of one team share its address and differ in id, name and IP settings.
    for (auto& t : state.teams) {
        TeamView view = ViewTeam(state, t);
        for (auto& v : t.virtuals)
            if (VirtualExists(state, t, v)) add(v.id, v.name, view.mac.data(), v.ipAddress, v.ipMask);
    }
    return interfaces;
}

}  // namespace sim::driver
