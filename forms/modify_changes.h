// What the Modify Team dialog holds at OK, and how many of the team's settings it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tvvtapi/records.h"

namespace forms {

struct ModifyForm {
    std::u16string name;
    std::uint32_t type = 0;
    std::uint32_t lacpMode = 0;
    bool useDefaultMac = true;
    std::u16string macText;  // the chosen or typed address
    enum class Primary { None, Member, Typed } primary = Primary::None;
    win::GUID primaryId{};  // the chosen member's id (Member only)
    std::uint32_t failbackType = 0;
    std::uint32_t distributionType = 0;
    std::optional<std::uint32_t> delay;  // nothing: the box is empty or holds no valid number
};

// The team's values when the dialog opened, the failback and distribution types as it shows them.
struct ModifyInitial {
    std::u16string name;
    std::uint32_t type, lacpMode, failbackType, distributionType, failbackDelay;
    bool hasStaticMac, hasPreferredPrimary;
    std::uint8_t staticMac[6];
    win::GUID primaryId;
};
ModifyInitial InitialOf(const tvvt::TeamRecord& team);

// One for each of: name (case-sensitive), type, LACP mode, a static address set or changed, the
// default address taken back, the preferred primary, failback type, distribution type, and the
// delay of a Failsafe team.
int CountModifyChanges(const ModifyInitial& initial, const ModifyForm& form);

inline constexpr char16_t kPrimaryNotEnabledText[] = u"Only enabled adapter can be selected as preferred primary.\n";
inline constexpr char16_t kModifyNoMemoryText[] = u"There is not enough memory to perform this operation\n";

}  // namespace forms
