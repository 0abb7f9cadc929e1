/*
 * Takes a snapshot of a team's settings and counts how many of them a filled-in form would change.
 * The snapshot holds the failback and distribution types in normalised form, so an odd stored
 * value is not by itself counted as an edit. The address and the preferred primary need more than
 * one comparison, so helpers reduce each to a yes or no that adds 0 or 1.
 */
#include "forms/modify_changes.h"

#include <cstring>

#include "forms/mac_text.h"
#include "forms/team_choices.h"
#include "tvvtapi/record_lookup.h"

namespace forms {

ModifyInitial InitialOf(const tvvt::TeamRecord& team) {
    ModifyInitial initial{};
    initial.name = std::u16string(tvvt::FieldText(team.name));
    initial.type = team.type;
    initial.lacpMode = team.lacpMode;
    // As the dialog shows them when it opens: a Failsafe team distributes automatically and the
    // others do not fail back, whatever the record holds in the field its type does not use.
    bool failsafe = team.type == tvvt::kTeamFailsafe;
    initial.failbackType = failsafe ? NormalFailback(team.failbackType) : tvvt::kFailbackNone;
    initial.distributionType = failsafe ? tvvt::kDistributionAutoSelect : NormalDistribution(team.distributionType);
    initial.failbackDelay = team.failbackDelay;
    initial.hasStaticMac = team.hasStaticMac != 0;
    initial.hasPreferredPrimary = team.hasPreferredPrimary != 0;
    std::memcpy(initial.staticMac, team.staticMac, 6);
    initial.primaryId = team.preferredPrimary.id;
    return initial;
}

namespace {

// Taking the default address counts only if a static one was set, and going from default to static
// counts whatever the text holds. With a static address already set, an empty text means
// untouched, while a text that names no bytes counts as a change. Bytes are compared, not
// spelling.
bool MacChanged(const ModifyInitial& initial, const ModifyForm& form) {
    if (form.useDefaultMac) return initial.hasStaticMac;
    if (!initial.hasStaticMac) return true;
    if (form.macText.empty()) return false;
    auto mac = ReadMacDigits(form.macText);
    return !mac || std::memcmp(mac->data(), initial.staticMac, 6) != 0;
}

bool PrimaryChanged(const ModifyInitial& initial, const ModifyForm& form) {
    switch (form.primary) {
        case ModifyForm::Primary::None:
            return initial.hasPreferredPrimary;
        // Typed text comes without an id to compare, so it counts even if it names the present
        // primary.
        case ModifyForm::Primary::Typed:
            return true;
        case ModifyForm::Primary::Member:
            // By id: two members may share a name.
            return !initial.hasPreferredPrimary || form.primaryId != initial.primaryId;
    }
    return true;
}

}  // namespace

int CountModifyChanges(const ModifyInitial& initial, const ModifyForm& form) {
    int changes = 0;
    changes += form.name != initial.name;
    changes += form.type != initial.type;
    changes += form.lacpMode != initial.lacpMode;
    changes += MacChanged(initial, form);
    changes += PrimaryChanged(initial, form);
    changes += form.failbackType != initial.failbackType;
    changes += form.distributionType != initial.distributionType;
    // The delay matters only for the type chosen in the form. A box without a valid number counts
    // as a change, and it must be tested before the value is read.
    if (form.type == tvvt::kTeamFailsafe) changes += !form.delay || *form.delay != initial.failbackDelay;
    return changes;
}

}  // namespace forms
