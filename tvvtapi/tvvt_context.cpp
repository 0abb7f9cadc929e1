/*
 * Opens the network configuration session that team operations work in, closes it again, and
 * records changes. OpenConfig collects the COM objects step by step in an OpenedConfig, whose
 * destructor undoes as much as was reached. On success tvvt_open_context moves them into a plain
 * TeamingContext, and tvvt_close_context must later apply the configuration and release them.
 * Separately, a per-thread map of team names lets tvvt_record_change name a team for which it was
 * given only the id.
 */
#include <cstring>

#include <map>
#include <string>

#include "platform/changelog.h"
#include "platform/com.h"
#include "platform/guid.h"
#include "platform/synch.h"
#include "platform/text.h"
#include "tvvtapi/custom_settings.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/teaming_context.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

constexpr char16_t kClient[] = u"Tolvex CLIENT";

// Zeroing the context leaves notify null, so a later tvvt_close_context on it returns at once.
ResultCode Failed(TeamingContext* context, ResultCode result) {
    tvvt_debug_print(u"Failed init_com... err_code=%d\n", result);
    std::memset(context, 0, sizeof *context);
    return result;
}

// Tries for the write lock until it is taken or the retries run out; the last result.
win::HRESULT AcquireWithRetries(win::INetCfgLock* lock) {
    // This default stands when the registry holds no usable value, because the reader then leaves
    // its output alone. 60 retries mean up to 61 attempts with a one-second sleep between them.
    std::uint32_t retries = 60;
    tvvt_read_lock_retry_count(&retries);
    for (;;) {
        char16_t* holder = nullptr;
        win::HRESULT hr = lock->AcquireWriteLock(5, kClient, &holder);
        // The name string comes from the COM task allocator, so it is freed on each pass, whether
        // or not the lock was obtained.
        if (holder != nullptr) {
            tvvt_debug_print(u"NetConfigLock acquired by %s \n", holder);
            win::CoTaskMemFree(holder);
        }
        // S_FALSE, the answer while someone else holds the lock, is no error code but still not
        // S_OK, so it is retried like a failure.
        if (hr == win::S_OK || retries == 0) return hr;
        win::Sleep(1000);
        --retries;
    }
}

// Gives the write lock back, when it was taken, and drops the lock interface.
void ReleaseLock(TeamingContext* context) {
    if (context->lockHeld) {
        context->lock->ReleaseWriteLock();
        context->lock->Release();
        tvvt_debug_print(u"NetConfigLock released by Tolvex CLIENT\n");
    } else if (context->lock) {
        context->lock->Release();
    }
}

}  // namespace

// Undoes the steps in reverse: the component goes before Uninitialize, and the write lock is given
// back last. The two flags tell how far OpenConfig came.
OpenedConfig::~OpenedConfig() {
    component.Reset();
    if (initialized) netcfg->Uninitialize();
    if (lockHeld) {
        lock->ReleaseWriteLock();
        tvvt_debug_print(u"NetConfigLock released by Tolvex CLIENT\n");
    }
}

ResultCode OpenConfig(OpenedConfig& opened, bool writeLock) {
    win::HRESULT hr = win::CoCreateInstance(CLSID_CZvNotify, nullptr, win::CLSCTX_INPROC_SERVER, IID_IZvNotify,
                                            opened.notify.PutVoid());
    if (hr != win::S_OK) {
        tvvt_debug_print(u"CoCreateInstance for CLSID_CZvNotify failed: hr = 0x%08x\n", hr);
        opened.notify.Reset();
        // CO_E_NOTINITIALIZED means the calling thread has not initialized COM, which is the
        // caller's to put right, so it gets its own code.
        return hr == win::CO_E_NOTINITIALIZED ? TVVT_E_COM_INIT : TVVT_E_NOT_INSTALLED;
    }
    hr = win::CoCreateInstance(win::CLSID_CNetCfg, nullptr, win::CLSCTX_SERVER, win::IID_INetCfg,
                               opened.netcfg.PutVoid());
    if (hr != win::S_OK) {
        tvvt_debug_print(u"CoCreateInstance for CLSID_CNetCfg failed: hr = 0x%08x\n", hr);
        opened.netcfg.Reset();
        return TVVT_E_NOT_INSTALLED;
    }
    // The lock has to be held before Initialize, since INetCfg permits changes only to a session
    // that was initialized under it.
    if (writeLock) {
        hr = opened.netcfg->QueryInterface(win::IID_INetCfgLock, opened.lock.PutVoid());
        if (hr != win::S_OK) {
            tvvt_debug_print(u"QueryInterface for IID_INetCfgLock failed: hr = 0x%08x\n", hr);
            opened.lock.Reset();
            return TVVT_E_NOT_INSTALLED;
        }
        hr = AcquireWithRetries(opened.lock.Get());
        if (hr != win::S_OK) {
            tvvt_debug_print(
                u"Failed to acquire network-configuration write lock.\nPlease be sure any system network-configuration "
                u"property dialogs are closed.\n(Error = 0x%08x)\n",
                hr);
            return TVVT_E_NETCFG_LOCK;
        }
        // Set only once the lock is really held, so the destructor does not release one that was
        // refused.
        opened.lockHeld = true;
    }
    tvvt_debug_print(u"Initializing ... \n");
    hr = opened.netcfg->Initialize(nullptr);
    if (hr != win::S_OK) {
        tvvt_debug_print(u"Initialize of CLSID_CNetCfg failed: hr = 0x%08x\n", hr);
        return TVVT_E_NOT_INSTALLED;
    }
    opened.initialized = true;
    // FindComponent answers S_FALSE when the component is not installed, hence the comparison with
    // S_OK instead of a FAILED test.
    hr = opened.netcfg->FindComponent(u"zv_team_p", opened.component.Put());
    if (hr != win::S_OK) {
        tvvt_debug_print(u"FindComponent for CLSID_CNetCfg failed: hr = 0x%08x\n", hr);
        return TVVT_E_NOT_INSTALLED;
    }
    return TVVT_SUCCESS;
}

ResultCode tvvt_open_context(TeamingContext* context, bool writeLock) {
    std::memset(context, 0, sizeof *context);
    OpenedConfig opened;
    if (ResultCode open = OpenConfig(opened, writeLock); open != TVVT_SUCCESS) return Failed(context, open);
    win::HRESULT hr = opened.notify->ZvUiInitialize(opened.netcfg.Get(), opened.component.Get());
    if (hr != win::S_OK) {
        tvvt_debug_print(u"ZvUiInitialize failed: hr = %08x\n", hr);
        return Failed(context, TVVT_E_NOT_INSTALLED);
    }
    // The context owns them from here; tvvt_close_context undoes them.
    context->notify = opened.notify.Detach();
    context->netcfg = opened.netcfg.Detach();
    context->lock = opened.lock.Detach();
    context->component = opened.component.Detach();
    context->lockHeld = opened.lockHeld ? 1 : 0;
    // With both flags cleared, the destructor of opened no longer calls through the pointers that
    // were just detached.
    opened.lockHeld = false;
    opened.initialized = false;
    return TVVT_SUCCESS;
}

// applyFailed is both the code for a failed Apply and a switch: a caller that passes TVVT_SUCCESS
// gets TVVT_SUCCESS back even when Apply fails or asks for a reboot.
ResultCode tvvt_close_context(TeamingContext* context, ResultCode applyFailed) {
    // A null notify marks a context that failed to open or was already closed; the memset at the
    // end makes a second call stop here.
    if (context->notify == nullptr) return TVVT_SUCCESS;
    context->notify->ZvUiUninitialize();
    win::HRESULT applied = context->netcfg->Apply();
    ResultCode result = TVVT_SUCCESS;
    if (win::FAILED(applied)) {
        tvvt_debug_print(u"INetCfg::Apply failed: hr = 0x%08x\n", applied);
        result = applyFailed;
    } else if (applied == win::NETCFG_S_REBOOT && applyFailed != TVVT_SUCCESS) {
        result = TVVT_REBOOT_REQUIRED;
    }
    if (context->component) context->component->Release();
    ReleaseLock(context);
    context->netcfg->Uninitialize();
    context->netcfg->Release();
    context->notify->Release();
    std::memset(context, 0, sizeof *context);
    tvvt_debug_print(u"Uninitialization Successful \n");
    return result;
}

namespace {
// The names of the teams the library last read on this thread, for the record of a change.
thread_local std::map<GUID, std::u16string> t_teamNames;
}  // namespace

// Replaces the whole map, so teams missing from the latest list do not linger in it.
void tvvt_note_team_names(const TeamsList& teams) {
    t_teamNames.clear();
    for (std::uint32_t t = 0; t < TeamCount(teams); ++t)
        t_teamNames[teams.teams[t].id] = std::u16string(FieldText(teams.teams[t].name));
}

// A name in the note wins, and the map is consulted only when that name is empty. With event
// delete-team and team Lab the message reads delete-team "Lab": followed by the result number and
// its text; without a name the quoted part is left out.
void tvvt_record_change(const ChangeNote& note, ResultCode result) {
    win::ChangeEntry entry;
    entry.event = note.event;
    std::u16string name = note.teamName != nullptr ? std::u16string(note.teamName) : std::u16string();
    if (note.teamId != nullptr) {
        entry.teamId = win::GuidToUtf8(*note.teamId);
        if (auto it = t_teamNames.find(*note.teamId); name.empty() && it != t_teamNames.end()) name = it->second;
    }
    entry.team = win::Utf16ToUtf8(name);
    entry.result = result;
    entry.message = entry.event + (entry.team.empty() ? std::string() : " \"" + entry.team + "\"") + ": " +
                    std::to_string(result) + " " + win::Utf16ToUtf8(tvvt_get_result_text(result));
    win::RecordChange(std::move(entry));
}

}  // namespace tvvt
