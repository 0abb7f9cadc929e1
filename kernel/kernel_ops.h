// What the kernel machine asks of the running kernel and tells it: the links with their bond and
// slave data, and the few changes it makes. The real one speaks rtnetlink (rtnl.cpp); tests give a
// fake, so that everything above this interface runs without a kernel.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kernel/names.h"

namespace kernel {

// A refused request: the error number and the kernel's own words (its extended ack), if any.
struct KernelError {
    int error = 0;  // errno; 0 is success
    std::string reason;
    explicit operator bool() const { return error != 0; }
};

// A bond's options, as the bonding driver names them (IFLA_BOND_*). Only those its mode uses count.
struct BondOptions {
    std::uint8_t mode = BOND_MODE_ROUNDROBIN;  // BOND_MODE_*
    std::uint32_t miimon = 0;
    std::uint32_t updelay = 0;
    std::string primary;  // interface name, empty: none
    std::uint8_t primaryReselect = kReselectAlways;
    std::uint8_t xmitHashPolicy = BOND_XMIT_POLICY_LAYER2;  // BOND_XMIT_POLICY_*
    std::uint8_t lacpRate = kLacpSlow;
    std::uint8_t lacpActive = kLacpActiveOn;
    friend bool operator==(const BondOptions&, const BondOptions&) = default;
};

// Some of a bond's options: those that are set.
struct BondChange {
    std::optional<std::uint32_t> miimon, updelay;
    std::optional<std::string> primary;  // empty: none
    std::optional<std::uint8_t> primaryReselect, xmitHashPolicy, lacpRate, lacpActive;
    bool empty() const {
        return !miimon && !updelay && !primary && !primaryReselect && !xmitHashPolicy && !lacpRate && !lacpActive;
    }
    // Those the bonding driver takes only while the bond is down.
    bool needsDown() const { return lacpRate || lacpActive; }
};

// The 802.3ad state of a bond's active aggregator (IFLA_BOND_AD_INFO).
struct AdInfo {
    bool valid = false;
    std::uint16_t aggregatorId = 0;
    std::uint16_t portCount = 0;
    std::uint16_t actorKey = 0;
    std::uint16_t partnerKey = 0;
    Mac partnerMac{};
};

// A bond member's slave data (IFLA_INFO_SLAVE_DATA).
struct SlaveInfo {
    bool valid = false;
    std::uint8_t state = BOND_STATE_ACTIVE;  // BOND_STATE_*
    std::uint8_t miiStatus = BOND_LINK_UP;   // BOND_LINK_*
    std::uint32_t linkFailureCount = 0;
    Mac permanentMac{};
    std::uint16_t aggregatorId = 0;
    std::uint8_t actorOperPortState = 0;  // LACP_STATE_*
    std::uint16_t partnerOperPortState = 0;
};

// A link's ethtool features by their kernel names ("tx-tcp-segmentation", ...).
struct Feature {
    bool active = false;
    bool changeable = false;  // the driver lets it be switched
};
using Features = std::map<std::string, Feature>;
using FeatureValues = std::map<std::string, bool>;

struct Link {
    int index = 0;
    std::string name;
    std::string kind;       // IFLA_INFO_KIND: "bond", "vlan", "veth", "bridge", ... empty for hardware
    std::string slaveKind;  // "bond" when a bond's member
    unsigned type = 0;      // ARPHRD_*
    unsigned flags = 0;     // IFF_*
    int master = 0;
    int parent = 0;  // IFLA_LINK: a VLAN's lower link
    bool carrier = false;
    std::uint32_t mtu = 0;
    std::uint32_t maxMtu = 0;  // 0: not told
    Mac address{};
    std::optional<Mac> permanentAddress;
    std::string alias;
    std::string parentBus;  // IFLA_PARENT_DEV_BUS_NAME ("pci", "virtio", ...)
    std::string parentDevice;
    std::uint16_t vlanId = 0;
    std::optional<BondOptions> bond;
    int activeSlave = 0;
    AdInfo ad;
    SlaveInfo slave;
    std::uint64_t txBytes = 0, rxBytes = 0, txPackets = 0, rxPackets = 0;
    Features features;  // read on demand (ReadFeatures), empty otherwise
    bool up() const { return (flags & IFF_UP) != 0; }
};

struct Ipv4Address {
    int index = 0;
    std::string address;  // dotted
    std::string mask;
};

class KernelOps {
public:
    virtual ~KernelOps() = default;
    virtual KernelError Links(std::vector<Link>& links) = 0;
    virtual KernelError Addresses(std::vector<Ipv4Address>& addresses) = 0;

    // Every change names links by interface name.
    // `mtu` 0: the kernel's default.
    virtual KernelError CreateBond(const std::string& name, const BondOptions& options, std::uint32_t mtu) = 0;
    // Sets the options `change` holds. Options the bond takes only while it is down (the LACP
    // ones) are the caller's care; the mode is set at creation only.
    virtual KernelError ChangeBond(const std::string& name, const BondChange& change) = 0;
    virtual KernelError CreateVlan(const std::string& name, const std::string& parent, std::uint16_t id) = 0;
    virtual KernelError DeleteLink(const std::string& name) = 0;
    // The kernel renames only a link that is down.
    virtual KernelError RenameLink(const std::string& name, const std::string& newName) = 0;
    // Empty master: released from its master.
    virtual KernelError SetMaster(const std::string& name, const std::string& master) = 0;
    virtual KernelError SetUp(const std::string& name, bool up) = 0;
    virtual KernelError SetMtu(const std::string& name, std::uint32_t mtu) = 0;
    virtual KernelError SetAddress(const std::string& name, const Mac& mac) = 0;
    virtual KernelError SetAlias(const std::string& name, const std::string& alias) = 0;
    virtual KernelError ReadFeatures(const std::string& name, Features& features) = 0;
    virtual KernelError SetFeatures(const std::string& name, const FeatureValues& values) = 0;
};

}  // namespace kernel
