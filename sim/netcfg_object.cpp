// INetCfg over the machine: a configuration session, its components and its write lock.
#include <cstring>
#include <mutex>

#include "platform/netcfg.h"
#include "sim/com_classes.h"
#include "sim/machine.h"

namespace sim {

namespace {

// The view need not be terminated, so the terminator is written separately: "abc" takes 4 units, 8
// bytes. The caller owns the result and frees it with CoTaskMemFree.
char16_t* CoTaskText(std::u16string_view text) {
    auto* out = static_cast<char16_t*>(win::CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    out[text.size()] = 0;
    return out;
}

class NetCfgComponent final : public win::ComObject<win::INetCfgComponent> {
public:
    explicit NetCfgComponent(std::u16string id) : id_(std::move(id)) {}
    win::HRESULT GetDisplayName(char16_t** name) override {
        if (!name) return win::E_POINTER;
        *name = CoTaskText(id_);
        return win::S_OK;
    }
    win::HRESULT GetId(char16_t** id) override {
        if (!id) return win::E_POINTER;
        *id = CoTaskText(id_);
        return win::S_OK;
    }
    win::HRESULT GetInstanceGuid(win::GUID* id) override {
        if (!id) return win::E_POINTER;
        *id = win::GUID_NULL;
        return win::S_OK;
    }

private:
    std::u16string id_;
};

// The write lock of this process's machine. Another process's holder arrives with the state directory.
std::mutex g_lockMutex;
const void* g_lockOwner = nullptr;
std::u16string g_lockHolder;

class NetCfg final : public win::ComObject<win::INetCfg, win::INetCfgLock> {
public:
    explicit NetCfg(Machine& machine) : machine_(machine) {}
    ~NetCfg() override { ReleaseWriteLock(); }

    win::HRESULT Initialize(void*) override {
        if (win::DWORD fault = machine_.InjectedFault("INetCfg::Initialize")) return static_cast<win::HRESULT>(fault);
        if (initialized_) return win::NETCFG_E_ALREADY_INITIALIZED;
        initialized_ = true;
        return win::S_OK;
    }
    win::HRESULT Uninitialize() override {
        if (win::DWORD fault = machine_.InjectedFault("INetCfg::Uninitialize")) return static_cast<win::HRESULT>(fault);
        if (!initialized_) return win::NETCFG_E_NOT_INITIALIZED;
        initialized_ = false;
        return win::S_OK;
    }
    win::HRESULT Apply() override {
        if (win::DWORD fault = machine_.InjectedFault("INetCfg::Apply")) return static_cast<win::HRESULT>(fault);
        if (!initialized_) return win::NETCFG_E_NOT_INITIALIZED;
        return win::S_OK;
    }
    win::HRESULT Cancel() override {
        if (!initialized_) return win::NETCFG_E_NOT_INITIALIZED;
        return win::S_OK;
    }
    win::HRESULT FindComponent(const char16_t* componentId, win::INetCfgComponent** component) override {
        if (win::DWORD fault = machine_.InjectedFault("INetCfg::FindComponent")) return static_cast<win::HRESULT>(fault);
        if (component) *component = nullptr;
        if (!initialized_) return win::NETCFG_E_NOT_INITIALIZED;
        if (componentId == nullptr) return win::E_POINTER;
        if (!machine_.HasComponent(componentId)) return win::S_FALSE;
        if (component) *component = new NetCfgComponent(componentId);
        return win::S_OK;
    }

    win::HRESULT AcquireWriteLock(win::DWORD, const char16_t* client, char16_t** holder) override {
        if (win::DWORD fault = machine_.InjectedFault("INetCfgLock::AcquireWriteLock"))
            return static_cast<win::HRESULT>(fault);
        if (holder) *holder = nullptr;
        if (initialized_) return win::NETCFG_E_ALREADY_INITIALIZED;
        std::lock_guard lock(g_lockMutex);
        if (g_lockOwner != nullptr && g_lockOwner != this) {
            if (holder) *holder = CoTaskText(g_lockHolder);
            return win::S_FALSE;
        }
        g_lockOwner = this;
        g_lockHolder = client ? client : u"";
        return win::S_OK;
    }
    win::HRESULT ReleaseWriteLock() override {
        std::lock_guard lock(g_lockMutex);
        if (g_lockOwner == this) {
            g_lockOwner = nullptr;
            g_lockHolder.clear();
        }
        return win::S_OK;
    }
    win::HRESULT IsWriteLocked(char16_t** holder) override {
        std::lock_guard lock(g_lockMutex);
        if (holder) *holder = g_lockOwner ? CoTaskText(g_lockHolder) : nullptr;
        return g_lockOwner ? win::S_OK : win::S_FALSE;
    }

private:
    Machine& machine_;
    bool initialized_ = false;
};

}  // namespace

win::HRESULT CreateNetCfg(Machine& machine, win::REFIID iid, void** object) {
    if (win::DWORD fault = machine.InjectedFault("CoCreateInstance(CLSID_CNetCfg)")) return static_cast<win::HRESULT>(fault);
    auto* netCfg = new NetCfg(machine);
    win::HRESULT hr = netCfg->QueryInterface(iid, object);
    netCfg->Release();
    return hr;
}

}  // namespace sim
