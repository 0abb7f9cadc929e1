// The simulated drivers: each adapter's miniport and the teaming driver with its virtual miniports,
// answering device requests from the machine's state, with traffic counters that move while a link
// is up, and the network interfaces they give the IP stack.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "core/team_view.h"

namespace sim::driver {

using core::AdapterProfile;
using core::Profile;
using core::driver::TeamView;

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

void FillTeamStatus(const TeamView& view, LiveCounters& counters, tvvt::TeamStatus& status);
// One member's bind information; false when `member` is not one of the team's members.
bool FillBindInfo(const TeamView& view, const Profile& state, LiveCounters& counters, const win::GUID& member,
                  tvvt::MemberBindInfo& info);

// One DeviceIoControl on the device named by `id`: 0 with the bytes written, or the Windows error.
win::DWORD Control(const Profile& state, LiveCounters& counters, const win::GUID& id, win::DWORD controlCode,
                   const void* in, win::DWORD inSize, void* out, win::DWORD outSize, win::DWORD* returned);

// The interfaces of the IP stack: every free adapter that is up or unplugged, and every virtual
// adapter whose device exists.
std::vector<win::MachineBackend::IpInterface> IpInterfaces(const Profile& state);

}  // namespace sim::driver
