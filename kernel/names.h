// The bonding driver's numbers and their names as the kernel spells them ("active-backup",
// "layer3+4", "going down"), one table each, read both ways: to take in the kernel's texts and to
// describe a step. Also the text of a MAC address and the ids of the team properties the kernel
// has a knob for.
#pragma once

// Before the kernel's headers, which then leave out what glibc declares.
#include <net/if.h>

#include <linux/if_bonding.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kernel {

using Mac = std::array<std::uint8_t, 6>;

// BOND_MODE_*: "balance-rr", "active-backup", "balance-xor", "broadcast", "802.3ad", "balance-tlb",
// "balance-alb".
std::string_view BondModeName(std::uint8_t mode);  // empty for a value the table does not have
std::optional<std::uint8_t> BondModeByName(std::string_view name);

// BOND_XMIT_POLICY_*: "layer2", "layer3+4", "layer2+3", "encap2+3", "encap3+4", "vlan+srcmac".
std::string_view XmitHashPolicyName(std::uint8_t policy);
std::optional<std::uint8_t> XmitHashPolicyByName(std::string_view name);

// A member's MII status, BOND_LINK_*: "up", "going down", "down", "going back".
std::string_view LinkStateName(std::uint8_t state);
std::optional<std::uint8_t> LinkStateByName(std::string_view name);

// The bonding driver's values of primary_reselect, lacp_rate and lacp_active, which its public
// header does not name.
enum PrimaryReselect : std::uint8_t { kReselectAlways = 0, kReselectBetter = 1, kReselectFailure = 2 };
enum LacpRate : std::uint8_t { kLacpSlow = 0, kLacpFast = 1 };
enum LacpActivity : std::uint8_t { kLacpActiveOff = 0, kLacpActiveOn = 1 };
std::string_view PrimaryReselectName(std::uint8_t value);
std::string_view LacpRateName(std::uint8_t value);
std::string_view LacpActiveName(std::uint8_t value);

// Whether xmit_hash_policy counts for a bond of `mode`.
bool ModeUsesHashPolicy(std::uint8_t mode);

// "02:aa:00:00:00:01", lower case.
std::string MacText(const Mac& mac);
// Six groups of one or two hex digits separated by colons, nothing else; nothing for another text.
std::optional<Mac> ParseMac(std::string_view text);

// The team properties the kernel maps, by their keywords in the teaming service's property table.
struct TeamPropertyIds {
    std::uint32_t jumboPacket;      // *JumboPacket
    std::uint32_t tcpChecksumIpv4;  // *TCPChecksumOffloadIPv4
    std::uint32_t tcpChecksumIpv6;  // *TCPChecksumOffloadIPv6
    std::uint32_t lsoV2Ipv4;        // *LsoV2IPv4
    std::uint32_t lsoV2Ipv6;        // *LsoV2IPv6
};
const TeamPropertyIds& PropertyIds();

}  // namespace kernel
