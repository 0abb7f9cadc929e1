/*
 * Runs the checks on a team form in the order of kTeamCheckOrder and stops at the first failure,
 * which TeamCheckText turns into a message. The name and the delay are copied to the result only
 * after all checks have passed, so a failed result carries an empty name and a delay of 0.
 */
#include "forms/team_form.h"

#include "forms/modify_changes.h"
#include "forms/numbers.h"
#include "forms/team_name.h"

namespace forms {

bool Passes(TeamCheck check, const TeamFormInput& input) {
    switch (check) {
        case TeamCheck::EnabledMember:
            // Absent and false differ: without a value there is nothing to check, while a stored
            // false fails.
            return !input.hasEnabledMember || *input.hasEnabledMember;
        case TeamCheck::Name:
            return !input.name || IsValidName(*input.name);
        case TeamCheck::PreferredPrimary:
            return !input.primaryMayBeTaken || input.primaryMayBeTaken();
        case TeamCheck::FailbackDelay:
            return !input.delayText || ParseFailbackDelay(*input.delayText).has_value();
    }
    return true;
}

const char16_t* TeamCheckText(TeamCheck check) {
    switch (check) {
        case TeamCheck::EnabledMember:
            return kNoEnabledMakerText;
        case TeamCheck::Name:
            return kInvalidNameText;
        case TeamCheck::PreferredPrimary:
            return kPrimaryNotEnabledText;
        case TeamCheck::FailbackDelay:
            return kFailbackDelayRangeText;
    }
    return u"";
}

TeamFormResult CheckTeamForm(const TeamFormInput& input) {
    TeamFormResult result;
    for (TeamCheck check : kTeamCheckOrder) {
        if (!Passes(check, input)) {
            result.failed = check;
            return result;
        }
    }
    if (input.name) result.name = *input.name;
    // Read without a test because the loop has already parsed this same text successfully. Taking
    // FailbackDelay out of kTeamCheckOrder would remove that guarantee.
    if (input.delayText) result.delay = *ParseFailbackDelay(*input.delayText);
    return result;
}

}  // namespace forms
