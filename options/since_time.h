// A point in time as journalctl --since takes it: "2026-12-25 17:00:00", "2026-12-25", "17:00",
// "yesterday", "today", "now", "-1h", "+30min", "2h 30min ago", "@1767000000", with " UTC" or "Z"
// for UTC (else local time); and our older "10m", "2h", "1d" for that long ago.
#pragma once

#include <ctime>
#include <optional>
#include <string_view>

namespace zvopt {

// Seconds since the epoch, relative words counted from `now`; nullopt when `text` is none of these.
std::optional<std::time_t> ParseSinceTime(std::string_view text, std::time_t now);

// What --since takes, for its error message.
inline constexpr const char* kSinceTimeForms =
    "'2026-12-25 17:00:00', '2026-12-25', '17:00', 'yesterday', 'today', '-1h', '2h 30min ago' or '@EPOCH'";

}  // namespace zvopt
