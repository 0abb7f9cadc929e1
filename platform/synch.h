// Waiting.
#pragma once

#include "platform/types.h"

namespace win {

void Sleep(DWORD milliseconds);
// Milliseconds slept by Sleep in this process so far (the machine's clock for waits).
unsigned long long SleptMilliseconds();

}  // namespace win
