// The two machine-wide teaming settings, in the teaming service's registry key.
#pragma once

#include <cstdint>

#include "tvvtapi/records.h"
#include "tvvtapi/result_codes.h"

namespace tvvt {

struct CustomSettings {
    std::uint32_t lockRetryCount;      // NetConfLockWait
    std::uint32_t allow8023adOverCna;  // 8023adOverCNA, 0 or 1
};

inline constexpr std::uint32_t kDefaultLockRetryCount = 60;
// Retries are a second apart: more than an hour of waiting for the lock is never meant. A larger
// stored value is used as this one.
inline constexpr std::uint32_t kMaxLockRetryCount = 3600;

// The value accessors: true when the value was read (the variable is changed only then) or written.
// The lock retry count reads as at most kMaxLockRetryCount.
bool tvvt_read_lock_retry_count(std::uint32_t* count);
bool tvvt_write_lock_retry_count(std::uint32_t count);
bool tvvt_read_8023ad_over_cna(std::uint32_t* allow);
bool tvvt_write_8023ad_over_cna(std::uint32_t allow);

ResultCode tvvt_get_custom_settings(CustomSettings* settings);
ResultCode tvvt_set_custom_settings(const CustomSettings* settings);
// An 802.3ad team (type 2 or 3) with a member that reports the CNA flag.
bool tvvt_is_lacp_team_over_cna(const TeamRecord* team);

}  // namespace tvvt
