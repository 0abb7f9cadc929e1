// A minimal COM: result codes, IUnknown, ComPtr, per-thread apartments and the class registry.
#pragma once

#include <atomic>
#include <functional>
#include <tuple>
#include <utility>

#include "platform/guid.h"
#include "platform/types.h"

namespace win {

// HRESULTs
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
    return error == 0 || static_cast<HRESULT>(error) < 0 ? static_cast<HRESULT>(error)
                                                         : static_cast<HRESULT>((error & 0x0000FFFF) | 0x80070000);
}

// Apartment models and class contexts.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

// Creates an object of a registered class on a thread that has initialised COM.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID iid, void** object);

void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* block);

// --- The class registry (filled by the machine) ---------------------------------------------

// Creates one object of a class and queries it for `iid`.
using ClassFactory = std::function<HRESULT(REFIID iid, void** object)>;
void CoRegisterClass(REFCLSID clsid, ClassFactory factory);
void CoRevokeClass(REFCLSID clsid);
void CoRevokeAllClasses();

// --- Observation, for tests and the machine's bookkeeping ------------------------------------

// How many times the calling thread has initialised COM and not yet uninitialised it.
int CoThreadInitCount();
// COM objects made with ComObject that are still alive in this process.
long ComLiveObjectCount();

namespace detail {
void ComObjectCreated();
void ComObjectDestroyed();
}  // namespace detail

// Reference counting and QueryInterface for an implementation of one or more interfaces.
// Each interface must be given with its IID through InterfaceId<I>::value.
template <class I>
struct InterfaceId;

template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() { detail::ComObjectCreated(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown) {
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            (TryInterface<Interfaces>(iid, object) || ...);
        }
        if (*object == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObject() { detail::ComObjectDestroyed(); }

private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    template <class I>
    bool TryInterface(REFIID iid, void** object) {
        if (iid != InterfaceId<I>::value) return false;
        *object = static_cast<I*>(this);
        return true;
    }
    std::atomic<ULONG> refs_{1};
};

// Makes a new object and hands out the interface asked for, which then holds its only reference.
template <class T, class... Args>
HRESULT CreateComInstance(REFIID iid, void** object, Args&&... args) {
    T* made = new T(std::forward<Args>(args)...);
    HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

// Owning smart pointer over an interface.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already owns.
    static ComPtr Attach(T* raw) {
        ComPtr p;
        p.ptr_ = raw;
        return p;
    }
    ComPtr(const ComPtr& other) : ptr_(other.ptr_) {
        if (ptr_) ptr_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() {
        if (T* p = std::exchange(ptr_, nullptr)) p->Release();
    }
    T* Get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    T** Put() {
        Reset();
        return &ptr_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    T* Detach() { return std::exchange(ptr_, nullptr); }

private:
    T* ptr_ = nullptr;
};

}  // namespace win
