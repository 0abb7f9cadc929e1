// The checks of the teaming custom settings, as the settings dialog and zvteam make them, and the
// texts of the Custom Settings command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace forms {

// The message shown for a lock retry count above the largest one allowed.
inline constexpr std::u16string_view kLockRetryCountTooLarge =
    u"The lock retry count must be a number from 0 to 3600 (one retry a second, at most an hour).";

// Null when `count` may be stored as the lock retry count, else the message that refuses it.
const char16_t* CheckLockRetryCount(std::uint64_t count);

enum class RetryCountError { None, NotANumber, TooLarge };

struct RetryCountCheck {
    RetryCountError error;
    std::uint32_t count;  // valid only without an error
};

// The settings dialog's box: an unsigned decimal number, surrounding spaces allowed, within the
// bound.
RetryCountCheck CheckLockRetryCountText(std::u16string_view text);
// "Please enter a positive integer." for what is not a number, the bound's message past it.
std::u16string RetryCountErrorText(RetryCountError error);

// The Custom Settings command's messages (caption "Custom settings").
std::u16string CnaTeamsExistText();
std::u16string SettingsNotStoredText();

}  // namespace forms
