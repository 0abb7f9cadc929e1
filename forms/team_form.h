// The checks a new or changed team passes before the library is called, in the one order the
// Create and Modify Team dialogs and zvteam make them: the first that fails is the one the user is
// told. A check whose input is absent has nothing to check and passes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace forms {

enum class TeamCheck {
    EnabledMember,     // a new team has at least one enabled maker adapter
    Name,              // the name has a character the library takes and no other
    PreferredPrimary,  // a changed preferred primary may be taken (it is enabled)
    FailbackDelay,     // the delay is a number from 0 to 299
};
inline constexpr TeamCheck kTeamCheckOrder[] = {TeamCheck::EnabledMember, TeamCheck::Name, TeamCheck::PreferredPrimary,
                                                TeamCheck::FailbackDelay};

struct TeamFormInput {
    std::optional<bool> hasEnabledMember;
    std::optional<std::u16string> name;       // as the record takes it (a dialog cuts what is typed)
    std::function<bool()> primaryMayBeTaken;  // asked only when its turn comes
    std::optional<std::u16string> delayText;  // as typed; only where a delay applies
};

bool Passes(TeamCheck check, const TeamFormInput& input);
// The message of a failed check.
const char16_t* TeamCheckText(TeamCheck check);

struct TeamFormResult {
    std::optional<TeamCheck> failed;  // the first check that failed
    std::u16string name;              // the name checked
    std::uint32_t delay = 0;          // the delay typed, 0 when none applies
};
// Every check in order, up to the first that fails.
TeamFormResult CheckTeamForm(const TeamFormInput& input);

inline constexpr char16_t kNoEnabledMakerText[] = u"Please select at least one enabled Trevik Adapter.";

}  // namespace forms
