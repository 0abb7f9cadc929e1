// A machine's description: what the profile JSON says and what the state directory keeps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/properties.h"
#include "platform/guid.h"
#include "platform/machine.h"

namespace core {

// The maker's and the converged family's hardware-id prefixes (21 characters each).
inline constexpr char16_t kMakerHardwareIdPrefix[] = u"PCI\\VEN_F00D&DEV_C0DE";
inline constexpr char16_t kConvergedAdapterHardwareId[] = u"PCI\\VEN_F00D&DEV_CAFE";

enum class Cable { Connected, Unplugged };

// The switch port an adapter's cable leads to, as LACP sees it from the other end.
enum class SwitchLacp { Off, Active, Passive };
struct SwitchPortProfile {
    std::array<std::uint8_t, 6> system{};  // the switch's LACP system address
    std::uint16_t key = 1;                 // its operational key: ports with equal system and key aggregate
    std::uint16_t port = 0;
    std::uint16_t priority = 32768;
    SwitchLacp lacp = SwitchLacp::Active;
};

// What an adapter's miniport driver answers, besides the capability block.
struct DriverAnswers {
    std::uint32_t linkSpeedMbps = 1000;
    bool fullDuplex = true;
    std::uint32_t pciGeneration = 2;
    std::uint32_t pciLanes = 4;
    std::uint64_t bytesSent = 0;  // the counters when the machine starts
    std::uint64_t bytesReceived = 0;
    std::uint64_t trafficRate = 125000;         // bytes per second each way while the link is up
    std::vector<std::uint32_t> unansweredOids;  // these fail, whatever the device
};

struct AdapterProfile {
    win::GUID id{};
    std::u16string name;
    std::u16string hardwareId;
    std::u16string location;
    bool maker = false;  // the service counts it as the maker's without further test
    Cable cable = Cable::Connected;
    bool enabled = true;
    bool present = true;
    bool hasConnection = true;  // a network connection object exists for it
    std::uint8_t permanentMac[6]{};
    // A NETCON_STATUS that replaces the one its cable and enabled state give.
    std::optional<std::uint32_t> connectionStatus;
    std::u16string connectionName;  // empty: "Local Area Connection" numbered by position
    // What its driver answers about the function.
    bool cna = false;
    bool npar = false;
    std::uint32_t physicalFunctionKey = 0;
    std::uint64_t physicalDeviceKey = 0;
    std::uint32_t deviceOpenError = 0;  // Windows error when its device is opened; 0: it opens
    PropertySettings properties;        // its own advanced property values (others: the defaults)
    DriverAnswers driver;
    // The teaming driver's bind state for it as a team member: 0 operational; any other code means
    // it failed to join, and the driver leaves it out of the team's member entries.
    std::uint32_t bindError = 0;
    std::string ipAddress;  // IPv4 address of its network interface, empty for none
    std::string ipMask;
    std::optional<SwitchPortProfile> switchPort;  // none: nothing speaks LACP at the other end
};

struct OsVersion {
    std::uint32_t major = 6;
    std::uint32_t minor = 3;
    std::uint32_t build = 9600;
};

// A file of the system with its version block (none: the file has no version resource).
struct FileProfile {
    std::u16string path;  // relative to the system directory, or a full Windows path
    std::optional<std::array<std::uint16_t, 4>> version;
};

struct RegistryValueProfile {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct RegistryKeyProfile {
    std::u16string path;    // "HKLM\SYSTEM\..."
    bool readOnly = false;  // opening it for writing is refused
    std::vector<RegistryValueProfile> values;
};

struct VirtualProfile {
    win::GUID id{};
    std::u16string name;
    std::uint32_t tagged = 0;  // as stored: 1 tagged, anything else untagged
    std::uint32_t vlanId = 0;
    bool enabled = true;    // a disabled virtual adapter has no device and no interface
    std::string ipAddress;  // IPv4 address of its network interface, empty for none
    std::string ipMask;
};

struct TeamProfile {
    win::GUID id{};
    std::uint32_t type = 1;
    std::u16string name;
    std::uint32_t failbackType = 0;
    std::uint32_t distributionType = 0;
    std::uint32_t lacpMode = 0;
    std::uint32_t failbackDelay = 0;
    std::optional<win::GUID> preferredPrimary;
    std::optional<std::array<std::uint8_t, 6>> staticMac;
    std::vector<win::GUID> members;
    std::vector<VirtualProfile> virtuals;
    PropertySettings properties;  // every property of the table
};

// A named call that fails: with `code` (given as an HRESULT or a Windows error), after letting
// `after` calls pass, for `times` calls (negative: always).
struct FaultProfile {
    std::string call;  // "RegOpenKeyExW", "NotifyObject::ZvUiCreateTeam", or a prefix ending in '*'
    std::uint32_t code = 0;
    win::FaultKind kind = win::FaultKind::HResult;
    int times = -1;
    int after = 0;
};

// Another client holds the network-configuration write lock until `until` (seconds since the epoch).
struct LockHoldProfile {
    std::u16string holder;
    double until = 0;
};

struct Profile {
    std::vector<AdapterProfile> adapters;
    std::vector<std::u16string> components{u"zv_team_p"};  // installed network components
    bool netshell = true;                                  // "netshell.dll" loadable
    bool netshellFreeProperties = true;                    // ... and exporting NcFreeNetconProperties
    OsVersion os;
    std::u16string systemDirectory = u"C:\\Windows\\system32";
    std::vector<FileProfile> files;
    std::vector<RegistryKeyProfile> registry;
    std::vector<TeamProfile> teams;
    std::vector<FaultProfile> faults;
    std::vector<LockHoldProfile> lockHolds;
};

// A profile that cannot be used; the message names the field that is wrong ("adapters[2].id: ...").
class ProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Profile ParseProfile(const std::string& jsonText);
// The teaming service as it is installed on a machine, without adapters or teams: its driver files
// and their versions, its registry key, the network component and the connections module.
Profile ServiceProfile();
// The largest profile file read; a larger one, or anything but a regular file, is refused.
inline constexpr std::size_t kMaxProfileBytes = 16u * 1024 * 1024;
Profile LoadProfileFile(const std::string& path);
nlohmann::json ProfileToJson(const Profile& profile);
// One team as the profile writes it, and back (members not checked against any adapters).
nlohmann::json TeamToJson(const TeamProfile& team);
TeamProfile ParseTeam(const nlohmann::json& json, const std::string& where);
Profile ProfileFromJson(const nlohmann::json& json);

// Seconds since the epoch, as lock holds count them.
double WallClockSeconds();

// Names used in profiles and by the control tool.
std::string TeamTypeName(std::uint32_t type);  // "failsafe", ... or the number
std::optional<std::uint32_t> ConnectionStatusFromName(std::string_view name);
std::string ConnectionStatusName(std::uint32_t status);
// A fault's code from its text: "0x8007000E", "E_FAIL", "NETCFG_S_REBOOT", or decimal.
std::optional<std::uint32_t> ParseFaultCode(std::string_view text);
// The OIDs a profile may name as unanswered: "linkSpeed", ... or a number ("0xFF010119").
std::optional<std::uint32_t> OidFromName(std::string_view name);
std::string OidName(std::uint32_t oid);

}  // namespace core
