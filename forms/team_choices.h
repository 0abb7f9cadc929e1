// The failback and distribution choices of the Create and Modify Team dialogs: what each team type
// offers on its three radio buttons and what the dialogs propose when the user chooses nothing.
#pragma once

#include <cstdint>

#include "tvvtapi/records.h"

namespace forms {

struct TeamChoices {
    std::uint32_t failbackType;
    std::uint32_t distributionType;
};

// A stored failback type above 2 reads as Auto Select, a distribution type above 2 as Auto Select.
std::uint32_t NormalFailback(std::uint32_t failbackType);
std::uint32_t NormalDistribution(std::uint32_t distributionType);

// Create Team: Failsafe fails back automatically to a preferred primary and not at all without one;
// the other types distribute automatically.
TeamChoices CreateChoices(std::uint32_t teamType, bool hasPreferredPrimary);
// Modify Team: the team's own choice while its type is kept, else the Create Team defaults.
TeamChoices ModifyChoices(const tvvt::TeamRecord& team, std::uint32_t teamType, bool hasPreferredPrimary);

// The group box and the three radio buttons: "Failback Type" (None, Preferred Primary, Auto Select)
// for Failsafe, "Distribution Type" (Auto Select, MAC Address Based, None) for the others.
struct ChoiceTexts {
    const char16_t* group;
    const char16_t* buttons[3];
};
ChoiceTexts ChoiceTextsFor(std::uint32_t teamType);
// The radio button (0 to 2) that shows the choice, and the choice a button makes.
int ChoiceButton(std::uint32_t teamType, const TeamChoices& choices);
TeamChoices ChoiceOfButton(std::uint32_t teamType, int button);
// Switch Independent Load Balancing always distributes: its "None" button stays disabled.
bool NoneButtonEnabled(std::uint32_t teamType);

// The Create Team dialog's help for a team type (RTF fragments), and its opening help.
const char16_t* CreateTeamHelp();
const char16_t* TeamTypeHelp(std::uint32_t teamType);

}  // namespace forms
