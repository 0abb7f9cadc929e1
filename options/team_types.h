// The one spelling of team types on every command line, in documents, profiles and JSON output:
// failsafe, static, dynamic, vlan, slb. Older spellings (802.3ad-static, 802.3ad-dynamic,
// switch-independent, the numbers 1 to 5, the tab's names) are still read, with a note.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zvopt {

// The word of a team type (1 Failsafe .. 5 Switch Independent Load Balancing); empty for others.
std::string_view TeamTypeWord(std::uint32_t type);

// "failsafe|static|dynamic|slb", with "|vlan" when Vlan teams are meant too.
std::string TeamTypeChoices(bool withVlan);

struct TeamTypeReading {
    std::uint32_t type = 0;
    bool older = false;  // read from an older spelling
};

// A type word, or an older spelling of one; nothing for anything else. Vlan teams (4) only when
// `withVlan`.
std::optional<TeamTypeReading> ReadTeamType(std::string_view text, bool withVlan);

// On standard error, once per process and spelling: where an older spelling was read ("--type",
// "teams[0].type") and the word to write instead.
void NoteOlderTeamType(std::string_view where, std::string_view text, std::uint32_t type);

}  // namespace zvopt
