// The per-call bundle of network-configuration objects, write lock and notify object.
#pragma once

#include <cstdint>
#include <new>

#include "platform/com.h"
#include "platform/netcfg.h"
#include "tvvtapi/notify_object.h"
#include "tvvtapi/records.h"
#include "tvvtapi/result_codes.h"

namespace tvvt {

struct TeamingContext {
    win::INetCfg* netcfg;
    win::INetCfgComponent* component;
    win::INetCfgLock* lock;  // only when the write lock was requested
    NotifyObject* notify;
    std::uint32_t lockHeld;
};

// The configuration-open sequence every use of the teaming service starts with: the notify object,
// the network configuration, its write lock when asked for, Initialize and the teaming component.
// Each failed step is logged. What is open when the holder goes is undone in reverse order.
struct OpenedConfig {
    OpenedConfig() = default;
    ~OpenedConfig();
    OpenedConfig(const OpenedConfig&) = delete;
    OpenedConfig& operator=(const OpenedConfig&) = delete;

    win::ComPtr<NotifyObject> notify;
    win::ComPtr<win::INetCfg> netcfg;
    win::ComPtr<win::INetCfgLock> lock;
    win::ComPtr<win::INetCfgComponent> component;
    bool lockHeld = false;
    bool initialized = false;
};
// 50000; 50059 when the lock stayed with another client, TVVT_E_COM_INIT when COM is not
// initialised on the thread, otherwise 50043 (not installed).
ResultCode OpenConfig(OpenedConfig& opened, bool writeLock);

// Opens a context; `writeLock` for operations that change the configuration. The calling thread
// must have initialised COM. After a failure the context is cleared and needs no closing.
ResultCode tvvt_open_context(TeamingContext* context, bool writeLock);
// Applies the configuration and releases everything; a cleared context is left alone (50000).
// The result is Apply's, for an operation that changed something: 50000; 50044 when Apply asks for
// a reboot (the change is made); `applyFailed` when Apply fails (the change is lost; the HRESULT is
// logged). A reading operation passes 50000 and gets 50000 whatever Apply says: it lost nothing.
ResultCode tvvt_close_context(TeamingContext* context, ResultCode applyFailed = TVVT_SUCCESS);

// An operation's result once its context is closed: a failure of its own stands; a success
// becomes the close's failure, or a reboot answer when either asked for one.
inline ResultCode ResultAfterClose(ResultCode result, ResultCode closed) {
    bool done = result == TVVT_SUCCESS || result == TVVT_REBOOT_REQUIRED;
    if (!done) return result;
    if (closed != TVVT_SUCCESS && closed != TVVT_REBOOT_REQUIRED) return closed;
    return result == TVVT_REBOOT_REQUIRED || closed == TVVT_REBOOT_REQUIRED ? TVVT_REBOOT_REQUIRED : TVVT_SUCCESS;
}

// The library's buffers come from its checked heap; should anything below still run out of memory,
// it is 50001 like any other failed allocation, and the context is closed all the same.
template <class Operation>
ResultCode RunGuarded(Operation& operation, TeamingContext& context) {
    try {
        return operation(context);
    } catch (const std::bad_alloc&) {
        return TVVT_E_ALLOC_FAILED;
    }
}

// Runs `operation(context)` on a context of its own and closes it without examining Apply: for
// reading operations (a changing one uses RunChange). A failed open is returned as is.
template <class Operation>
ResultCode RunInContext(bool writeLock, Operation operation) {
    TeamingContext context;
    if (ResultCode open = tvvt_open_context(&context, writeLock); open != TVVT_SUCCESS) return open;
    ResultCode result = RunGuarded(operation, context);
    tvvt_close_context(&context);
    return result;
}

// What a change is, for the record of changes: its event name and the team it is about.
struct ChangeNote {
    const char* event;
    const win::GUID* teamId = nullptr;
    const char16_t* teamName = nullptr;  // when the caller gives one
};
// Records a change and its result (the journal, the log file); the team's name comes from the
// note or from the last teams list the library read in this thread.
void tvvt_record_change(const ChangeNote& note, ResultCode result);
// Remembers the names of the teams of a list the library read, for the record of a change.
void tvvt_note_team_names(const TeamsList& teams);

// Runs a changing `operation(context)` under the write lock. Its success stands only when Apply
// makes it the machine's: a failing Apply gives `applyFailed`, Apply's reboot answer 50044.
template <class Operation>
ResultCode RunChange(ResultCode applyFailed, Operation operation) {
    TeamingContext context;
    if (ResultCode open = tvvt_open_context(&context, true); open != TVVT_SUCCESS) return open;
    ResultCode result = RunGuarded(operation, context);
    return ResultAfterClose(result, tvvt_close_context(&context, applyFailed));
}

// The same, and the change goes to the record of changes with its result.
template <class Operation>
ResultCode RunChange(const ChangeNote& note, ResultCode applyFailed, Operation operation) {
    ResultCode result = RunChange(applyFailed, operation);
    tvvt_record_change(note, result);
    return result;
}

}  // namespace tvvt
