/*
 * Decides how the VLAN dialog opens, whether its id text is acceptable and what OK should lead to,
 * without touching a window. The opening choice depends on whether the team already has an
 * untagged VLAN and whether that is the one being edited. The id text is parsed first and then
 * passed to the numeric check, which callers with a ready number use directly. The OK decision
 * takes an id that has already passed and compares it with the values the dialog opened with.
 */
#include "forms/vlan_form.h"

#include "forms/team_name.h"
#include "platform/text.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

namespace forms {

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

VlanTypeChoice OpeningVlanType(VlanMode mode, const tvvt::TeamRecord* team, const win::GUID& virtualId) {
    // An adapter in no team takes tagged VLANs only, so it counts as having its untagged one; so
    // does the team that stands for an adapter's VLANs (its adapter in no team).
    bool untaggedExists = team == nullptr || team->type == tvvt::kTeamVlan;
    bool untaggedIsThisOne = false;
    if (team != nullptr) {
        for (std::uint32_t v = 0; v < tvvt::VirtualCount(*team); ++v) {
            if (team->virtuals[v].tagged != 0) continue;
            untaggedExists = true;
            if (mode == VlanMode::Modify && team->virtuals[v].id == virtualId) untaggedIsThisOne = true;
        }
    }
    if (mode == VlanMode::Add)
        return untaggedExists ? VlanTypeChoice{false, false, true, 1} : VlanTypeChoice{true, true, false, 0};
    // The team's untagged VLAN may stay untagged while being modified; another VLAN may not become
    // a second one.
    if (untaggedIsThisOne) return {true, true, false, 0};
    if (untaggedExists) return {false, false, true, 1};
    // No untagged VLAN exists yet, so the edited one opens as tagged but may be switched.
    return {false, true, true, 1};
}

VlanIdError CheckVlanId(bool tagged, std::int64_t id) {
    // The range test lets 0 through so that the next line can give it its own error: -1 and 4095
    // end here, 0 does not.
    if (tagged && (id < 0 || id > kMaxTaggedVlanId)) return VlanIdError::TaggedRange;
    if (tagged && id == 0) return VlanIdError::TaggedZero;
    if (!tagged && id != 0) return VlanIdError::UntaggedNonZero;
    return VlanIdError::None;
}

VlanIdCheck CheckVlanIdText(std::u16string_view text, bool tagged) {
    if (text.empty()) return {VlanIdError::Empty, 0};
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    bool negative = begin < end && text[begin] == u'-';
    if (negative) ++begin;
    // Reached by blanks alone or a lone minus sign. A text with no characters at all was reported
    // as Empty above.
    if (begin == end) return {VlanIdError::NotANumber, 0};
    // Saturates far above any valid id, so a long number stays out of range instead of wrapping.
    constexpr std::int64_t kCeiling = 1'000'000'000'000;
    std::int64_t value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        char16_t c = text[i];
        if (c < u'0' || c > u'9') return {VlanIdError::NotANumber, 0};
        // A value still below the ceiling grows to less than ten times it, which fits easily in 64
        // bits; the next digit then pins it to the ceiling.
        value = value >= kCeiling ? kCeiling : value * 10 + (c - u'0');
    }
    if (negative) value = -value;
    VlanIdError error = CheckVlanId(tagged, value);
    // The id is narrowed only after passing the check, so a negative or oversized number is never
    // cast. " 007 " gives 7 for a tagged VLAN.
    return {error, error == VlanIdError::None ? static_cast<std::uint32_t>(value) : 0};
}

std::u16string VlanIdErrorText(VlanIdError error) {
    switch (error) {
        case VlanIdError::Empty:
        case VlanIdError::NotANumber:
            return u"Please enter a valid vlan id.";
        case VlanIdError::TaggedRange:
            return win::FormatWide(u"Invalid VLAN Id. Tagged VLAN Id must be in the range %d to %d (both inclusive)", 1,
                                   static_cast<int>(kMaxTaggedVlanId));
        case VlanIdError::TaggedZero:
            return u"VLAN Id 0 is not allowed for a tagged VLAN type";
        case VlanIdError::UntaggedNonZero:
            return u"A non-zero VLAN Id is not allowed for an untagged VLAN type ";
        case VlanIdError::None:
            break;
    }
    return {};
}

VlanOkAction DecideVlanOk(VlanMode mode, std::u16string_view name, std::uint32_t vlanId, std::uint32_t taggedFlag,
                          const VlanInitial& initial) {
    bool valid = IsValidName(name);
    if (mode == VlanMode::Add) return name.empty() || valid ? VlanOkAction::Add : VlanOkAction::NameRejected;
    bool changed = name != initial.name || vlanId != initial.vlanId || taggedFlag != initial.tagged;
    // This comes before the name verdict, so an unchanged name that the check would reject still
    // closes without a message.
    if (!changed) return VlanOkAction::NoChange;
    return valid ? VlanOkAction::Modify : VlanOkAction::NameRejected;
}

std::u16string LibraryErrorText(std::uint32_t code) {
    return win::FormatWide(u"Error: %d - %s", static_cast<int>(code), tvvt::tvvt_get_result_text(code));
}

}  // namespace forms
