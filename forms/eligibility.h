// Which adapters may be checked for a team of a given type, and why one may not.
#pragma once

#include <cstdint>

#include "tvvtapi/records.h"

namespace forms {

inline constexpr char16_t kAdapterNotSupportedText[] = u"Teaming is not supported for this adapter.";
inline constexpr char16_t kLacpNoCnaText[] = u"LACP team type is not supported for CNA.";
inline constexpr char16_t kLacpNoPartitionText[] = u"LACP team type is not supported for NIC partitions";
inline constexpr char16_t kTeamFullText[] = u"A team can have at most 16 adapters.";

// What the machine says, read by the caller: the adapter driver's version check and the
// 8023adOverCNA setting.
struct EligibilityFacts {
    bool driverVersionOk = true;
    bool allowCnaIn8023ad = false;
};

bool IsLinkAggregation(std::uint32_t teamType);
// A CNA function (unless allowed) or a NIC partition: no place in an 802.3ad team.
bool KeptOutOfLinkAggregation(const tvvt::AdapterRecord& adapter, bool allowCnaIn8023ad);

// Null when the adapter may be checked as one more member (`checked` are checked already);
// otherwise the text of the refusal.
const char16_t* CheckEligibility(const tvvt::AdapterRecord& adapter, std::uint32_t teamType, std::uint32_t checked,
                                 const EligibilityFacts& facts);

}  // namespace forms
