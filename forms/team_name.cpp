/*
 * Shortens, checks and proposes names for teams. The proposal reuses the duplicate test, which
 * compares with the name fields of the listed teams.
 */
#include "forms/team_name.h"

#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

namespace forms {

std::u16string NameForRecord(std::u16string_view text) {
    // One unit of the field stays free for the terminator. A shorter or empty text comes back
    // whole.
    return std::u16string(text.substr(0, tvvt::kTeamNameUnits - 1));
}

bool IsValidName(std::u16string_view name) {
    // A NUL inside the text would end the library's walk early and pass what follows unchecked.
    if (name.find(u'\0') != std::u16string_view::npos) return false;
    return tvvt::tvvt_is_valid_name(std::u16string(name).c_str());
}

bool TeamNameTaken(const tvvt::TeamsList& teams, std::u16string_view name, const win::GUID* except) {
    for (std::uint32_t i = 0; i < tvvt::TeamCount(teams); ++i) {
        const tvvt::TeamRecord& team = teams.teams[i];
        if (except != nullptr && team.id == *except) continue;
        if (tvvt::FieldText(team.name) == name) return true;
    }
    return false;
}

std::u16string DefaultTeamName(const tvvt::TeamsList& teams) {
    // With two teams the search starts at "Team - 3" and moves to "Team - 4" if that is taken.
    for (std::uint32_t n = tvvt::TeamCount(teams) + 1;; ++n) {
        std::string ascii = "Team - " + std::to_string(n);
        std::u16string candidate(ascii.begin(), ascii.end());
        if (!TeamNameTaken(teams, candidate)) return candidate;
    }
}

}  // namespace forms
