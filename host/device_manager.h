// The device manager's side of the co-installer protocol: the machine's adapters, the device
// information set, the module and its add-pages request.
#pragma once

#include <string>
#include <vector>

#include "platform/guid.h"
#include "platform/setupapi.h"

namespace host {

struct AdapterDevice {
    std::u16string instanceId;
    std::u16string name;
    std::u16string hardwareId;
    std::u16string location;
    win::GUID id{};  // NetCfgInstanceId
    bool maker = false;
};

// The present adapters of the current machine, in device order.
std::vector<AdapterDevice> ListAdapters();

// The adapter named by `key` (exact name or braced GUID), or the first maker adapter when `key` is
// empty. Throws std::runtime_error with a sentence for the user when there is none.
AdapterDevice ChooseAdapter(const std::vector<AdapterDevice>& adapters, const std::string& key);

// A loaded co-installer module.
class CoInstallerModule {
public:
    // Throws std::runtime_error when the module or its entry cannot be loaded.
    explicit CoInstallerModule(const std::string& path);
    ~CoInstallerModule();
    CoInstallerModule(const CoInstallerModule&) = delete;
    CoInstallerModule& operator=(const CoInstallerModule&) = delete;

    win::DWORD Call(win::DI_FUNCTION function, win::HDEVINFO set, win::SP_DEVINFO_DATA* element);

private:
    void* handle_ = nullptr;
    using Entry = win::DWORD (*)(win::DI_FUNCTION, win::HDEVINFO, win::SP_DEVINFO_DATA*, void*);
    Entry entry_ = nullptr;
};

// The device information set and element of one adapter, with its add-pages request.
class DeviceElement {
public:
    // Throws std::runtime_error when the adapter is not in the machine's device list.
    explicit DeviceElement(const AdapterDevice& adapter);
    ~DeviceElement();
    DeviceElement(const DeviceElement&) = delete;
    DeviceElement& operator=(const DeviceElement&) = delete;

    // Asks the module for its advanced pages and returns the page handles it added.
    std::vector<win::HPROPSHEETPAGE> RequestAdvancedPages(CoInstallerModule& module);

private:
    win::HDEVINFO set_ = nullptr;
    win::SP_DEVINFO_DATA element_{};
};

}  // namespace host
