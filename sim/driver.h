// The machine's drivers: each adapter's miniport and the teaming driver with its virtual miniports,
// as they answer device opens and NDIS queries, and the network interfaces they give the IP stack.
//
// Everything is derived from a machine state (a Profile) at the moment of the call, so that a
// change from outside shows at the next query, as it would on a live driver.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/machine.h"
#include "sim/profile.h"
#include "tvvtapi/driver_records.h"
#include "tvvtapi/records.h"

namespace sim::driver {

inline constexpr std::uint64_t kSpeedNotAvailable = ~std::uint64_t{0};

// Traffic counters per device: they move at the device's rate while its link is up. Thread-safe.
class LiveCounters {
public:
    struct Bytes {
        std::uint64_t sent = 0;
        std::uint64_t received = 0;
    };
    LiveCounters();
    // The counters of `device` now; a device read for the first time starts at `start` and has
    // moved since the counters were made.
    Bytes Read(const win::GUID& device, Bytes start, std::uint64_t rate, bool linkUp);
    // Seconds since the counters were made.
    double Uptime() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Bytes bytes;
        Clock::time_point last;
    };
    mutable std::mutex mutex_;
    std::map<win::GUID, Entry> entries_;
    Clock::time_point start_;
};

// The adapter is up: present, enabled, cable in.
bool HasLink(const AdapterProfile& adapter);
// The teaming driver has bound the adapter (as a member of whatever team holds it).
bool Bound(const AdapterProfile& adapter);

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

void FillTeamStatus(const TeamView& view, LiveCounters& counters, tvvt::TeamStatus& status);
// One member's bind information; false when `member` is not one of the team's members.
bool FillBindInfo(const TeamView& view, const Profile& state, LiveCounters& counters, const win::GUID& member,
                  tvvt::MemberBindInfo& info);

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

// 0 when the device object named by `id` opens, else the error a real one gives.
win::DWORD OpenError(const Profile& state, const win::GUID& id);
// One DeviceIoControl on the device named by `id`: 0 with the bytes written, or the Windows error.
win::DWORD Control(const Profile& state, LiveCounters& counters, const win::GUID& id, win::DWORD controlCode,
                   const void* in, win::DWORD inSize, void* out, win::DWORD outSize, win::DWORD* returned);

// The interfaces of the IP stack: every free adapter that is up or unplugged, and every virtual
// adapter whose device exists.
std::vector<win::MachineBackend::IpInterface> IpInterfaces(const Profile& state);

}  // namespace sim::driver
