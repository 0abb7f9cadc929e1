/*
 * Decides whether a lock retry count may be stored, given as a number or as the text of a box, and
 * supplies the wording of the refusals. The text check trims and reads the digits, then hands the
 * value to the numeric check, so both ways in share one bound. It reports an error kind, which the
 * caller turns into a message separately.
 */
#include "forms/custom_settings_form.h"

#include "tvvtapi/custom_settings.h"

namespace forms {

const char16_t* CheckLockRetryCount(std::uint64_t count) {
    return count > tvvt::kMaxLockRetryCount ? kLockRetryCountTooLarge.data() : nullptr;
}

RetryCountCheck CheckLockRetryCountText(std::u16string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == u' ') ++begin;
    while (end > begin && text[end - 1] == u' ') --end;
    if (begin == end) return {RetryCountError::NotANumber, 0};
    std::uint64_t value = 0;
    // Every character is examined even after the value has passed the bound, so a long run of
    // digits ending in a letter is NotANumber, not TooLarge. Only spaces were trimmed: a tab, a
    // sign or an inner space is refused here.
    for (std::size_t i = begin; i < end; ++i) {
        char16_t c = text[i];
        if (c < u'0' || c > u'9') return {RetryCountError::NotANumber, 0};
        // Anything past the bound is refused; stop growing before it could wrap.
        if (value <= tvvt::kMaxLockRetryCount) value = value * 10 + (c - u'0');
    }
    if (CheckLockRetryCount(value) != nullptr) return {RetryCountError::TooLarge, 0};
    return {RetryCountError::None, static_cast<std::uint32_t>(value)};
}

std::u16string RetryCountErrorText(RetryCountError error) {
    switch (error) {
        case RetryCountError::NotANumber:
            return u"Please enter a positive integer.";
        case RetryCountError::TooLarge:
            return std::u16string(kLockRetryCountTooLarge);
        case RetryCountError::None:
            break;
    }
    return {};
}

std::u16string CnaTeamsExistText() {
    return u"802.3ad team(s) with CNA adapter already exists. Remove such adapters from 802.3ad team to set "
           u"\"Allow 802.3ad team over CNA\" setting.";
}

std::u16string SettingsNotStoredText() {
    return u"Set custom settings failed";
}

}  // namespace forms
