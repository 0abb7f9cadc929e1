/*
 * Models device information sets as heap objects holding copies of the current machine's network
 * devices, plus install parameters for the set and for each device. A caller gets a set,
 * enumerates it to fill an SP_DEVINFO_DATA, and passes that back to read properties, open the
 * driver key or exchange parameters. The filled struct is a ticket, not a pointer: it carries a
 * position and the set's address, and Element checks both before use. Failures go through the last
 * error. A set has no locking and lives until SetupDiDestroyDeviceInfoList deletes it.
 */
#include "platform/setupapi.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/machine.h"

namespace win {

// The parameters are kept as raw bytes because their layout depends on the install function in the
// header. `writes` counts successful stores and clears, is not raised by rejected calls and is
// never reset.
struct ClassInstallParams {
    std::vector<BYTE> bytes;  // empty: none stored
    int writes = 0;
};

struct DeviceElement {
    NetDevice device;
    ClassInstallParams params;
};

// The elements are added only while SetupDiGetClassDevsW builds the set. Later code relies on
// this, since growing the vector would invalidate pointers returned by Element and shifting it
// would make tickets name other devices.
struct DEVINFO_SET {
    GUID classGuid{};
    std::vector<DeviceElement> elements;
    ClassInstallParams params;
};

namespace {

// Returns false so that BOOL functions can set the error and leave in one statement, the false
// converting to 0.
bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// The element named by `data`, or null (with the error set) when it is not one of the set's.
DeviceElement* Element(HDEVINFO set, const SP_DEVINFO_DATA* data) {
    if (data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        Fail(ERROR_INVALID_USER_BUFFER);
        return nullptr;
    }
    // DevInst is the index plus one, which leaves 0 to mean "not filled in". In a set of 2
    // devices, 1 and 2 are accepted and map to elements 0 and 1, while 3 is rejected. Reserved
    // must match the set's address, so a ticket from another live set fails even when its number
    // is in range.
    if (data->Reserved != reinterpret_cast<ULONG_PTR>(set) || data->DevInst == 0 ||
        data->DevInst > set->elements.size()) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return &set->elements[data->DevInst - 1];
}

// A null `data` selects the set's own parameters, which are separate from those of its elements. A
// null result means Element has already set the last error, so callers just return.
ClassInstallParams* ParamsOf(HDEVINFO set, const SP_DEVINFO_DATA* data) {
    if (data == nullptr) return &set->params;
    DeviceElement* element = Element(set, data);
    return element ? &element->params : nullptr;
}

}  // namespace

// The set starts without elements, so enumerating it ends at once with ERROR_NO_MORE_ITEMS.
HDEVINFO SetupDiCreateDeviceInfoList(const GUID* classGuid, HWND) {
    auto* set = new DEVINFO_SET;
    if (classGuid) set->classGuid = *classGuid;
    return set;
}

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const char16_t*, HWND, DWORD flags) {
    if (DWORD fault = InjectedError("SetupDiGetClassDevsW")) {
        SetLastError(fault);
        return static_cast<HDEVINFO>(INVALID_HANDLE_VALUE);
    }
    if (classGuid == nullptr && !(flags & DIGCF_ALLCLASSES)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<HDEVINFO>(INVALID_HANDLE_VALUE);
    }
    // From here on the call succeeds even if nothing matches: another class or no current machine
    // gives an empty set, not INVALID_HANDLE_VALUE. The caller must destroy that set as well.
    auto* set = new DEVINFO_SET;
    set->classGuid = classGuid ? *classGuid : GUID_DEVCLASS_NET;
    MachineBackend* machine = CurrentMachine();
    bool netClass = classGuid == nullptr || *classGuid == GUID_DEVCLASS_NET;
    if (machine != nullptr && netClass) {
        for (auto& device : machine->NetDevices()) {
            if ((flags & DIGCF_PRESENT) && !device.present) continue;
            set->elements.push_back({device, {}});
        }
    }
    return set;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    if (set == nullptr || set == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
    delete set;
    return 1;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data) {
    if (DWORD fault = InjectedError("SetupDiEnumDeviceInfo")) return Fail(fault);
    if (set == nullptr || set == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
    if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
    // This error is the normal end of an enumeration: callers raise the index from 0 until they
    // see it.
    if (index >= set->elements.size()) return Fail(ERROR_NO_MORE_ITEMS);
    data->ClassGuid = set->classGuid;
    data->DevInst = index + 1;
    data->Reserved = reinterpret_cast<ULONG_PTR>(set);
    return 1;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property, DWORD* regType,
                                       BYTE* buffer, DWORD bufferSize, DWORD* requiredSize) {
    if (DWORD fault = InjectedError("SetupDiGetDeviceRegistryPropertyW")) return Fail(fault);
    if (set == nullptr || set == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
    if (data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    DeviceElement* element = Element(set, data);
    if (element == nullptr) return 0;
    constexpr DWORD REG_SZ = 1, REG_DWORD = 4, REG_MULTI_SZ = 7;
    std::vector<BYTE> value;
    DWORD type = REG_SZ;
    // Sizes include the terminators, and a multi-string needs a second one to close its list. A
    // text of 3 characters takes 4 units (8 bytes) as REG_SZ and 5 units (10 bytes) as
    // REG_MULTI_SZ.
    auto text = [&](const std::u16string& s, bool multi) {
        std::u16string t = s;
        t.push_back(0);
        if (multi) t.push_back(0);
        value.resize(t.size() * sizeof(char16_t));
        std::memcpy(value.data(), t.data(), value.size());
    };
    switch (property) {
        case SPDRP_DEVICEDESC:
        case SPDRP_FRIENDLYNAME:
            text(element->device.description, false);
            break;
        case SPDRP_HARDWAREID:
            text(element->device.hardwareId, true);
            type = REG_MULTI_SZ;
            break;
        case SPDRP_LOCATION_INFORMATION:
            if (element->device.location.empty()) return Fail(ERROR_INVALID_DATA);
            text(element->device.location, false);
            break;
        case SPDRP_CONFIGFLAGS:
            value.resize(4);
            std::memcpy(value.data(), &element->device.configFlags, 4);
            type = REG_DWORD;
            break;
        default:
            return Fail(ERROR_INVALID_DATA);
    }
    // Type and size are written before the buffer check, so a first call with a null buffer can
    // learn them. Unlike RegQueryValueExW, that size query fails, with ERROR_INSUFFICIENT_BUFFER.
    if (regType) *regType = type;
    if (requiredSize) *requiredSize = static_cast<DWORD>(value.size());
    if (buffer == nullptr || bufferSize < value.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, value.data(), value.size());
    return 1;
}

BOOL SetupDiGetDeviceInstanceIdW(HDEVINFO set, SP_DEVINFO_DATA* data, char16_t* buffer, DWORD bufferSize,
                                 DWORD* requiredSize) {
    if (set == nullptr || set == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
    if (data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    DeviceElement* element = Element(set, data);
    if (element == nullptr) return 0;
    const auto& id = element->device.instanceId;
    // Counted in characters with the terminator, not in bytes as for the registry properties: an
    // id of 20 characters needs a bufferSize of 21.
    if (requiredSize) *requiredSize = static_cast<DWORD>(id.size() + 1);
    if (buffer == nullptr || bufferSize < id.size() + 1) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, id.c_str(), (id.size() + 1) * sizeof(char16_t));
    return 1;
}

HKEY SetupDiOpenDevRegKey(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD scope, DWORD, DWORD keyType, REGSAM desired) {
    HKEY const invalid = reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
    if (DWORD fault = InjectedError("SetupDiOpenDevRegKey")) {
        SetLastError(fault);
        return invalid;
    }
    if (set == nullptr || set == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return invalid;
    }
    if (data == nullptr || (scope != DICS_FLAG_GLOBAL && scope != DICS_FLAG_CONFIGSPECIFIC) ||
        (keyType != DIREG_DEV && keyType != DIREG_DRV)) {
        SetLastError(data == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_FLAGS);
        return invalid;
    }
    DeviceElement* element = Element(set, data);
    if (element == nullptr) return invalid;
    // Only driver keys are kept by the machine; hardware keys do not exist there.
    if (keyType != DIREG_DRV || element->device.driverKey.empty()) {
        SetLastError(ERROR_KEY_DOES_NOT_EXIST);
        return invalid;
    }
    std::u16string path = u"HKLM\\" + element->device.driverKey;
    MachineBackend* machine = CurrentMachine();
    bool forWrite = (desired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
    // The key is opened in the backend first to prove that it exists and allows the access,
    // because OpenRegistryPath makes a handle for whatever path it is given.
    DWORD error = machine ? machine->RegistryOpenKey(path, false, forWrite, nullptr) : ERROR_FILE_NOT_FOUND;
    if (error != 0) {
        // A missing key gets the setup-specific code, the same as for a device without a driver
        // key, so callers have one error to test for. Other errors pass unchanged.
        SetLastError(error == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DOES_NOT_EXIST : error);
        return invalid;
    }
    return detail::OpenRegistryPath(path, desired);
}

BOOL SetupDiGetClassInstallParamsW(HDEVINFO set, SP_DEVINFO_DATA* data, SP_CLASSINSTALL_HEADER* params,
                                   DWORD paramsSize, DWORD* requiredSize) {
    if (set == nullptr || set == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
    ClassInstallParams* stored = ParamsOf(set, data);
    if (stored == nullptr) return 0;
    // Checked before looking at what is stored, so callers must fill in cbSize even though the
    // copy below overwrites the header.
    if (params != nullptr && params->cbSize != sizeof(SP_CLASSINSTALL_HEADER)) return Fail(ERROR_INVALID_USER_BUFFER);
    if (stored->bytes.empty()) return Fail(ERROR_NO_CLASSINSTALL_PARAMS);
    if (requiredSize) *requiredSize = static_cast<DWORD>(stored->bytes.size());
    if (params == nullptr || paramsSize < stored->bytes.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(params, stored->bytes.data(), stored->bytes.size());
    return 1;
}

BOOL SetupDiSetClassInstallParamsW(HDEVINFO set, SP_DEVINFO_DATA* data, SP_CLASSINSTALL_HEADER* params,
                                   DWORD paramsSize) {
    if (set == nullptr || set == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
    ClassInstallParams* stored = ParamsOf(set, data);
    if (stored == nullptr) return 0;
    // Null parameters with size 0 clear what is stored, after which a read gives
    // ERROR_NO_CLASSINSTALL_PARAMS. The clear counts as a write.
    if (params == nullptr) {
        if (paramsSize != 0) return Fail(ERROR_INVALID_PARAMETER);
        stored->bytes.clear();
        ++stored->writes;
        return 1;
    }
    if (params->cbSize != sizeof(SP_CLASSINSTALL_HEADER)) return Fail(ERROR_INVALID_USER_BUFFER);
    // An add-pages request must have the exact struct size, which also makes NumDynamicPages
    // readable; its count may be 0 to 20. Other functions only need a full header, and their
    // remaining bytes are stored unchecked.
    if (params->InstallFunction == DIF_ADDPROPERTYPAGE_ADVANCED) {
        if (paramsSize != sizeof(SP_ADDPROPERTYPAGE_DATA)) return Fail(ERROR_INVALID_PARAMETER);
        auto* pages = reinterpret_cast<SP_ADDPROPERTYPAGE_DATA*>(params);
        if (pages->NumDynamicPages > MAX_INSTALLWIZARD_DYNAPAGES) return Fail(ERROR_INVALID_PARAMETER);
    } else if (paramsSize < sizeof(SP_CLASSINSTALL_HEADER)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    auto* bytes = reinterpret_cast<const BYTE*>(params);
    // The copy is shallow: page handles inside an add-pages request are stored as pointers and are
    // not destroyed when the bytes are replaced or cleared.
    stored->bytes.assign(bytes, bytes + paramsSize);
    ++stored->writes;
    return 1;
}

// An invalid set or ticket gives 0, the same as parameters never written, but a bad ticket also
// sets the last error.
int SetupDiClassInstallParamsWriteCount(HDEVINFO set, const SP_DEVINFO_DATA* data) {
    if (set == nullptr || set == INVALID_HANDLE_VALUE) return 0;
    ClassInstallParams* stored = ParamsOf(set, data);
    return stored ? stored->writes : 0;
}

}  // namespace win
