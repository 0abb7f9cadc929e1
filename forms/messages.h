// Texts that every front end shows alike.
#pragma once

namespace forms {

// The result 50044: the change is made, a reboot completes it.
inline constexpr char16_t kRebootWarningText[] =
    u"Another application is using the teamed adapter. System reboot is required to complete the operation.\n";
inline constexpr char16_t kBusyText[] = u"Teaming is busy on other operations.";

}  // namespace forms
