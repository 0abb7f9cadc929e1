/*
 * Blocks the calling thread and adds the requested time, not the measured one, to a process-wide
 * total beforehand.
 */
#include "platform/synch.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace win {

namespace {
std::atomic<unsigned long long> g_slept{0};
}

void Sleep(DWORD milliseconds) {
    g_slept += milliseconds;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

unsigned long long SleptMilliseconds() {
    return g_slept.load();
}

}  // namespace win
