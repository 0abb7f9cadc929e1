// What the fault sweep and the concurrency tests share: a machine with teams worth changing, the
// ids of its adapters and teams, and the machine's teams in a form that compares across runs.
#pragma once

#include <string>
#include <vector>

#include "core/profile.h"
#include "platform/guid.h"

namespace reltest {

// The default machine's adapters.
inline constexpr win::GUID kGigabit1{0x7E5A0001, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr win::GUID kGigabit2{0x7E5A0002, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x02}};
inline constexpr win::GUID k10G{0x7E5A0003, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x03}};
inline constexpr win::GUID kConverged{0x7E5A0004, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x04}};
inline constexpr win::GUID kPartition1{0x7E5A0005, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x05}};
inline constexpr win::GUID kPartition2{0x7E5A0006, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x06}};
inline constexpr win::GUID kGigabit3{0x7E5A0008, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x08}};

// The teams of the configured machine.
inline constexpr win::GUID kAlpha{0x7E5A7E00, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr win::GUID kBeta{0x7E5A7E00, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
inline constexpr win::GUID kGamma{0x7E5A7E00, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
inline constexpr win::GUID kAlphaUntagged{0x7E5A7E00, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 1, 0x01}};
inline constexpr win::GUID kAlphaTen{0x7E5A7E00, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 1, 0x02}};

// The default machine with three teams: Alpha (Failsafe, two gigabit adapters, a preferred primary,
// an untagged and a tagged VLAN), Beta (802.3ad static on the 10G adapter) and Gamma (Failsafe on a
// converged partition). One write-lock attempt only, so that a refused attempt waits for nothing.
core::Profile ConfiguredProfile();

// The teams without the ids the service makes up, so that two runs compare equal when they made
// the same teams.
std::string CanonicalTeams(const std::vector<core::TeamProfile>& teams);
// The team names, sorted.
std::vector<std::u16string> TeamNames(const std::vector<core::TeamProfile>& teams);

// How a call is made to fail, at its occurrence `after` + 1, once: COM calls answer E_FAIL, heap
// allocation runs out of memory, and the other Win32 calls are refused.
core::FaultProfile FailureOf(const std::string& call, int after);

// A folder of its own, removed (read-only files too) when the object goes.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace reltest
