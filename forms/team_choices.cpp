/*
 * Translates between the stored failback and distribution types and a group of three radio
 * buttons, and proposes values for new or changed teams. The team type decides which of the two
 * values is in use, and the other is set to a fixed neutral value so that a TeamChoices is
 * complete in both fields. The button order is written down in ChoiceTextsFor, ChoiceButton and
 * ChoiceOfButton, and the three must agree.
 */
#include "forms/team_choices.h"

namespace forms {

// Keeps the result within 0 to 2, which ChoiceButton relies on when it uses it as a button number.
// A stored 7 becomes 2.
std::uint32_t NormalFailback(std::uint32_t v) {
    return v > tvvt::kFailbackAutoSelect ? tvvt::kFailbackAutoSelect : v;
}

// Not a clamp like the one above: the highest distribution type is MAC based, so a stored 9 falls
// back to Auto Select instead of to the nearest value.
std::uint32_t NormalDistribution(std::uint32_t v) {
    return v > tvvt::kDistributionMacBased ? tvvt::kDistributionAutoSelect : v;
}

TeamChoices CreateChoices(std::uint32_t teamType, bool hasPreferredPrimary) {
    if (teamType == tvvt::kTeamFailsafe)
        return {hasPreferredPrimary ? tvvt::kFailbackAutoSelect : tvvt::kFailbackNone, tvvt::kDistributionAutoSelect};
    return {tvvt::kFailbackNone, tvvt::kDistributionAutoSelect};
}

TeamChoices ModifyChoices(const tvvt::TeamRecord& team, std::uint32_t teamType, bool hasPreferredPrimary) {
    // A stored choice carries over only while the type is kept. For a Failsafe team the missing
    // primary is tested before that, so a team stored with Auto Select gets None as soon as its
    // preferred primary is dropped, even though its type has not changed.
    bool sameType = teamType == team.type;
    if (teamType == tvvt::kTeamFailsafe) {
        if (!hasPreferredPrimary) return {tvvt::kFailbackNone, tvvt::kDistributionAutoSelect};
        return {sameType ? NormalFailback(team.failbackType) : tvvt::kFailbackAutoSelect,
                tvvt::kDistributionAutoSelect};
    }
    return {tvvt::kFailbackNone, sameType ? NormalDistribution(team.distributionType) : tvvt::kDistributionAutoSelect};
}

// The texts stand in button order: the index here is the number ChoiceButton returns.
ChoiceTexts ChoiceTextsFor(std::uint32_t teamType) {
    if (teamType == tvvt::kTeamFailsafe) return {u"Failback Type", {u"None", u"Preferred Primary", u"Auto Select"}};
    return {u"Distribution Type", {u"Auto Select", u"MAC Address Based", u"None"}};
}

// Failback types equal their button numbers, so they need only normalising. Distribution types do
// not: Auto Select is button 0 and None is button 2, hence the switch. An unknown distribution
// type shows as Auto Select, in line with NormalDistribution.
int ChoiceButton(std::uint32_t teamType, const TeamChoices& c) {
    if (teamType == tvvt::kTeamFailsafe) return static_cast<int>(NormalFailback(c.failbackType));
    switch (c.distributionType) {
        case tvvt::kDistributionNone:
            return 2;
        case tvvt::kDistributionMacBased:
            return 1;
        default:
            return 0;
    }
}

// The inverse of ChoiceButton. The button must be 0 to 2: it becomes the failback type directly or
// indexes the table below, and neither path checks it.
TeamChoices ChoiceOfButton(std::uint32_t teamType, int button) {
    if (teamType == tvvt::kTeamFailsafe) return {static_cast<std::uint32_t>(button), tvvt::kDistributionAutoSelect};
    static constexpr std::uint32_t kDistribution[3] = {tvvt::kDistributionAutoSelect, tvvt::kDistributionMacBased,
                                                       tvvt::kDistributionNone};
    return {tvvt::kFailbackNone, kDistribution[button]};
}

bool NoneButtonEnabled(std::uint32_t teamType) {
    return teamType != tvvt::kTeamSwitchIndependent;
}

const char16_t* CreateTeamHelp() {
    return u"{\\rtf1\\ansi {\\b Create Team \\b0 \\par - Select Team Type \\line - Select Adapters \\line - Select a "
           u"MAC "
           u"address or Use a default one \\line - Select a 'Preferred Primary Adapter' for the team \\line - If "
           u"'Preferred Primary Adapter' is selected, choose a failback type \\line - Failback delay can be from 0 to "
           u"299 "
           u"\\line - Click on 'Advanced' to set advanced team properties \\line ";
}

// Both link aggregation types share one text. An unknown type gives an empty string, not null, so
// the result can be used without a test.
const char16_t* TeamTypeHelp(std::uint32_t teamType) {
    switch (teamType) {
        case tvvt::kTeamFailsafe:
            return u"{\\rtf1\\ansi {\\b Failover Team \\b0 \\par - 1 to N physical adapters can be added in a team "
                   u"\\line - At a time only one of the adapters is \"active\" and rest of the adapters are in "
                   u"\"standby\" state \\line - When active adapter becomes non-operational, a ULP transparent "
                   u"failover to one of the standby adapters takes place \\line ";
        case tvvt::kTeam8023adStatic:
        case tvvt::kTeam8023adDynamic:
            return u"{\\rtf1\\ansi {\\b Link Aggregation Team \\b0 \\par - 1 to N physical adapters can be aggregated "
                   u"to form a 802.3ad team \\line - Must configure corresponding switch ports correctly \\line - "
                   u"Active or Passive LACP can be configured  \\line - 802.3ad team can be either dynamic or static "
                   u"\\line ";
        case tvvt::kTeamSwitchIndependent:
            return u"{\\rtf1\\ansi {\\b Switch Independent Load Balancing Team \\b0 \\par - 1 to N physical adapters "
                   u"can be added to team \\line ";
        default:
            return u"";
    }
}

}  // namespace forms
