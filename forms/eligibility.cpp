/*
 * Tells whether an adapter may join a team by returning the first refusal that applies: driver
 * version, then the link aggregation rules, then the member limit. That order decides which
 * message is given when several apply.
 */
#include "forms/eligibility.h"

#include "tvvtapi/adapter_kind.h"

namespace forms {

bool IsLinkAggregation(std::uint32_t teamType) {
    return teamType == tvvt::kTeam8023adStatic || teamType == tvvt::kTeam8023adDynamic;
}

// The same two conditions CheckEligibility tests one by one, so change them together. Allowing CNA
// does not excuse a NIC partition.
bool KeptOutOfLinkAggregation(const tvvt::AdapterRecord& adapter, bool allowCnaIn8023ad) {
    return (adapter.cnaEnabled != 0 && !allowCnaIn8023ad) || adapter.nicPartition != 0;
}

const char16_t* CheckEligibility(const tvvt::AdapterRecord& adapter, std::uint32_t teamType, std::uint32_t checked,
                                 const EligibilityFacts& facts) {
    if (tvvt::tvvt_has_maker_prefix(adapter) && !facts.driverVersionOk) return kAdapterNotSupportedText;
    if (IsLinkAggregation(teamType)) {
        if (adapter.cnaEnabled != 0 && !facts.allowCnaIn8023ad) return kLacpNoCnaText;
        if (adapter.nicPartition != 0) return kLacpNoPartitionText;
    }
    // The request carries 16 member ids: a 17th would not fit.
    if (checked >= tvvt::kMaxMembers) return kTeamFullText;
    return nullptr;
}

}  // namespace forms
