// The checks of the teaming custom settings, as the settings dialog and zvteam make them.
#pragma once

#include <cstdint>
#include <string_view>

namespace forms {

// The message shown for a lock retry count above the largest one allowed.
inline constexpr std::u16string_view kLockRetryCountTooLarge =
    u"The lock retry count must be a number from 0 to 3600 (one retry a second, at most an hour).";

// Null when `count` may be stored as the lock retry count, else the message that refuses it.
const char16_t* CheckLockRetryCount(std::uint64_t count);

}  // namespace forms
