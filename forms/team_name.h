// Team and VLAN names: the character check with its message, duplicates, the default name.
#pragma once

#include <string>
#include <string_view>

#include "tvvtapi/records.h"

namespace forms {

inline constexpr char16_t kInvalidNameText[] =
    u"Not a valid name. Team or Virtual name must have atleast one alpha numeric character. Only alpha numeric, "
    u"space '-' and '_' are valid characters.";
inline constexpr char16_t kDuplicateTeamNameText[] =
    u"Please enter a new team name. Team with the same name already exists.";

// At most what a record's name field holds (259 characters).
std::u16string NameForRecord(std::u16string_view text);
// The library's name check on a text of any length.
bool IsValidName(std::u16string_view name);
// Some team of the list has exactly this name (case-sensitive); `except` is a team id not compared.
bool TeamNameTaken(const tvvt::TeamsList& teams, std::u16string_view name, const win::GUID* except = nullptr);
// "Team - N" from the number of teams plus one, the first that no team has.
std::u16string DefaultTeamName(const tvvt::TeamsList& teams);

}  // namespace forms
