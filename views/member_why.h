// Why a team member is not carrying traffic: one rule set over what the teaming driver reports
// (bind code, link, LACP port states, the team's type and active member), shared by the Team Data
// view and zvteam so both say the same sentence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tvvtapi/driver_records.h"
#include "tvvtapi/records.h"

namespace views {

enum class MemberState { Active, Standby, Down, NotInAggregator, Unbound };

// "active", "standby", "down", "notInAggregator", "unbound".
const char* MemberStateName(MemberState state);

// What the rules look at for one member.
struct MemberFacts {
    std::uint32_t teamType = 0;
    // The driver lists the member among the team's bound members.
    bool listed = false;
    // The member's bind code (from its bind information).
    std::uint32_t bindError = 0;
    // The member's link; unknown when neither its own device nor the driver answered.
    std::optional<bool> link;
    // The member's LACP block (zero outside 802.3ad Dynamic teams).
    tvvt::LacpPortInfo lacp{};
    // This member is the one the team's status names active (Failsafe and Vlan teams).
    bool isActive = false;
    // The aggregator the active member is in (802.3ad Dynamic teams); none when no port carries.
    std::optional<std::uint32_t> activeAggregator;
    // How the sentence names the active member ("#2"); empty when none is active.
    std::u16string activeName;
};

struct MemberVerdict {
    MemberState state = MemberState::Active;
    std::u16string why;  // empty while the member carries traffic
};

MemberVerdict JudgeMember(const MemberFacts& facts);

// How a why-sentence names a member: "#2" when its name ends in "#N" and another member's name has
// the same text before it, else the whole name.
std::u16string ShortMemberName(const std::u16string& name, const std::vector<std::u16string>& teamMembers);

// The facts of one member of `team` from the driver's answers: the team's status, the member's
// bind information (absent when its query failed) and its own media state (kNotAvailable32 or
// absent when unknown).
MemberFacts MemberFactsOf(const tvvt::TeamRecord& team, std::uint32_t member, const tvvt::TeamStatus& status,
                          const tvvt::MemberBindInfo* bindInfo, std::optional<std::uint32_t> mediaState);

}  // namespace views
