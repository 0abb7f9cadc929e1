// What a machine's state says of its drivers: the devices it has, each adapter's link and binding,
// the teaming driver's view of a team, and the framing of the requests the library sends a driver.
// Every machine derives these from its state at the moment of the call, so that a change shows at
// the next query, as it would on a live driver.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/profile.h"
#include "platform/machine.h"
#include "tvvtapi/driver_records.h"
#include "tvvtapi/records.h"

namespace core::driver {

inline constexpr std::uint64_t kSpeedNotAvailable = ~std::uint64_t{0};

// What a device id names: an adapter, or a virtual adapter of a team.
struct Device {
    const AdapterProfile* adapter = nullptr;
    const TeamProfile* team = nullptr;
    const VirtualProfile* virtualAdapter = nullptr;
};
Device FindDevice(const Profile& state, const win::GUID& id);
const AdapterProfile* FindAdapter(const Profile& state, const win::GUID& id);
// The team that holds `adapter`, if any.
const TeamProfile* TeamOf(const Profile& state, const win::GUID& adapter);

// The adapter is up: present, enabled, cable in.
bool HasLink(const AdapterProfile& adapter);
// The teaming driver has bound the adapter (as a member of whatever team holds it).
bool Bound(const AdapterProfile& adapter);
// A virtual miniport exists while it is enabled and its team has a bound member.
bool VirtualExists(const Profile& state, const TeamProfile& team, const VirtualProfile& v);
// The adapter's link speed in bits per second.
std::uint64_t SpeedBps(const AdapterProfile& adapter);
// Whether the adapter is up for a LACP exchange with the switch port at its other end.
bool Partnered(const TeamProfile& team, const AdapterProfile& adapter);

// A team as the teaming driver sees it.
struct TeamView {
    const TeamProfile* team = nullptr;
    std::uint32_t number = 0;                    // 1 for the machine's first team, ...
    std::vector<const AdapterProfile*> entries;  // the bound members, in team order, at most 16
    std::vector<bool> carrying;                  // per entry: passes the team's traffic
    std::vector<tvvt::LacpPortInfo> lacp;        // per entry; all zero outside 802.3ad Dynamic teams
    std::vector<tvvt::AggregationGroup> groups;
    bool link = false;
    std::uint64_t speedBps = kSpeedNotAvailable;
    std::uint32_t primary = 0;
    std::uint32_t active = 0;
    std::array<std::uint8_t, 6> mac{};
    std::uint64_t rate = 0;  // bytes per second through the team while it has link
};
TeamView ViewTeam(const Profile& state, const TeamProfile& team);

// 0 when the device object named by `id` opens, else the error a real one gives.
win::DWORD OpenError(const Profile& state, const win::GUID& id);

// The framing of the requests the library sends a driver, for every machine that answers them.
// Writes one answer of `size` bytes, or refuses a buffer too small for it.
win::DWORD Answer(const void* value, win::DWORD size, void* out, win::DWORD outSize, win::DWORD* returned);
template <class T>
win::DWORD AnswerValue(T value, void* out, win::DWORD outSize, win::DWORD* returned) {
    return Answer(&value, sizeof value, out, outSize, returned);
}
inline bool IsVendorOid(std::uint32_t oid) {
    return (oid & 0xFF000000) == 0xFF000000;
}
// The OID an NDIS statistics query asks for: 0, ERROR_INVALID_FUNCTION for another control code,
// or ERROR_INVALID_PARAMETER.
win::DWORD QueriedOid(win::DWORD controlCode, const void* in, win::DWORD inSize, std::uint32_t& oid);
// A vendor request's header, checked before anything is answered (signature, lengths, the payload
// size of its command): 0, ERROR_INVALID_PARAMETER, or ERROR_NOT_SUPPORTED for an unknown command.
// The payload follows the header.
win::DWORD CheckVendorRequest(const void* out, win::DWORD outSize, tvvt::DriverRequestHeader& header);
// The member a bind-information payload names: its id text must end inside its field.
win::DWORD RequestedMember(const void* payload, win::GUID& member);

}  // namespace core::driver
