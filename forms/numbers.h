// Numbers typed into boxes: digits only, within a range; "abc", "" and overflow are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace forms {

inline constexpr char16_t kFailbackDelayRangeText[] = u"Please enter failback delay in range (0 to 299).";

// The value of a text of decimal digits that lies in [minimum, maximum]; nothing otherwise.
std::optional<std::uint32_t> ParseNumber(std::u16string_view text, std::uint32_t minimum, std::uint32_t maximum);
std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t minimum, std::uint32_t maximum);

// The failback delay, 0 to 299 seconds.
std::optional<std::uint32_t> ParseFailbackDelay(std::u16string_view text);
// A team of this type and failback type is given a delay; every other team gets 0.
bool DelayApplies(std::uint32_t teamType, std::uint32_t failbackType);

}  // namespace forms
