/*
 * Plays the host in the co-installer exchange: it lists network adapters, picks one, loads a
 * module and asks it for property pages. The chosen adapter's instance id is the link between the
 * steps, because each device information set is opened anew and the element has to be found again
 * in it. The page request travels through the install parameters stored on that element: written
 * before the module is called, read back afterwards. The module and the device set are each
 * released by their owner's destructor.
 */
#include "host/device_manager.h"

#include <dlfcn.h>

#include <stdexcept>

#include "platform/machine.h"
#include "platform/text.h"

namespace host {

namespace {

std::u16string TextProperty(win::HDEVINFO set, win::SP_DEVINFO_DATA& element, win::DWORD property) {
    win::DWORD size = 0;
    // The first call only asks for the size, which is in bytes, hence the division when the buffer
    // is made.
    win::SetupDiGetDeviceRegistryPropertyW(set, &element, property, nullptr, nullptr, 0, &size);
    if (size == 0) return {};
    std::u16string text(size / sizeof(char16_t), u'\0');
    if (!win::SetupDiGetDeviceRegistryPropertyW(set, &element, property, nullptr,
                                                reinterpret_cast<win::BYTE*>(text.data()), size, nullptr))
        return {};
    // The text is cut at its first NUL. A hardware id property is a list of strings, so just its
    // first entry is kept.
    return text.substr(0, win::WideLengthBounded(text.c_str(), text.size()));
}

std::u16string InstanceId(win::HDEVINFO set, win::SP_DEVINFO_DATA& element) {
    win::DWORD size = 0;
    win::SetupDiGetDeviceInstanceIdW(set, &element, nullptr, 0, &size);
    std::u16string id(size, u'\0');
    if (size == 0 || !win::SetupDiGetDeviceInstanceIdW(set, &element, id.data(), size, nullptr)) return {};
    // Unlike the registry property size, this one counts characters and includes the terminator,
    // which is dropped here.
    id.resize(size - 1);
    return id;
}

bool IsMakerHardwareId(const std::u16string& hardwareId) {
    static constexpr char16_t kPrefix[] = u"PCI\\VEN_F00D";
    // The prefix is 12 characters long; the size test rules out shorter ids before the comparison,
    // which ignores case.
    return hardwareId.size() >= 12 && win::WideCompareNoCase(hardwareId.c_str(), kPrefix, 12) == 0;
}

}  // namespace

std::vector<AdapterDevice> ListAdapters() {
    std::vector<AdapterDevice> adapters;
    win::HDEVINFO set = win::SetupDiGetClassDevsW(&win::GUID_DEVCLASS_NET, nullptr, nullptr, win::DIGCF_PRESENT);
    if (set == win::INVALID_HANDLE_VALUE) return adapters;
    std::vector<win::NetDevice> devices =
        win::CurrentMachine() ? win::CurrentMachine()->NetDevices() : std::vector<win::NetDevice>{};
    win::SP_DEVINFO_DATA element{};
    // SetupAPI requires the structure size to be set before the element is passed to the
    // enumeration.
    element.cbSize = sizeof element;
    for (win::DWORD i = 0; win::SetupDiEnumDeviceInfo(set, i, &element); ++i) {
        AdapterDevice a;
        a.instanceId = InstanceId(set, element);
        a.name = TextProperty(set, element, win::SPDRP_DEVICEDESC);
        a.hardwareId = TextProperty(set, element, win::SPDRP_HARDWAREID);
        a.location = TextProperty(set, element, win::SPDRP_LOCATION_INFORMATION);
        // The GUID comes from the machine's own device list, matched by instance id. Without a
        // match it keeps its initial value.
        for (auto& d : devices)
            if (d.instanceId == a.instanceId) a.id = d.netCfgInstanceId;
        a.maker = IsMakerHardwareId(a.hardwareId);
        adapters.push_back(std::move(a));
    }
    win::SetupDiDestroyDeviceInfoList(set);
    return adapters;
}

AdapterDevice ChooseAdapter(const std::vector<AdapterDevice>& adapters, const std::string& key) {
    if (key.empty()) {
        for (auto& a : adapters)
            if (a.maker) return a;
        if (!adapters.empty()) return adapters.front();
        throw std::runtime_error("The machine has no network adapters.");
    }
    auto id = win::GuidFromUtf8(key);
    std::u16string name = win::Utf8ToUtf16(key);
    // Each adapter is tested for GUID and name together, so the first match in list order wins. A
    // key that is no GUID is compared as a name only.
    for (auto& a : adapters)
        if ((id && a.id == *id) || a.name == name) return a;
    throw std::runtime_error("No adapter is named " + key + " (see --list).");
}

CoInstallerModule::CoInstallerModule(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error("Cannot load the module " + path + ": " + dlerror());
    entry_ = reinterpret_cast<Entry>(dlsym(handle_, "tvCoTeamInstaller"));
    if (entry_ == nullptr) {
        // A constructor that throws gets no destructor call, so the handle has to be closed here.
        dlclose(handle_);
        throw std::runtime_error("The module " + path + " has no entry tvCoTeamInstaller.");
    }
}

CoInstallerModule::~CoInstallerModule() {
    dlclose(handle_);
}

win::DWORD CoInstallerModule::Call(win::DI_FUNCTION function, win::HDEVINFO set, win::SP_DEVINFO_DATA* element) {
    return entry_(function, set, element, nullptr);
}

DeviceElement::DeviceElement(const AdapterDevice& adapter) {
    set_ = win::SetupDiGetClassDevsW(&win::GUID_DEVCLASS_NET, nullptr, nullptr, win::DIGCF_PRESENT);
    element_.cbSize = sizeof element_;
    for (win::DWORD i = 0; win::SetupDiEnumDeviceInfo(set_, i, &element_); ++i) {
        // Returning at the match leaves the element filled with this adapter's data and the set
        // open, as the page request needs both.
        if (InstanceId(set_, element_) == adapter.instanceId) return;
    }
    // The destructor will not run after the throw, so the set is released by hand.
    win::SetupDiDestroyDeviceInfoList(set_);
    throw std::runtime_error("The adapter " + win::Utf16ToUtf8(adapter.name) + " is no longer present.");
}

DeviceElement::~DeviceElement() {
    win::SetupDiDestroyDeviceInfoList(set_);
}

std::vector<win::HPROPSHEETPAGE> DeviceElement::RequestAdvancedPages(CoInstallerModule& module) {
    win::SP_ADDPROPERTYPAGE_DATA request{};
    // The header size covers the header alone, while the size passed to the set call covers the
    // whole request.
    request.ClassInstallHeader.cbSize = sizeof(win::SP_CLASSINSTALL_HEADER);
    request.ClassInstallHeader.InstallFunction = win::DIF_ADDPROPERTYPAGE_ADVANCED;
    win::SetupDiSetClassInstallParamsW(set_, &element_, &request.ClassInstallHeader, sizeof request);
    module.Call(win::DIF_ADDPROPERTYPAGE_ADVANCED, set_, &element_);
    // A second structure receives the parameters as they stand after the module's call, including
    // the pages it added. If they cannot be read, the result is an empty list.
    win::SP_ADDPROPERTYPAGE_DATA answer{};
    answer.ClassInstallHeader.cbSize = sizeof(win::SP_CLASSINSTALL_HEADER);
    if (!win::SetupDiGetClassInstallParamsW(set_, &element_, &answer.ClassInstallHeader, sizeof answer, nullptr))
        return {};
    return {answer.DynamicPages, answer.DynamicPages + answer.NumDynamicPages};
}

}  // namespace host
