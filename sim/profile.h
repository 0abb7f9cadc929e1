// A machine's description: what the profile JSON says and what the state directory keeps.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/guid.h"

namespace sim {

// The maker's and the converged family's hardware-id prefixes (21 characters each).
inline constexpr char16_t kMakerHardwareIdPrefix[] = u"PCI\\VEN_F00D&DEV_C0DE";
inline constexpr char16_t kConvergedAdapterHardwareId[] = u"PCI\\VEN_F00D&DEV_CAFE";

enum class Cable { Connected, Unplugged };

struct AdapterProfile {
    win::GUID id{};
    std::u16string name;
    std::u16string hardwareId;
    std::u16string location;
    bool maker = false;           // the service counts it as the maker's without further test
    Cable cable = Cable::Connected;
    bool enabled = true;
    bool present = true;
    bool hasConnection = true;    // a network connection object exists for it
    std::uint8_t permanentMac[6]{};
};

struct OsVersion {
    std::uint32_t major = 6;
    std::uint32_t minor = 3;
    std::uint32_t build = 9600;
};

struct Profile {
    std::vector<AdapterProfile> adapters;
    std::vector<std::u16string> components{u"zv_team_p"};  // installed network components
    bool netshell = true;                                     // "netshell.dll" loadable
    OsVersion os;
};

// A profile that cannot be used; the message names the field that is wrong ("adapters[2].id: ...").
class ProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Profile DefaultProfile();
const char* DefaultProfileText();
Profile ParseProfile(const std::string& jsonText);
Profile LoadProfileFile(const std::string& path);
nlohmann::json ProfileToJson(const Profile& profile);
Profile ProfileFromJson(const nlohmann::json& json);

}  // namespace sim
