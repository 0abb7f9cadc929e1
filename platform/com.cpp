/*
 * Keeps the state behind the small COM layer. Each thread has its own apartment count and last
 * error, while class factories sit in one process-wide map under a mutex. CoCreateInstance
 * succeeds after the calling thread is initialised and the class is registered; the factory then
 * makes the object and answers for the interface.
 */
#include "platform/com.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace win {

namespace {

// `model` has a meaning only while `count` is above zero; the next first initialisation overwrites
// it.
struct Apartment {
    int count = 0;
    DWORD model = 0;
};
thread_local Apartment t_apartment;
thread_local DWORD t_lastError = 0;

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::map<GUID, ClassFactory>& Classes() {
    static std::map<GUID, ClassFactory> classes;
    return classes;
}
std::atomic<long> g_liveObjects{0};

}  // namespace

DWORD GetLastError() {
    return t_lastError;
}
void SetLastError(DWORD error) {
    t_lastError = error;
}

HRESULT CoInitializeEx(void*, DWORD coInit) {
    DWORD model = (coInit & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    if (t_apartment.count == 0) {
        t_apartment.model = model;
        t_apartment.count = 1;
        return S_OK;
    }
    // A refused call leaves the count alone, so it must not be paired with CoUninitialize.
    if (t_apartment.model != model) return RPC_E_CHANGED_MODE;
    ++t_apartment.count;
    return S_FALSE;
}

void CoUninitialize() {
    if (t_apartment.count > 0) --t_apartment.count;
}

int CoThreadInitCount() {
    return t_apartment.count;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (t_apartment.count == 0) return CO_E_NOTINITIALIZED;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // The factory is copied and run after the lock is released, so it may itself create or
    // register classes without deadlocking.
    ClassFactory factory;
    {
        std::lock_guard lock(RegistryMutex());
        auto it = Classes().find(clsid);
        if (it == Classes().end()) return REGDB_E_CLASSNOTREG;
        factory = it->second;
    }
    return factory(iid, object);
}

void CoRegisterClass(REFCLSID clsid, ClassFactory factory) {
    std::lock_guard lock(RegistryMutex());
    Classes()[clsid] = std::move(factory);
}

void CoRevokeClass(REFCLSID clsid) {
    std::lock_guard lock(RegistryMutex());
    Classes().erase(clsid);
}

void CoRevokeAllClasses() {
    std::lock_guard lock(RegistryMutex());
    Classes().clear();
}

void* CoTaskMemAlloc(std::size_t size) {
    // malloc(0) may return null, which a caller would take for lack of memory.
    return std::malloc(size == 0 ? 1 : size);
}
void CoTaskMemFree(void* block) {
    std::free(block);
}

long ComLiveObjectCount() {
    return g_liveObjects.load();
}

namespace detail {
void ComObjectCreated() {
    ++g_liveObjects;
}
void ComObjectDestroyed() {
    --g_liveObjects;
}
}  // namespace detail

}  // namespace win
