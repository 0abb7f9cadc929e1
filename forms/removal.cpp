/*
 * Works out what taking a member or a VLAN out of a team would lead to and supplies the matching
 * question or refusal. It only reads the records, so it is to be asked before the removal is made.
 */
#include "forms/removal.h"

#include "tvvtapi/adapter_kind.h"
#include "tvvtapi/record_lookup.h"

namespace forms {

MemberRemoval CheckMemberRemoval(const tvvt::TeamRecord& team, const tvvt::AdapterRecord& member) {
    // Tested first, so a sole member leads to the deletion question even when it is also the last
    // maker adapter or the preferred primary.
    if (team.memberCount <= 1) return MemberRemoval::DeletesTeam;
    std::uint32_t makers = 0;
    for (std::uint32_t m = 0; m < tvvt::MemberCount(team); ++m) makers += tvvt::tvvt_is_maker_adapter(team.members[m]);
    // Only the maker adapter itself is held back: in a team of one maker adapter and two others,
    // either of the others passes this test.
    if (makers == 1 && tvvt::tvvt_is_maker_adapter(member)) return MemberRemoval::LastMakerAdapter;
    if (team.hasPreferredPrimary != 0 && team.preferredPrimary.id == member.id) return MemberRemoval::PreferredPrimary;
    return MemberRemoval::Remove;
}

const char16_t* MemberRemovalText(MemberRemoval removal) {
    switch (removal) {
        case MemberRemoval::DeletesTeam:
            return kDeleteTeamForMemberQuestion;
        case MemberRemoval::LastMakerAdapter:
            return kLastMakerAdapterText;
        case MemberRemoval::PreferredPrimary:
            return kPrimaryRemovalText;
        case MemberRemoval::Remove:
            break;
    }
    return nullptr;
}

bool VirtualRemovalDeletesTeam(const tvvt::TeamRecord& team) {
    return team.virtualCount <= 1;
}

}  // namespace forms
