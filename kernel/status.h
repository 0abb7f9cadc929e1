// The driver requests the library sends (NDIS OIDs and the teaming driver's vendor requests),
// answered from what the kernel tells: netlink link, bond and slave data, ethtool, sysfs and
// /proc/net/bonding. What the kernel cannot tell is ERROR_NOT_SUPPORTED.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/profile.h"
#include "kernel/discovery.h"
#include "kernel/kernel_ops.h"
#include "platform/machine.h"

namespace kernel {

// One port's LACP details as /proc/net/bonding/BOND gives them.
struct LacpDetails {
    std::uint16_t actorKey = 0, actorPriority = 0, actorPort = 0;
    std::uint16_t partnerKey = 0, partnerPriority = 0, partnerPort = 0;
    Mac partnerSystem{};
};
// Per member interface name.
std::map<std::string, LacpDetails> ParseBondingProc(const std::string& text);

struct StatusContext {
    const core::Profile* state = nullptr;
    const std::vector<Link>* links = nullptr;
    std::map<win::GUID, std::string> interfaces;  // adapters and virtual adapters -> interface
    std::string sysRoot = "/sys";
    std::string procRoot = "/proc";
};

// The kernel interface of every team's virtual adapter: the bond for the untagged one, the VLAN
// link for a tagged one.
void AddVirtualInterfaces(const core::Profile& state, std::map<win::GUID, std::string>& interfaces);

// Whether a request's answer holds what moves without a link notification (byte and packet
// counters, LACP and aggregator state), so that the kernel is to be read again for it.
bool MovesWithoutNotice(win::DWORD controlCode, const void* in, win::DWORD inSize, const void* out, win::DWORD outSize);

win::DWORD OpenError(const StatusContext& context, const win::GUID& id);
win::DWORD Control(const StatusContext& context, const win::GUID& id, win::DWORD controlCode, const void* in,
                   win::DWORD inSize, void* out, win::DWORD outSize, win::DWORD* returned);

}  // namespace kernel
