// The Configure Vlan dialog's window-free rules: the opening state of the VLAN type, the VLAN id
// checks in their order and what OK does with the name and the changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/guid.h"
#include "tvvtapi/records.h"

namespace forms {

enum class VlanMode : std::uint32_t { Add = 0, Modify = 1 };

inline constexpr std::uint32_t kMaxTaggedVlanId = 4094;
// Both text boxes of the dialog take at most this many characters.
inline constexpr std::size_t kVlanTextUnits = 259;

// The Tagged/UnTagged radio buttons when the dialog opens, and the tagged flag they stand for.
struct VlanTypeChoice {
    bool untaggedChecked;
    bool untaggedEnabled;
    bool taggedChecked;
    std::uint32_t taggedFlag;  // 1 Tagged, 0 UnTagged
};

// `team` is the target team as found in the teams list, null when there is none (the target is an
// adapter in no team). `virtualId` names the VLAN being changed (modify only).
VlanTypeChoice OpeningVlanType(VlanMode mode, const tvvt::TeamRecord* team, const win::GUID& virtualId);

enum class VlanIdError {
    None,
    Empty,            // "Please enter a valid vlan id."
    NotANumber,       // the same text: "abc" is not id 0
    TaggedRange,      // below 1 or above 4094, for a tagged VLAN
    TaggedZero,       // "VLAN Id 0 is not allowed for a tagged VLAN type"
    UntaggedNonZero,  // "A non-zero VLAN Id is not allowed for an untagged VLAN type "
};

struct VlanIdCheck {
    VlanIdError error;
    std::uint32_t id;  // valid only without an error
};

// The id box's text against the chosen type. Surrounding spaces are allowed; anything else that is
// not a decimal number (with an optional minus sign) is refused.
VlanIdCheck CheckVlanIdText(std::u16string_view text, bool tagged);
// An id already read as a number (zvteam's --id), against the type.
VlanIdError CheckVlanId(bool tagged, std::int64_t id);
std::u16string VlanIdErrorText(VlanIdError error);

// What OK does once the id has passed.
enum class VlanOkAction {
    Add,           // call tvvt_add_vlan
    Modify,        // call tvvt_modify_vlan
    NoChange,      // modify with nothing changed: no call, no message
    NameRejected,  // the name message; no call
};

struct VlanInitial {
    std::u16string name;
    std::uint32_t vlanId = 0;
    std::uint32_t tagged = 0;
};

// Add accepts an empty name (the library names the VLAN); modify requires a valid one, and is
// asked only when the name (exactly), the id or the tagged flag changed.
VlanOkAction DecideVlanOk(VlanMode mode, std::u16string_view name, std::uint32_t vlanId, std::uint32_t taggedFlag,
                          const VlanInitial& initial);

// "Error: %d - %s" with the code and its message.
std::u16string LibraryErrorText(std::uint32_t code);

}  // namespace forms
