/*
 * Formats a printf-style message into a fixed stack buffer and sends it to the debugger.
 */
#include <cstdarg>

#include "platform/debugout.h"
#include "platform/text.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

void tvvt_debug_print(const char16_t* format, ...) {
    constexpr std::size_t kUnits = 2048;
    char16_t buffer[kUnits];
    va_list args;
    va_start(args, format);
    // The length passed leaves the last unit free for the terminator set below.
    int written = win::FormatWideV(buffer, kUnits - 1, format, args);
    va_end(args);
    // A long line is cut, not lost.
    if (written < 0 || written >= static_cast<int>(kUnits - 1)) buffer[kUnits - 1] = 0;
    win::OutputDebugStringW(buffer);
}

}  // namespace tvvt
