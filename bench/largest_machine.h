// The largest configuration the records allow, on a machine in memory.
#pragma once

#include <memory>

#include "sim/machine.h"

namespace zvbench {

inline constexpr int kAdapters = 64;
inline constexpr int kTeams = 16;
inline constexpr int kMembersPerTeam = 4;
inline constexpr int kVlansPerTeam = 64;

// 64 maker adapters, 16 teams of 4 members, 64 VLANs on each team (the untagged one and 63 tagged).
std::unique_ptr<sim::Machine> LargestMachine();

}  // namespace zvbench
