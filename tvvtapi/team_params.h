// The requests of the Create Team and Modify Team dialogs to the library.
#pragma once

#include <cstdint>

#include "platform/text.h"
#include "tvvtapi/mac_text.h"
#include "tvvtapi/records.h"

namespace tvvt {

inline constexpr std::size_t kMacTextUnits = 64;

// A record's six address bytes as the MAC text creation takes ("00-0e-1e-10-00-08").
inline void FormatMacText(const std::uint8_t (&mac)[6], char16_t (&text)[kMacTextUnits]) {
    win::WideCopyToField(text, kMacTextUnits, MacText(mac, false));
}
inline constexpr std::uint32_t kMaxFailbackDelay = 299;
inline constexpr std::uint32_t kMaxVlanId = 4094;

struct TeamCreateParams {
    char16_t name[kTeamNameUnits];  // empty: a generated name
    std::uint32_t type;
    std::uint32_t failbackType;
    std::uint32_t distributionType;
    std::uint32_t lacpMode;
    std::uint32_t failbackDelay;        // Failsafe teams only
    GUID preferredPrimary;              // all zero: none
    char16_t staticMac[kMacTextUnits];  // empty: the team's default address
    GUID members[kMaxMembers];
    std::uint32_t memberCount;
    PropertyValues properties;  // count 0: the defaults
};

struct TeamModifyParams {
    std::uint32_t type;
    std::uint32_t lacpMode;
    GUID teamId;
    char16_t name[kTeamNameUnits];  // empty: keep the name
    std::uint32_t failbackType;
    std::uint32_t distributionType;
    std::uint32_t failbackDelay;
    GUID preferredPrimary;  // all zero: none
    std::uint32_t hasStaticMac;
    char16_t staticMac[kMacTextUnits];
};

}  // namespace tvvt
