// What removing a member or a VLAN from a team leads to, with the questions and refusals.
#pragma once

#include "tvvtapi/records.h"

namespace forms {

inline constexpr char16_t kDeleteTeamForMemberQuestion[] =
    u"Deleting this adapter will result into deletion of the team. Proceed? ";
inline constexpr char16_t kDeleteTeamForVirtualQuestion[] =
    u"Deleting this virtual will result in deletion of the team. Do you want to proceed? ";
inline constexpr char16_t kLastMakerAdapterText[] = u"Team with no Trevik adapters is not allowed.";
inline constexpr char16_t kPrimaryRemovalText[] = u"Removal of the current primary adapter is not permissible.";

enum class MemberRemoval {
    Remove,            // the library may be asked
    DeletesTeam,       // the last member: the whole team goes, after the question
    LastMakerAdapter,  // refused
    PreferredPrimary,  // refused
};

// In this order: the last member, the team's only maker adapter, its preferred primary.
MemberRemoval CheckMemberRemoval(const tvvt::TeamRecord& team, const tvvt::AdapterRecord& member);
// The question (DeletesTeam) or the refusal's text; null for Remove.
const char16_t* MemberRemovalText(MemberRemoval removal);
// Removing a VLAN from a team with one VLAN or none deletes the team.
bool VirtualRemovalDeletesTeam(const tvvt::TeamRecord& team);

}  // namespace forms
