// A zero-filled library heap block for one record, freed on every path.
#pragma once

#include <cstddef>

#include "tvvtapi/tvvtapi.h"

namespace tvvt {

template <class T>
class HeapBuffer {
public:
    explicit HeapBuffer(std::size_t bytes = sizeof(T)) {
        std::uint32_t error = 0;
        p_ = static_cast<T*>(tvvt_alloc(bytes, &error));
    }
    ~HeapBuffer() { tvvt_free(p_); }
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;

    explicit operator bool() const { return p_ != nullptr; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }

private:
    T* p_ = nullptr;
};

}  // namespace tvvt
