// Helpers for the machine's tests: a session with the teaming service as the library opens one,
// temporary state directories, machines of many adapters, and running the control tool.
#pragma once

#include <memory>
#include <string>

#include "core/machine.h"
#include "platform/com.h"
#include "platform/netcfg.h"
#include "tvvtapi/notify_object.h"

namespace simtest {

// A network-configuration session with the teaming service in it. Closing without Apply drops
// what the session changed.
class ServiceSession {
public:
    ServiceSession() = default;
    ~ServiceSession() { Close(false); }
    ServiceSession(const ServiceSession&) = delete;
    ServiceSession& operator=(const ServiceSession&) = delete;

    // S_OK, or the first failing step's answer (S_FALSE: the write lock is held by `holder`).
    win::HRESULT Open(bool writeLock, const char16_t* client = u"Tolvex CLIENT");
    // Returns Apply's answer when asked to apply, else S_OK.
    win::HRESULT Close(bool apply);

    tvvt::NotifyObject* operator->() const { return notify.Get(); }

    win::ComPtr<win::INetCfg> netCfg;
    win::ComPtr<win::INetCfgLock> lock;
    win::ComPtr<win::INetCfgComponent> component;
    win::ComPtr<tvvt::NotifyObject> notify;
    std::u16string holder;
    bool locked = false;
    bool initialized = false;
};

// A folder that is removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A machine of `count` present maker adapters with fresh ids, and nothing else.
core::Profile ProfileWithAdapters(int count);

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs the zvsim next to the test binary with the given (shell-quoted here) arguments.
ToolRun RunZvsim(const std::vector<std::string>& args);

std::unique_ptr<tvvt::TeamsList> Teams(ServiceSession& session);
std::unique_ptr<tvvt::AdaptersList> AllAdapters(ServiceSession& session);
std::unique_ptr<tvvt::AdaptersList> FreeAdapters(ServiceSession& session);
// A zero-filled team record of `type` named `name` with the given members.
std::unique_ptr<tvvt::TeamRecord> NewTeam(std::uint32_t type, std::u16string name,
                                          const std::vector<win::GUID>& members);

}  // namespace simtest
