// The largest configuration the records allow, on a machine in memory.
#pragma once

#include <memory>

#include "core/machine.h"

namespace zvbench {

inline constexpr int kAdapters = 64;
inline constexpr int kTeams = 16;
inline constexpr int kMembersPerTeam = 4;
inline constexpr int kVlansPerTeam = 64;

// 64 maker adapters and `teams` teams of 4 members with 64 VLANs each (the untagged one and 63
// tagged); with 16 teams, every adapter is a member.
std::unique_ptr<core::Machine> LargestMachine(int teams = kTeams);

}  // namespace zvbench
