/*
 * Works out which kernel links are adapters and what to call them. Settings text becomes lists of
 * vendors and drivers, sysfs becomes SysfsFacts, and the hardware id, location and maker test are
 * computed from those facts alone. For each link a caller asks MayBeAdapter first, so that a
 * rejected link costs no sysfs read, then FactsCache::Of, then IsAdapter. FactsCache is what
 * remembers facts between calls. Bad settings throw ConfigError, while absent sysfs data just
 * leaves fields at their defaults.
 */
#include "kernel/discovery.h"

#include <libudev.h>
#include <linux/if_arp.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "kernel/files.h"
#include "platform/text.h"

namespace kernel {

namespace fs = std::filesystem;

namespace {

// LoadKernelConfig's message spells this cap out as 1 MB, so the two must change together.
constexpr std::size_t kMaxConfigBytes = 1024 * 1024;
constexpr std::size_t kMaxSysfsBytes = 64 * 1024;  // an attribute is at most a page

// ASCII only, whatever the locale: setting bit 0x20 turns 'A' (0x41) into 'a' (0x61), and other
// bytes pass unchanged.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    return text;
}

// An absent key gives an empty list; a bad element throws with its position, such as
// makerVendors[1]. Vendors are brought to the form IsMaker compares with: "0x1AF4" is stored as
// "1af4".
std::vector<std::string> Names(const nlohmann::json& doc, const char* key, bool hexVendor) {
    std::vector<std::string> out;
    if (!doc.contains(key)) return out;
    const auto& list = doc[key];
    if (!list.is_array()) throw ConfigError(std::string(key) + ": must be a list of texts");
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string field = std::string(key) + "[" + std::to_string(i) + "]";
        if (!list[i].is_string()) throw ConfigError(field + ": must be a text");
        std::string value = Lower(list[i].get<std::string>());
        if (hexVendor) {
            if (value.starts_with("0x")) value = value.substr(2);
            if (value.size() != 4 || value.find_first_not_of("0123456789abcdef") != std::string::npos)
                throw ConfigError(field + ": \"" + list[i].get<std::string>() +
                                  "\" is not a PCI vendor id (four hex digits, such as \"1af4\")");
        } else if (value.empty() || value.size() > 64 ||
                   value.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos) {
            throw ConfigError(field + ": \"" + list[i].get<std::string>() + "\" is not a kernel driver name");
        }
        out.push_back(value);
    }
    return out;
}

// The read's status is not looked at: a failed read has empty text, so the caller gets "", and Hex
// makes 0 of that.
std::string ReadLine(const fs::path& path) {
    FileText file = ReadBoundedFile(path.string(), kMaxSysfsBytes);
    // Without a newline, find gives npos and substr takes the whole text.
    std::string line = file.text.substr(0, file.text.find('\n'));
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// Base 16 lets strtoul skip the "0x" that sysfs writes: "0x1af4" gives 6900. Text that does not
// start with a hex number gives 0.
unsigned long Hex(const std::string& text) {
    if (text.empty()) return 0;
    return std::strtoul(text.c_str(), nullptr, 16);
}

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

}  // namespace

KernelConfig ParseKernelConfig(const std::string& text) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw ConfigError(std::string("not JSON: ") + e.what());
    }
    if (!doc.is_object()) throw ConfigError("must be an object with makerVendors and makerDrivers");
    for (auto& [key, value] : doc.items()) {
        (void)value;
        // An unknown key is refused, so a misspelt setting is reported instead of silently having
        // no effect.
        if (key != "makerVendors" && key != "makerDrivers") throw ConfigError(key + ": is not a setting of this file");
    }
    KernelConfig config;
    config.makerVendors = Names(doc, "makerVendors", true);
    config.makerDrivers = Names(doc, "makerDrivers", false);
    return config;
}

KernelConfig LoadKernelConfig(const std::string& path) {
    FileText file = ReadBoundedFile(path, kMaxConfigBytes);
    switch (file.status) {
        case FileText::Status::kRead:
            break;
        case FileText::Status::kMissing:
            return {};
        // A symbolic link at the end of the path lands here too: the open refuses it with ELOOP,
        // which does not count as missing.
        case FileText::Status::kUnreadable:
            throw ConfigError(path + ": cannot be read (" + std::strerror(file.error) + ")");
        case FileText::Status::kNotRegular:
        case FileText::Status::kTooLarge:
            throw ConfigError(path + ": is not a regular file of at most 1 MB");
    }
    // The parser knows only the field, so the path is put in front of its message here.
    try {
        return ParseKernelConfig(file.text);
    } catch (const ConfigError& e) {
        throw ConfigError(path + ": " + e.what());
    }
}

// Only the start is compared, so a suffix such as " PCIe" does not matter, and "2.5 GT/s" cannot
// be taken for "5 GT/s".
std::optional<std::uint32_t> PciGenerationFromSpeed(const std::string& text) {
    static const std::pair<const char*, std::uint32_t> kRates[] = {
        {"2.5 GT/s", 1}, {"5.0 GT/s", 2},  {"5 GT/s", 2},  {"8.0 GT/s", 3},  {"8 GT/s", 3}, {"16.0 GT/s", 4},
        {"16 GT/s", 4},  {"32.0 GT/s", 5}, {"32 GT/s", 5}, {"64.0 GT/s", 6}, {"64 GT/s", 6}};
    for (auto& [rate, generation] : kRates)
        if (text.starts_with(rate)) return generation;
    return std::nullopt;
}

SysfsFacts ReadSysfs(const std::string& sysRoot, const std::string& interfaceName) {
    SysfsFacts facts;
    // The name must be a single path component; a slash or ".." would lead out of class/net.
    if (interfaceName.empty() || interfaceName.find('/') != std::string::npos || interfaceName == "." ||
        interfaceName == "..")
        return facts;
    std::error_code error;
    fs::path netDir = fs::path(sysRoot) / "class/net" / interfaceName;
    // Resolves the link into the device tree. A virtual interface has no such entry, so it fails
    // here and returns with hasDevice false.
    fs::path device = fs::canonical(netDir / "device", error);
    if (error) return facts;
    facts.hasDevice = true;
    fs::path devices = fs::canonical(fs::path(sysRoot) / "devices", error);
    std::string full = device.string();
    // The slash in the comparison keeps a sibling folder with a longer name from matching, and the
    // + 1 skips it. For example /sys/devices/pci0000:00/0000:00:03.0 gives
    // "pci0000:00/0000:00:03.0". AdapterId hashes this text, so changing its form changes the ids
    // of hardware adapters.
    if (!error && full.starts_with(devices.string() + "/"))
        facts.busPath = full.substr(devices.string().size() + 1);
    else
        facts.busPath = full;
    fs::path driver = fs::canonical(device / "driver", error);
    if (!error) facts.driver = driver.filename().string();
    // The PCI function is the device itself or one above it (virtio-net sits below its PCI device).
    for (fs::path p = device; !p.empty() && p != p.root_path() && p != devices; p = p.parent_path()) {
        fs::path subsystem = fs::canonical(p / "subsystem", error);
        // Climbing goes on past levels of other subsystems and ends at the first PCI one, so the
        // function nearest the interface is taken and not a bridge above it.
        if (error || subsystem.filename() != "pci") continue;
        facts.pci = true;
        facts.pciAddress = p.filename().string();
        facts.vendor = static_cast<std::uint16_t>(Hex(ReadLine(p / "vendor")));
        facts.device = static_cast<std::uint16_t>(Hex(ReadLine(p / "device")));
        facts.subsystemVendor = static_cast<std::uint16_t>(Hex(ReadLine(p / "subsystem_vendor")));
        facts.subsystemDevice = static_cast<std::uint16_t>(Hex(ReadLine(p / "subsystem_device")));
        facts.revision = static_cast<std::uint8_t>(Hex(ReadLine(p / "revision")));
        facts.modalias = ReadLine(p / "modalias");
        unsigned domain = 0;
        // The parts are hexadecimal: "0000:00:1f.6" gives bus 0, slot 31, function 6. The domain
        // is parsed only to get past it.
        std::sscanf(facts.pciAddress.c_str(), "%x:%x:%x.%x", &domain, &facts.bus, &facts.slot, &facts.function);
        facts.pciGeneration = PciGenerationFromSpeed(ReadLine(p / "current_link_speed"));
        std::string width = ReadLine(p / "current_link_width");
        // stoul throws on text without a number, hence the digit test first. A width of 0 leaves
        // pciLanes unset.
        if (!width.empty() && width.find_first_not_of("0123456789") == std::string::npos && std::stoul(width) > 0)
            facts.pciLanes = static_cast<std::uint32_t>(std::stoul(width));
        break;
    }
    return facts;
}

// The subsystem's device comes before its vendor: device 0001 of vendor 1AF4 is written
// SUBSYS_00011AF4. Without PCI the driver is used, then the link kind, then "net", so a veth
// without a device becomes VIRTUAL\VETH.
std::u16string HardwareId(const SysfsFacts& facts, const std::string& kind) {
    if (facts.pci) {
        char text[64];
        std::snprintf(text, sizeof text, "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%04X%04X&REV_%02X", facts.vendor, facts.device,
                      facts.subsystemDevice, facts.subsystemVendor, facts.revision);
        return win::Utf8ToUtf16(text);
    }
    std::string driver = !facts.driver.empty() ? facts.driver : !kind.empty() ? kind : "net";
    std::string upper;
    for (char c : driver) upper.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c & ~0x20 : c));
    return win::Utf8ToUtf16((facts.hasDevice ? "NET\\" : "VIRTUAL\\") + upper);
}

std::u16string Location(const SysfsFacts& facts, const std::string& interfaceName) {
    if (!facts.pci) return win::Utf8ToUtf16("Interface " + interfaceName);
    // Printed in decimal, though sysfs writes the address in hex: slot 1f reads "device 31".
    return win::Utf8ToUtf16("PCI bus " + std::to_string(facts.bus) + ", device " + std::to_string(facts.slot) +
                            ", function " + std::to_string(facts.function));
}

// Either list is enough. Hex4 writes upper case and the configured vendors are lower case, so the
// vendor is lowered before the search.
bool IsMaker(const SysfsFacts& facts, const std::string& driver, const KernelConfig& config) {
    if (facts.pci) {
        std::string vendor = Lower(Hex4(facts.vendor));
        if (std::find(config.makerVendors.begin(), config.makerVendors.end(), vendor) != config.makerVendors.end())
            return true;
    }
    return !driver.empty() &&
           std::find(config.makerDrivers.begin(), config.makerDrivers.end(), driver) != config.makerDrivers.end();
}

bool MayBeAdapter(const Link& link, const KernelConfig& config, const std::set<std::string>& ours) {
    if (link.type != ARPHRD_ETHER || ours.count(link.name)) return false;
    // Tested before the general rule below, which would reject a veth for having a kind.
    if (link.kind == "veth")
        return std::find(config.makerDrivers.begin(), config.makerDrivers.end(), "veth") != config.makerDrivers.end();
    // Bonds, VLANs, bridges, tunnels, macvlans, ...: every link a driver of virtual links made.
    return link.kind.empty();
}

bool IsAdapter(const Link& link, const SysfsFacts& facts, const KernelConfig& config,
               const std::set<std::string>& ours) {
    if (!MayBeAdapter(link, config, ours)) return false;
    // A veth has no device below it and has already passed the settings test, so only the others
    // need hasDevice.
    return link.kind == "veth" || facts.hasDevice;
}

// The reference stays valid while other links are added, since a std::map does not move its
// entries; ReadView keeps pointers to them on that ground. It ends when Keep erases the entry.
const InterfaceFacts& FactsCache::Of(const Link& link) {
    auto key = std::make_pair(link.index, link.name);
    auto it = facts_.find(key);
    if (it != facts_.end()) return it->second;
    InterfaceFacts facts;
    facts.sysfs = ReadSysfs(sysRoot_, link.name);
    facts.hwdbName = HwdbName(facts.sysfs.modalias);
    return facts_.emplace(std::move(key), std::move(facts)).first->second;
}

// Call it before taking references with Of, because erasing an entry leaves references to it
// dangling.
void FactsCache::Keep(const std::vector<Link>& links) {
    std::set<std::pair<int, std::string>> live;
    for (auto& l : links) live.emplace(l.index, l.name);
    std::erase_if(facts_, [&](const auto& entry) { return !live.count(entry.first); });
}

// Hashes the six address bytes, "|" and the place, so two adapters with the same address in
// different places get different ids. Renaming an interface changes its id only when it has no bus
// path.
win::GUID AdapterId(const Mac& permanentMac, const std::string& busPath, const std::string& interfaceName) {
    // The length is given because an address may hold zero bytes, which would end a C string.
    std::string key(reinterpret_cast<const char*>(permanentMac.data()), 6);
    key += "|" + (busPath.empty() ? "net/" + interfaceName : busPath);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), digest, &length, EVP_md5(), nullptr);
    win::GUID id{};
    std::memcpy(&id, digest, sizeof id);
    // A name-based id (version 3, RFC 4122 variant).
    id.Data3 = static_cast<std::uint16_t>((id.Data3 & 0x0FFF) | 0x3000);
    // Keeps the low six bits and sets the top two to 10: 0xFF becomes 0xBF.
    id.Data4[0] = static_cast<std::uint8_t>((id.Data4[0] & 0x3F) | 0x80);
    return id;
}

std::string HwdbName(const std::string& modalias) {
    if (modalias.empty()) return {};
    udev* u = udev_new();
    if (u == nullptr) return {};
    std::string vendor, model;
    if (udev_hwdb* hwdb = udev_hwdb_new(u)) {
        udev_list_entry* entry = udev_hwdb_get_properties_list_entry(hwdb, modalias.c_str(), 0);
        for (; entry != nullptr; entry = udev_list_entry_get_next(entry)) {
            std::string name = udev_list_entry_get_name(entry);
            const char* value = udev_list_entry_get_value(entry);
            // Copied into std::string, since the entries belong to hwdb, which is released below.
            if (name == "ID_VENDOR_FROM_DATABASE" && value) vendor = value;
            if (name == "ID_MODEL_FROM_DATABASE" && value) model = value;
        }
        udev_hwdb_unref(hwdb);
    }
    udev_unref(u);
    // Half a name is not used: with either part absent the result is empty, and ReadView then
    // names the adapter by driver and interface.
    if (vendor.empty() || model.empty()) return {};
    return vendor + " " + model;
}

// Counts each base name separately: A, A, B gives "A", "A #2", "B". The numbers follow the input
// order, so a stable name needs a stable order, which ReadView gets by sorting.
std::vector<std::string> NumberDuplicates(const std::vector<std::string>& names) {
    std::map<std::string, int> seen;
    std::vector<std::string> out;
    for (const std::string& name : names) {
        int n = ++seen[name];
        out.push_back(n == 1 ? name : name + " #" + std::to_string(n));
    }
    return out;
}

}  // namespace kernel
