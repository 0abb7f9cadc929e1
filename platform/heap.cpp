#include "platform/heap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/machine.h"

namespace win {

namespace {

int g_processHeap;

#if defined(__SANITIZE_ADDRESS__)
#define ZV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_ASAN 1
#endif
#endif

#ifdef ZV_ASAN
#include <sanitizer/asan_interface.h>
// A kept block is poisoned: AddressSanitizer still reports any use of it after its free.
#define ZV_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define ZV_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define ZV_POISON(address, size) ((void)(address), (void)(size))
#define ZV_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

// Every block starts with its size; 16 bytes keep the allocator's alignment.
struct alignas(16) Header {
    std::size_t size;
};

// Freed large blocks (the 1 MB lists, the digest reader's buffer) wait for the next request of
// their size, as a process heap keeps its pages: giving them back to the system and taking them
// again costs a page fault for every page. Under AddressSanitizer a kept block stays poisoned
// until it is handed out again.
class KeptBlocks {
public:
    static constexpr std::size_t kLarge = 64 * 1024;
    // Enough for the blocks one operation holds at once: a restore's image, the digest reader's
    // 2 MiB, the configuration kept to go back to and the teams lists of a VLAN step (7.2 MB). With
    // less, the block freed last (the image) is given back and the next restore faults it in again.
    static constexpr std::size_t kMaxBytes = 8 * 1024 * 1024;

    Header* Take(std::size_t size) {
        std::lock_guard lock(mutex_);
        for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
            if ((*it)->size != size) continue;
            Header* block = *it;
            blocks_.erase(it);
            bytes_ -= size;
            ZV_UNPOISON(block + 1, size);
            return block;
        }
        return nullptr;
    }
    bool Keep(Header* block) {
        std::lock_guard lock(mutex_);
        if (bytes_ + block->size > kMaxBytes) return false;
        ZV_POISON(block + 1, block->size);
        blocks_.push_back(block);
        bytes_ += block->size;
        return true;
    }

private:
    std::mutex mutex_;
    std::vector<Header*> blocks_;
    std::size_t bytes_ = 0;
};

KeptBlocks* Kept() {
    // Never destroyed: blocks are freed until the very end of the process.
    static auto* kept = new KeptBlocks;
    return kept;
}

}  // namespace

HANDLE GetProcessHeap() {
    return &g_processHeap;
}

void* HeapAlloc(HANDLE heap, DWORD flags, std::size_t size) {
    if (heap != &g_processHeap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (DWORD fault = InjectedFault("HeapAlloc")) {
        SetLastError(fault);
        return nullptr;
    }
    bool zero = (flags & HEAP_ZERO_MEMORY) != 0;
    Header* block = size >= KeptBlocks::kLarge && Kept() ? Kept()->Take(size) : nullptr;
    if (block != nullptr) {
        if (zero) std::memset(block + 1, 0, size);
        return block + 1;
    }
    std::size_t total = sizeof(Header) + (size == 0 ? 1 : size);
    block = size <= SIZE_MAX - sizeof(Header) - 1
                ? static_cast<Header*>(zero ? std::calloc(1, total) : std::malloc(total))
                : nullptr;
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->size = size;
    return block + 1;
}

BOOL HeapFree(HANDLE heap, DWORD, void* memory) {
    if (heap != &g_processHeap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (memory == nullptr) return 1;
    Header* block = static_cast<Header*>(memory) - 1;
    if (block->size >= KeptBlocks::kLarge && Kept() && Kept()->Keep(block)) return 1;
    std::free(block);
    return 1;
}

}  // namespace win
