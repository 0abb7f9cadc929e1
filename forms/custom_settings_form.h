// The custom settings' window-free rules: the lock retry count as typed, and its bound.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace forms {

// Retries are a second apart: an hour is the longest wait for the network-configuration lock that
// still makes sense; more would leave every later change hanging for days.
inline constexpr std::uint32_t kMaxLockRetryCount = 3600;

enum class RetryCountError { None, NotANumber, TooLarge };

struct RetryCountCheck {
    RetryCountError error;
    std::uint32_t count;  // valid only without an error
};

// An unsigned decimal number, surrounding spaces allowed, at most kMaxLockRetryCount.
RetryCountCheck CheckLockRetryCountText(std::u16string_view text);
RetryCountError CheckLockRetryCount(std::uint64_t count);
std::u16string RetryCountErrorText(RetryCountError error);

// The Custom Settings command's messages (caption "Custom settings").
std::u16string CnaTeamsExistText();
std::u16string SettingsNotStoredText();

}  // namespace forms
