/*
 * Translates between the bonding driver's numbers and their texts, through constant arrays that
 * two small templates scan in either direction. A number without an entry gives an empty view and
 * a text without one gives nullopt, so callers have to check for both. MAC addresses are formatted
 * and parsed here too, and the ids of the mapped team properties are looked up once and then kept.
 */
#include "kernel/names.h"

#include <cstdio>
#include <stdexcept>

#include "core/properties.h"
#include "platform/text.h"

namespace kernel {

namespace {

struct Named {
    std::uint8_t value;
    std::string_view name;
};

// The bonding driver's own texts (what sysfs, /proc/net/bonding and `ip` show).
constexpr Named kModes[] = {
    {BOND_MODE_ROUNDROBIN, "balance-rr"}, {BOND_MODE_ACTIVEBACKUP, "active-backup"},
    {BOND_MODE_XOR, "balance-xor"},       {BOND_MODE_BROADCAST, "broadcast"},
    {BOND_MODE_8023AD, "802.3ad"},        {BOND_MODE_TLB, "balance-tlb"},
    {BOND_MODE_ALB, "balance-alb"},
};
constexpr Named kHashPolicies[] = {
    {BOND_XMIT_POLICY_LAYER2, "layer2"},    {BOND_XMIT_POLICY_LAYER34, "layer3+4"},
    {BOND_XMIT_POLICY_LAYER23, "layer2+3"}, {BOND_XMIT_POLICY_ENCAP23, "encap2+3"},
    {BOND_XMIT_POLICY_ENCAP34, "encap3+4"}, {BOND_XMIT_POLICY_VLAN_SRCMAC, "vlan+srcmac"},
};
constexpr Named kLinkStates[] = {
    {BOND_LINK_UP, "up"},
    {BOND_LINK_FAIL, "going down"},
    {BOND_LINK_DOWN, "down"},
    {BOND_LINK_BACK, "going back"},
};
constexpr Named kReselects[] = {
    {kReselectAlways, "always"}, {kReselectBetter, "better"}, {kReselectFailure, "failure"}};
constexpr Named kLacpRates[] = {{kLacpSlow, "slow"}, {kLacpFast, "fast"}};
constexpr Named kLacpActivities[] = {{kLacpActiveOff, "off"}, {kLacpActiveOn, "on"}};

// The view returned points at a string literal, so it stays valid for the whole run.
template <std::size_t N>
std::string_view NameOf(const Named (&table)[N], std::uint8_t value) {
    for (const Named& n : table)
        if (n.value == value) return n.name;
    return {};
}

// The match is exact, case included: "802.3ad" is found, "802.3AD" gives nullopt.
template <std::size_t N>
std::optional<std::uint8_t> ValueOf(const Named (&table)[N], std::string_view name) {
    for (const Named& n : table)
        if (n.name == name) return n.value;
    return std::nullopt;
}

// Gives -1 for any other character; ParseMac relies on that sign to see where a group ends.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::uint32_t IdOf(std::u16string_view keyword) {
    const core::PropertyInfo* p = core::FindPropertyByKeyword(keyword);
    if (p == nullptr) throw std::logic_error("the property table has no " + win::Utf16ToUtf8(keyword));
    return p->id;
}

}  // namespace

std::string_view BondModeName(std::uint8_t mode) {
    return NameOf(kModes, mode);
}
std::optional<std::uint8_t> BondModeByName(std::string_view name) {
    return ValueOf(kModes, name);
}
std::string_view XmitHashPolicyName(std::uint8_t policy) {
    return NameOf(kHashPolicies, policy);
}
std::optional<std::uint8_t> XmitHashPolicyByName(std::string_view name) {
    return ValueOf(kHashPolicies, name);
}
std::string_view LinkStateName(std::uint8_t state) {
    return NameOf(kLinkStates, state);
}
std::optional<std::uint8_t> LinkStateByName(std::string_view name) {
    return ValueOf(kLinkStates, name);
}
std::string_view PrimaryReselectName(std::uint8_t value) {
    return NameOf(kReselects, value);
}
std::string_view LacpRateName(std::uint8_t value) {
    return NameOf(kLacpRates, value);
}
std::string_view LacpActiveName(std::uint8_t value) {
    return NameOf(kLacpActivities, value);
}

bool ModeUsesHashPolicy(std::uint8_t mode) {
    return mode == BOND_MODE_XOR || mode == BOND_MODE_8023AD || mode == BOND_MODE_TLB || mode == BOND_MODE_ALB;
}

std::string MacText(const Mac& mac) {
    // Twelve digits, five colons and the closing NUL: 12 + 5 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

std::optional<Mac> ParseMac(std::string_view text) {
    Mac mac{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != ':') return std::nullopt;
            ++at;
        }
        int value = 0, digits = 0;
        // Stops after two digits, so the value fits a byte: "1f" gives 1 * 16 + 15 = 31. A third
        // digit is left unread and fails the next colon check, or the end check after the last
        // group.
        for (; digits < 2 && at < text.size() && HexDigit(text[at]) >= 0; ++digits, ++at)
            value = value * 16 + HexDigit(text[at]);
        if (digits == 0) return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(value);
    }
    if (at != text.size()) return std::nullopt;
    return mac;
}

const TeamPropertyIds& PropertyIds() {
    // The order has to follow the fields of TeamPropertyIds: all are plain 32-bit numbers, so a
    // swap would still compile. If IdOf throws, the static stays uninitialized and the next call
    // tries again.
    static const TeamPropertyIds ids{IdOf(u"*JumboPacket"), IdOf(u"*TCPChecksumOffloadIPv4"),
                                     IdOf(u"*TCPChecksumOffloadIPv6"), IdOf(u"*LsoV2IPv4"), IdOf(u"*LsoV2IPv6")};
    return ids;
}

}  // namespace kernel
