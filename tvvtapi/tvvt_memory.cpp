/*
 * Allocates zero-filled blocks from the process heap and gives them back to it; tvvt_free accepts
 * null, and any other pointer must come from that heap.
 */
#include "platform/heap.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

// The error slot is required: it is written at once, so after a success it holds 0 and no stale
// value.
void* tvvt_alloc(std::size_t size, std::uint32_t* error) {
    *error = 0;
    win::HANDLE heap = win::GetProcessHeap();
    if (heap == nullptr) {
        *error = win::GetLastError();
        return nullptr;
    }
    void* block = win::HeapAlloc(heap, win::HEAP_ZERO_MEMORY, size);
    if (block == nullptr) *error = win::GetLastError();
    return block;
}

void tvvt_free(void* block) {
    if (block != nullptr) win::HeapFree(win::GetProcessHeap(), 0, block);
}

}  // namespace tvvt
