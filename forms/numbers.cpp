/*
 * Turns decimal digits into a 32-bit number within inclusive bounds, with one template serving
 * both wide and narrow text. The failback delay is the same parse with fixed limits, and
 * DelayApplies tells a caller whether a team has a delay at all.
 */
#include "forms/numbers.h"

#include "tvvtapi/team_params.h"

namespace forms {

namespace {

template <class Char>
std::optional<std::uint32_t> Parse(std::basic_string_view<Char> text, std::uint32_t minimum, std::uint32_t maximum) {
    if (text.empty()) return std::nullopt;
    // Wider than the result on purpose: value is at most 4294967295 before each step, so ten times
    // that plus 9 still fits in 64 bits and the range test below sees the true number. Leading
    // zeros are accepted, so "007" gives 7.
    std::uint64_t value = 0;
    for (Char c : text) {
        if (c < Char('0') || c > Char('9')) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - Char('0'));
        // Past the largest 32-bit value nothing can come back into range.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (value < minimum || value > maximum) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::uint32_t> ParseNumber(std::u16string_view text, std::uint32_t minimum, std::uint32_t maximum) {
    return Parse(text, minimum, maximum);
}

std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t minimum, std::uint32_t maximum) {
    return Parse(text, minimum, maximum);
}

std::optional<std::uint32_t> ParseFailbackDelay(std::u16string_view text) {
    return ParseNumber(text, 0, tvvt::kMaxFailbackDelay);
}

bool DelayApplies(std::uint32_t teamType, std::uint32_t failbackType) {
    return teamType == tvvt::kTeamFailsafe && failbackType != tvvt::kFailbackNone;
}

}  // namespace forms
