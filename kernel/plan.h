// From committed teams to the kernel's links, and from the kernel as it is to the kernel as it
// should be: the steps and their run, which stops at a refused step. Putting the kernel back is a
// plan of its own, to the teams it had. Pure but for the KernelOps a plan runs on.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/profile.h"
#include "kernel/kernel_ops.h"
#include "kernel/owned.h"
#include "platform/guid.h"

namespace kernel {

inline constexpr std::uint32_t kMiimonMs = 100;
inline constexpr std::size_t kMaxInterfaceName = 15;

struct DesiredBond {
    std::string name;
    BondOptions options;
    std::vector<std::string> members;  // interface names, in team order
    std::uint32_t mtu = 0;             // 0: left as the kernel has it
    std::optional<Mac> mac;
    std::string alias;
    FeatureValues features;  // the members' offloads
};

struct DesiredVlan {
    std::string name;
    std::string parent;  // a bond of the machine's, or an adapter
    std::uint16_t id = 0;
    std::string alias;
};

// An adapter in no team whose VLANs a Vlan team holds: its MTU is the team's Jumbo Packet.
struct DesiredAdapter {
    std::string name;
    std::uint32_t mtu = 0;
};

struct DesiredKernel {
    std::vector<DesiredBond> bonds;
    std::vector<DesiredVlan> vlans;
    std::vector<DesiredAdapter> adapters;
};

// The kernel names of the teams, in order: "zvt" + up to six letters or digits of the team name +
// four hex digits of its hash (bonds), "zvv" + the same hash digits + "." + the VLAN id (VLANs).
// Teams whose names give the same name get the next free hash.
std::vector<std::string> BondNames(const std::vector<core::TeamProfile>& teams);
std::string VlanName(const std::string& bondName, std::uint16_t vlanId);

// The bond options a team's type and settings give.
BondOptions BondOptionsOf(const core::TeamProfile& team, const std::map<win::GUID, std::string>& interfaceOf);
// The MTU of a team's Jumbo Packet value, 0 when the team has none.
std::uint32_t MtuOf(const core::TeamProfile& team);
// The members' ethtool features a team's offload properties give; the properties the kernel has
// no knob for are not among them.
FeatureValues FeaturesOf(const core::TeamProfile& team);

// Members missing from `interfaceOf` (adapters that are gone) are left out.
DesiredKernel MapTeams(const std::vector<core::TeamProfile>& teams,
                       const std::map<win::GUID, std::string>& interfaceOf);

// Which options a bond of `mode` uses; the others are not compared.
BondChange Difference(const BondOptions& have, const BondOptions& want);

struct Op {
    enum class Kind {
        CreateBond,
        ChangeBond,
        CreateVlan,
        Delete,
        Rename,
        SetMaster,
        SetUp,
        SetMtu,
        SetAddress,
        SetAlias,
        SetFeatures
    };
    Kind kind = Kind::Delete;
    std::string name;
    BondOptions options;  // CreateBond (with `mtu`, 0: the kernel's default)
    BondChange change;    // ChangeBond
    std::string other;    // SetMaster: the master; CreateVlan: the parent; SetAlias: the alias; Rename: the new name
    std::uint16_t vlanId = 0;
    std::uint32_t mtu = 0;
    Mac mac{};
    bool up = false;
    FeatureValues features;
    KernelError Run(KernelOps& ops) const;
    std::string Describe() const;
};

struct Step {
    Op op;
};

struct Plan {
    std::vector<Step> steps;
    OwnedRecord after;    // the record once every step ran
    KernelError refused;  // the plan cannot be made (a name taken by someone else's link, ...)
};

Plan MakePlan(const std::vector<Link>& kernel, const OwnedRecord& owned, const DesiredKernel& desired);

struct RunResult {
    bool ok = true;
    std::size_t failedStep = 0;
    KernelError error;
};
RunResult RunPlan(KernelOps& ops, const Plan& plan);

}  // namespace kernel
