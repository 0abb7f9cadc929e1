// The user interface's trace routine: printf-style like the library's, and silent.
#pragma once

namespace views {

inline void UiTrace(const char16_t*, ...) {}

}  // namespace views
