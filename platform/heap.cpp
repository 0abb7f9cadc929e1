#include "platform/heap.h"

#include <cstdlib>

#include "platform/machine.h"

namespace win {

namespace {
int g_processHeap;
}

HANDLE GetProcessHeap() { return &g_processHeap; }

void* HeapAlloc(HANDLE heap, DWORD flags, std::size_t size) {
    if (heap != &g_processHeap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (DWORD fault = InjectedFault("HeapAlloc")) {
        SetLastError(fault);
        return nullptr;
    }
    void* block = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, size == 0 ? 1 : size) : std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

BOOL HeapFree(HANDLE heap, DWORD, void* block) {
    if (heap != &g_processHeap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::free(block);
    return 1;
}

}  // namespace win
