/*
 * Maps team type words to numbers and back through two tables: current words, used in both
 * directions, and older spellings, which are only read. A reading tells which table matched, so
 * that a caller knows when to call NoteOlderTeamType.
 */
#include "options/team_types.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

namespace zvopt {

namespace {

struct Spelling {
    std::string_view text;
    std::uint32_t type;
};

// TeamTypeChoices spells these words out separately, so a change here has to be made there too.
constexpr Spelling kWords[] = {
    {"failsafe", 1}, {"static", 2}, {"dynamic", 3}, {"vlan", 4}, {"slb", 5},
};

// What profiles, the tab and older documents called them.
constexpr Spelling kOlder[] = {
    {"802.3ad-static", 2},
    {"802.3ad-dynamic", 3},
    {"switch-independent", 5},
    {"Failsafe", 1},
    {"802.3ad Static", 2},
    {"802.3ad Dynamic", 3},
    {"Vlan", 4},
    {"Switch Independent Load Balancing", 5},
    {"1", 1},
    {"2", 2},
    {"3", 3},
    {"4", 4},
    {"5", 5},
};

}  // namespace

std::string_view TeamTypeWord(std::uint32_t type) {
    for (const Spelling& s : kWords)
        if (s.type == type) return s.text;
    return {};
}

std::string TeamTypeChoices(bool withVlan) {
    return withVlan ? "failsafe|static|dynamic|slb|vlan" : "failsafe|static|dynamic|slb";
}

std::optional<TeamTypeReading> ReadTeamType(std::string_view text, bool withVlan) {
    auto allowed = [&](std::uint32_t type) { return withVlan || type != 4; };
    // Matching is exact, including case: "failsafe" is current, "Failsafe" is found among the
    // older spellings, and "FAILSAFE" gives nothing.
    for (const Spelling& s : kWords)
        if (s.text == text && allowed(s.type)) return TeamTypeReading{s.type, false};
    for (const Spelling& s : kOlder)
        if (s.text == text && allowed(s.type)) return TeamTypeReading{s.type, true};
    return std::nullopt;
}

void NoteOlderTeamType(std::string_view where, std::string_view text, std::uint32_t type) {
    static std::mutex mutex;
    static std::set<std::string> noted;
    // The null character keeps place and spelling apart, so "ab" with "c" and "a" with "bc" remain
    // different keys.
    std::string key = std::string(where) + '\0' + std::string(text);
    {
        // Only the thread whose insert succeeds goes on to print; the lock is released before the
        // output.
        std::lock_guard<std::mutex> lock(mutex);
        if (!noted.insert(key).second) return;
    }
    std::string word(TeamTypeWord(type));
    std::fprintf(stderr, "%s: note: %s: team type \"%.*s\" is an older spelling; write \"%s\" instead\n",
                 program_invocation_short_name, std::string(where).c_str(), static_cast<int>(text.size()), text.data(),
                 word.c_str());
}

}  // namespace zvopt
