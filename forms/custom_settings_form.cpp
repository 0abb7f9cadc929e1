#include "forms/custom_settings_form.h"

#include "tvvtapi/custom_settings.h"

namespace forms {

const char16_t* CheckLockRetryCount(std::uint64_t count) {
    return count > tvvt::kMaxLockRetryCount ? kLockRetryCountTooLarge.data() : nullptr;
}

}  // namespace forms
