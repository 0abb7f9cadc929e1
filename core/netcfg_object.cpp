// INetCfg over the machine: a configuration session, its components and its write lock.
#include <chrono>
#include <cstring>
#include <thread>

#include "core/com_classes.h"
#include "core/machine.h"
#include "core/session.h"
#include "platform/machine.h"
#include "platform/netcfg.h"
#include "platform/text.h"

namespace core {

namespace {

using win::HRESULT;

// Copies the text into memory from the COM task allocator, because the caller of a COM method
// frees a returned string with CoTaskMemFree. The view carries no terminator of its own, so one
// extra unit is allocated and set to zero: u"zv_team_p" has 9 units and takes 20 bytes.
char16_t* CoTaskText(std::u16string_view text) {
    auto* out = static_cast<char16_t*>(win::CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    out[text.size()] = 0;
    return out;
}

class NetCfgComponent final : public win::ComObject<win::INetCfgComponent> {
public:
    explicit NetCfgComponent(std::u16string id) : id_(std::move(id)) {}
    HRESULT GetDisplayName(char16_t** name) override {
        if (!name) return win::E_POINTER;
        *name = CoTaskText(id_ == u"zv_team_p" ? u"Trevik Advanced Network Teaming Protocol" : id_);
        return win::S_OK;
    }
    HRESULT GetId(char16_t** id) override {
        if (!id) return win::E_POINTER;
        *id = CoTaskText(id_);
        return win::S_OK;
    }
    HRESULT GetInstanceGuid(win::GUID* id) override {
        if (!id) return win::E_POINTER;
        // A stable id per component name.
        *id = win::GUID{0x7e5a7000, 0xf00d, 0x4c0d, {0x8e, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(id_.size())}};
        return win::S_OK;
    }

private:
    std::u16string id_;
};

// One client's configuration session. The write lock has to be taken before Initialize, since
// AcquireWriteLock refuses an initialized session. Initialize takes a snapshot of the machine,
// changes collect in session_ and mark it dirty, and Apply commits its teams. Cancel and
// Uninitialize drop what was not applied, and neither gives up the lock.
class NetCfg final : public win::ComObject<win::INetCfg, win::INetCfgLock, ISimSession> {
public:
    explicit NetCfg(Machine& machine) : session_(machine) {}

    // The pointer leads into this object, so it must not be used after the object is released.
    Session* GetSession() override { return &session_; }

    HRESULT Initialize(void*) override {
        // Any nonzero injected code ends the call here, success codes included; only Apply carries
        // on after one.
        if (HRESULT hr = win::InjectedHresult("INetCfg::Initialize")) return hr;
        if (session_.initialized) return win::NETCFG_E_ALREADY_INITIALIZED;
        session_.Take(session_.machine.SharedSnapshot());
        session_.dirty = false;
        session_.reloading.clear();
        session_.initialized = true;
        return win::S_OK;
    }
    HRESULT Uninitialize() override {
        if (HRESULT hr = win::InjectedHresult("INetCfg::Uninitialize")) return hr;
        if (!session_.initialized) return win::NETCFG_E_NOT_INITIALIZED;
        // Whatever was not applied is dropped.
        session_.initialized = false;
        session_.dirty = false;
        // Lets go of the snapshot. The methods that read State() check `initialized` first, so
        // they don't reach the empty session.
        session_.Take(nullptr);
        return win::S_OK;
    }
    HRESULT Apply() override {
        // An injected failure applies nothing; an injected success code (NETCFG_S_REBOOT) is the
        // answer of an Apply that did its work, as a real one's would be.
        HRESULT answer = win::InjectedHresult("INetCfg::Apply");
        if (win::FAILED(answer)) return answer;
        if (!session_.initialized) return win::NETCFG_E_NOT_INITIALIZED;
        // Checked before the lock, so an Apply with nothing to commit succeeds even for a client
        // that holds no write lock.
        if (!session_.dirty) return answer;
        if (!session_.Writable()) return win::NETCFG_E_NO_WRITE_LOCK;
        try {
            // A state that cannot be written (disk full, read-only folder) is a change not made.
            if (HRESULT hr = session_.machine.CommitTeams(session_.State().teams); win::FAILED(hr)) return hr;
        } catch (const std::exception&) {
            return win::E_FAIL;
        }
        // Reached only after a successful commit; after a failure the session stays dirty and a
        // later Apply tries the same teams again.
        session_.dirty = false;
        return answer;
    }
    HRESULT Cancel() override {
        if (HRESULT hr = win::InjectedHresult("INetCfg::Cancel")) return hr;
        if (!session_.initialized) return win::NETCFG_E_NOT_INITIALIZED;
        // Takes the machine's state as it is now, which may be newer than what Initialize saw.
        session_.Take(session_.machine.SharedSnapshot());
        session_.dirty = false;
        session_.reloading.clear();
        return win::S_OK;
    }
    HRESULT FindComponent(const char16_t* componentId, win::INetCfgComponent** component) override {
        if (component) *component = nullptr;
        if (HRESULT hr = win::InjectedHresult("INetCfg::FindComponent")) return hr;
        if (!session_.initialized) return win::NETCFG_E_NOT_INITIALIZED;
        if (componentId == nullptr) return win::E_POINTER;
        std::u16string_view wanted(componentId);
        for (auto& c : session_.State().components) {
            // The sizes must match first, because the comparison covers only c.size() units:
            // without that check "zv_team_p2" would match "zv_team_p".
            if (c.size() == wanted.size() && win::WideCompareNoCase(c.c_str(), componentId, c.size()) == 0) {
                // A null `component` is allowed and only asks whether the component is present.
                if (component) *component = new NetCfgComponent(c);
                return win::S_OK;
            }
        }
        // S_FALSE passes a FAILED() test, so callers must compare with S_OK or look at the
        // pointer, which is null here.
        return win::S_FALSE;
    }

    HRESULT AcquireWriteLock(win::DWORD timeoutMs, const char16_t* client, char16_t** holder) override {
        if (holder) *holder = nullptr;
        if (HRESULT hr = win::InjectedHresult("INetCfgLock::AcquireWriteLock")) return hr;
        if (session_.initialized) return win::NETCFG_E_ALREADY_INITIALIZED;
        // Holds are not counted: a repeated call keeps the first hold and its client name, and a
        // single ReleaseWriteLock ends it.
        if (session_.lock) return win::S_OK;
        using Clock = std::chrono::steady_clock;
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::u16string current;
        // Tries before looking at the clock, so a timeout of 0 still makes one attempt. With 5 ms
        // the tries come at about 0, 2, 4 and 5 ms, the last sleep being cut to the time left.
        for (;;) {
            try {
                session_.lock = session_.machine.TryAcquireWriteLock(client ? client : u"", current);
            } catch (const std::exception&) {
                return win::E_FAIL;
            }
            if (session_.lock) {
                lockClient_ = client ? client : u"";
                return win::S_OK;
            }
            auto now = Clock::now();
            if (now >= deadline) break;
            std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(2)));
        }
        // Names the holder reported by the last failed try.
        if (holder) *holder = CoTaskText(current);
        return win::S_FALSE;
    }
    HRESULT ReleaseWriteLock() override {
        if (HRESULT hr = win::InjectedHresult("INetCfgLock::ReleaseWriteLock")) return hr;
        session_.lock.reset();
        return win::S_OK;
    }
    HRESULT IsWriteLocked(char16_t** holder) override {
        if (holder) *holder = nullptr;
        if (HRESULT hr = win::InjectedHresult("INetCfgLock::IsWriteLocked")) return hr;
        WriteLockState state = session_.machine.WriteLock();
        // This session's own hold takes precedence, so the answer names its client; 0 means the
        // hold is not timed.
        if (session_.lock) state = {true, lockClient_, 0};
        if (holder && state.held) *holder = CoTaskText(state.holder);
        return state.held ? win::S_OK : win::S_FALSE;
    }

private:
    Session session_;
    // Meaningful only while session_.lock is set, as releasing the lock leaves the old name here.
    std::u16string lockClient_;
};

}  // namespace

HRESULT CreateNetCfg(Machine& machine, win::REFIID iid, void** object) {
    if (HRESULT hr = win::InjectedHresult("CoCreateInstance(CLSID_CNetCfg)")) return hr;
    return win::CreateComInstance<NetCfg>(iid, object, machine);
}

}  // namespace core
