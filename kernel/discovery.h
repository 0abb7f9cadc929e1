// Which of the kernel's links are adapters, and what the machine says of each: the settings file,
// the facts sysfs gives (driver, PCI ids and address, PCI link), and the names and ids made of them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/kernel_ops.h"
#include "platform/guid.h"

namespace kernel {

// kernel.json: which adapters are the maker's.
struct KernelConfig {
    std::vector<std::string> makerVendors;  // PCI vendor ids, four lower-case hex digits
    std::vector<std::string> makerDrivers;  // kernel driver names
};

// A settings file that cannot be used; the message names the field.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

KernelConfig ParseKernelConfig(const std::string& text);
// A missing file is the empty configuration.
KernelConfig LoadKernelConfig(const std::string& path);

// What sysfs says of one interface.
struct SysfsFacts {
    bool hasDevice = false;  // a device below it (hardware, not a virtual interface)
    std::string driver;
    std::string busPath;  // the device's path below /sys/devices, "" for a virtual interface
    bool pci = false;
    std::string pciAddress;  // "0000:00:03.0"
    std::uint16_t vendor = 0, device = 0, subsystemVendor = 0, subsystemDevice = 0;
    std::uint8_t revision = 0;
    unsigned bus = 0, slot = 0, function = 0;
    std::string modalias;  // the PCI device's, for the hardware database
    std::optional<std::uint32_t> pciGeneration, pciLanes;
};

// `sysRoot` is "/sys", or a fixture folder with the same layout (class/net/NAME/...).
SysfsFacts ReadSysfs(const std::string& sysRoot, const std::string& interfaceName);

std::u16string HardwareId(const SysfsFacts& facts, const std::string& kind);
// A virtual adapter's location is its interface: a restore tells adapters apart by hardware id and location.
std::u16string Location(const SysfsFacts& facts, const std::string& interfaceName);
// "8.0 GT/s PCIe" -> 3; nothing for what is not a PCIe rate.
std::optional<std::uint32_t> PciGenerationFromSpeed(const std::string& text);

// Whether a link is one of the machine's adapters: an Ethernet interface with hardware below it,
// or a veth end when the settings list the veth driver; never a link the machine made.
bool IsAdapter(const Link& link, const SysfsFacts& facts, const KernelConfig& config,
               const std::set<std::string>& ours);
// What IsAdapter can tell without sysfs: false for a link that cannot be an adapter whatever sysfs says.
bool MayBeAdapter(const Link& link, const KernelConfig& config, const std::set<std::string>& ours);
bool IsMaker(const SysfsFacts& facts, const std::string& driver, const KernelConfig& config);

// The adapter's id, made of its permanent address and where it sits.
win::GUID AdapterId(const Mac& permanentMac, const std::string& busPath, const std::string& interfaceName);

// The hardware database's "VENDOR MODEL" for a modalias, empty when it has none.
std::string HwdbName(const std::string& modalias);

// What sysfs and the hardware database say of an interface, kept while it exists: they do not
// change under the same ifindex and name, and reading them costs dozens of system calls.
struct InterfaceFacts {
    SysfsFacts sysfs;
    std::string hwdbName;  // empty: none
};
class FactsCache {
public:
    explicit FactsCache(std::string sysRoot) : sysRoot_(std::move(sysRoot)) {}
    // The facts of `link`, read on its first sight under its ifindex and name.
    const InterfaceFacts& Of(const Link& link);
    // Forgets the interfaces `links` no longer has (deleted, or renamed: a new name is a new entry).
    void Keep(const std::vector<Link>& links);
    std::size_t Size() const { return facts_.size(); }

private:
    std::string sysRoot_;
    std::map<std::pair<int, std::string>, InterfaceFacts> facts_;
};

// Names for adapters in their order: the base name, then "BASE #2", "BASE #3" for the ones after.
std::vector<std::string> NumberDuplicates(const std::vector<std::string>& names);

}  // namespace kernel
