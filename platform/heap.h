// The process heap.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace win {

inline constexpr DWORD HEAP_ZERO_MEMORY = 0x8;

HANDLE GetProcessHeap();
void* HeapAlloc(HANDLE heap, DWORD flags, std::size_t size);
// The block must come from HeapAlloc, whose header sits just before it; null succeeds.
BOOL HeapFree(HANDLE heap, DWORD flags, void* block);

}  // namespace win
