#include "sim/machine.h"

#include "platform/com.h"
#include "platform/module.h"
#include "platform/netcfg.h"
#include "platform/netcon.h"
#include "platform/setupapi.h"
#include "platform/text.h"
#include "sim/com_classes.h"
#include "tvvtapi/notify_object.h"

namespace sim {

Machine::Machine(Profile profile) : profile_(std::move(profile)) {}

Machine::~Machine() { Uninstall(); }

void Machine::Install() {
    win::SetCurrentMachine(this);
    win::CoRegisterClass(win::CLSID_CNetCfg, [this](win::REFIID iid, void** o) { return CreateNetCfg(*this, iid, o); });
    win::CoRegisterClass(win::CLSID_ConnectionManager,
                         [this](win::REFIID iid, void** o) { return CreateConnectionManager(*this, iid, o); });
    win::CoRegisterClass(tvvt::CLSID_CZvNotify,
                         [this](win::REFIID iid, void** o) { return CreateNotifyService(*this, iid, o); });
    if (Snapshot().netshell) {
        win::RegisterModule(u"netshell.dll",
                            {{"NcFreeNetconProperties", reinterpret_cast<win::FARPROC>(&win::NcFreeNetconPropertiesImpl)}});
    } else {
        win::UnregisterModule(u"netshell.dll");
    }
    installed_ = true;
}

void Machine::Uninstall() {
    if (!installed_) return;
    installed_ = false;
    win::CoRevokeClass(win::CLSID_CNetCfg);
    win::CoRevokeClass(win::CLSID_ConnectionManager);
    win::CoRevokeClass(tvvt::CLSID_CZvNotify);
    win::UnregisterModule(u"netshell.dll");
    if (win::CurrentMachine() == this) win::SetCurrentMachine(nullptr);
}

Profile Machine::Snapshot() const {
    std::lock_guard lock(mutex_);
    return profile_;
}

std::optional<AdapterProfile> Machine::FindAdapter(const win::GUID& id) const {
    std::lock_guard lock(mutex_);
    for (auto& a : profile_.adapters)
        if (a.id == id) return a;
    return std::nullopt;
}

bool Machine::HasComponent(std::u16string_view componentId) const {
    std::lock_guard lock(mutex_);
    for (auto& c : profile_.components) {
        if (c.size() == componentId.size() && win::WideCompareNoCase(c.c_str(), componentId.data(), c.size()) == 0)
            return true;
    }
    return false;
}

void Machine::InjectFault(const std::string& call, win::DWORD error, int times) {
    std::lock_guard lock(mutex_);
    faults_[call] = Fault{error, times};
}

void Machine::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

win::DWORD Machine::InjectedFault(std::string_view call) {
    std::lock_guard lock(mutex_);
    auto it = faults_.find(call);
    if (it == faults_.end()) return 0;
    win::DWORD error = it->second.error;
    if (it->second.remaining > 0 && --it->second.remaining == 0) faults_.erase(it);
    return error;
}

bool Machine::GetOsVersion(win::OSVERSIONINFOW& info) {
    std::lock_guard lock(mutex_);
    info.dwMajorVersion = profile_.os.major;
    info.dwMinorVersion = profile_.os.minor;
    info.dwBuildNumber = profile_.os.build;
    info.dwPlatformId = win::VER_PLATFORM_WIN32_NT;
    return true;
}

std::vector<win::NetDevice> Machine::NetDevices() {
    std::lock_guard lock(mutex_);
    std::vector<win::NetDevice> devices;
    for (std::size_t i = 0; i < profile_.adapters.size(); ++i) {
        const auto& a = profile_.adapters[i];
        win::NetDevice d;
        std::u16string serial = win::Utf8ToUtf16(win::GuidToUtf8(a.id).substr(1, 8));
        d.instanceId = a.hardwareId.substr(0, a.hardwareId.find(u"&REV_")) + u"\\4&" + serial + u"&0&00E0";
        d.description = a.name;
        d.hardwareId = a.hardwareId;
        d.location = a.location;
        d.netCfgInstanceId = a.id;
        d.configFlags = a.enabled ? 0 : win::CONFIGFLAG_DISABLED;
        d.present = a.present;
        devices.push_back(std::move(d));
    }
    return devices;
}

}  // namespace sim
