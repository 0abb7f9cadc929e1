// The per-call bundle of network-configuration objects, write lock and notify object.
#pragma once

#include <cstdint>

#include "platform/netcfg.h"
#include "tvvtapi/notify_object.h"
#include "tvvtapi/result_codes.h"

namespace tvvt {

struct TeamingContext {
    win::INetCfg* netcfg;
    win::INetCfgComponent* component;
    win::INetCfgLock* lock;  // only when the write lock was requested
    NotifyObject* notify;
    std::uint32_t lockHeld;
};

// Opens a context; `writeLock` for operations that change the configuration. The calling thread
// must have initialised COM. After a failure the context is cleared and needs no closing.
ResultCode tvvt_open_context(TeamingContext* context, bool writeLock);
// Applies the configuration and releases everything; a cleared context is left alone.
ResultCode tvvt_close_context(TeamingContext* context);

// Closes the context when it goes out of scope.
class ContextGuard {
public:
    explicit ContextGuard(TeamingContext& context) : context_(context) {}
    ~ContextGuard() { tvvt_close_context(&context_); }
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;

private:
    TeamingContext& context_;
};

// Runs `operation(context)` on a context of its own and closes it; a failed open is returned as is.
template <class Operation>
ResultCode RunInContext(bool writeLock, Operation operation) {
    TeamingContext context;
    if (ResultCode open = tvvt_open_context(&context, writeLock); open != TVVT_SUCCESS) return open;
    ResultCode result = operation(context);
    tvvt_close_context(&context);
    return result;
}

}  // namespace tvvt
