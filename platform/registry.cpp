/*
 * Hands out registry handles that are really pointers to heap records holding a full path and the
 * rights asked for, while the keys and values themselves live in the current machine's backend. A
 * call turns its handle into a path and rights through Resolve, checks the rights where the
 * operation needs them, and passes the path on to the backend. The set of live records, guarded by
 * one mutex, tells open handles from closed or foreign ones. That mutex is not held during backend
 * calls.
 */
#include "platform/registry.h"

#include <cstring>
#include <mutex>
#include <set>

#include "platform/machine.h"
#include "platform/text.h"

namespace win {

namespace {

// A record does not change after NewHandle fills it in. It names its key by path only, so the
// handle stays valid here even if the backend no longer has the key.
struct OpenKey {
    std::u16string path;  // "HKLM\SYSTEM\..."
    REGSAM granted;
};

// Guards the handle set and the lifetime of its records. Keys() does not lock by itself, so its
// callers must hold this mutex.
std::mutex g_mutex;
std::set<OpenKey*>& Keys() {
    static std::set<OpenKey*> keys;
    return keys;
}

// The null result doubles as the test for "not a predefined hive": Resolve and RegCloseKey use it
// to keep hive constants, which point to no record, out of the handle set.
const char16_t* HiveName(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) return u"HKLM";
    if (key == HKEY_CURRENT_USER) return u"HKCU";
    if (key == HKEY_CLASSES_ROOT) return u"HKCR";
    return nullptr;
}

// The key behind a handle: a predefined hive (all rights) or one of ours. False for anything else.
bool Resolve(HKEY key, std::u16string& path, REGSAM& granted) {
    if (const char16_t* hive = HiveName(key)) {
        path = hive;
        granted = KEY_ALL_ACCESS;
        return true;
    }
    // The pointer is looked up before it is dereferenced, so a closed or made-up handle is never
    // read. Path and rights are copied out under the lock because another thread may close the
    // handle as soon as it is released.
    std::lock_guard lock(g_mutex);
    auto* open = reinterpret_cast<OpenKey*>(key);
    if (!Keys().count(open)) return false;
    path = open->path;
    granted = open->granted;
    return true;
}

// Joins a subkey onto a path, dropping empty components ("a\\b\\" is "a\b").
std::u16string Join(std::u16string path, const char16_t* subKey) {
    if (subKey == nullptr) return path;
    std::u16string_view rest(subKey);
    while (!rest.empty()) {
        std::size_t cut = rest.find(u'\\');
        std::u16string_view part = rest.substr(0, cut);
        if (!part.empty()) {
            path += u'\\';
            path += part;
        }
        // The last component has no backslash after it. Without this break, npos + 1 would wrap to
        // 0, nothing would be removed and the loop would not end.
        if (cut == std::u16string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return path;
}

HKEY NewHandle(std::u16string path, REGSAM granted) {
    // The WOW64 bits select a registry view and are not rights, so they are not stored: KEY_READ |
    // KEY_WOW64_64KEY (0x20119) is kept as 0x20019.
    auto* open = new OpenKey{std::move(path), granted & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY)};
    std::lock_guard lock(g_mutex);
    Keys().insert(open);
    return reinterpret_cast<HKEY>(open);
}

bool WantsWrite(REGSAM desired) {
    return (desired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
}

std::u16string_view ValueName(const char16_t* name) {
    return name ? std::u16string_view(name) : std::u16string_view();
}

}  // namespace

namespace detail {
HKEY OpenRegistryPath(const std::u16string& path, REGSAM granted) {
    return NewHandle(path, granted);
}
}  // namespace detail

LSTATUS RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD, REGSAM desired, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (DWORD fault = InjectedError("RegOpenKeyExW")) return static_cast<LSTATUS>(fault);
    std::u16string path;
    REGSAM granted;
    if (!Resolve(key, path, granted)) return ERROR_INVALID_HANDLE;
    // A null or empty subkey leaves the path as it is, which gives a second handle on the same
    // key. Its rights come from `desired` alone and are not limited by those of the first handle.
    path = Join(std::move(path), subKey);
    MachineBackend* machine = CurrentMachine();
    if (machine == nullptr) return ERROR_FILE_NOT_FOUND;
    if (DWORD error = machine->RegistryOpenKey(path, false, WantsWrite(desired), nullptr))
        return static_cast<LSTATUS>(error);
    *result = NewHandle(std::move(path), desired);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD, char16_t*, DWORD, REGSAM desired, void*, HKEY* result,
                        DWORD* disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (DWORD fault = InjectedError("RegCreateKeyExW")) return static_cast<LSTATUS>(fault);
    std::u16string path;
    REGSAM granted;
    if (!Resolve(key, path, granted)) return ERROR_INVALID_HANDLE;
    if (subKey == nullptr || *subKey == 0) return ERROR_INVALID_PARAMETER;
    path = Join(std::move(path), subKey);
    MachineBackend* machine = CurrentMachine();
    if (machine == nullptr) return ERROR_ACCESS_DENIED;
    bool created = false;
    // A plain open is tried first, so an existing key needs no create right on the parent handle.
    // Only ERROR_FILE_NOT_FOUND leads on to creation; `created` stays false otherwise and the
    // disposition reports an existing key.
    if (DWORD error = machine->RegistryOpenKey(path, false, WantsWrite(desired), nullptr)) {
        if (error != ERROR_FILE_NOT_FOUND) return static_cast<LSTATUS>(error);
        // Creating below a key needs the right to create subkeys in it.
        if (!(granted & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        if (DWORD e = machine->RegistryOpenKey(path, true, WantsWrite(desired), &created))
            return static_cast<LSTATUS>(e);
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(std::move(path), desired);
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataSize) {
    if (DWORD fault = InjectedError("RegQueryValueExW")) return static_cast<LSTATUS>(fault);
    if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
    if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    std::u16string path;
    REGSAM granted;
    if (!Resolve(key, path, granted)) return ERROR_INVALID_HANDLE;
    if (!(granted & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    MachineBackend* machine = CurrentMachine();
    if (machine == nullptr) return ERROR_KEY_DELETED;
    RegistryValue value;
    if (DWORD error = machine->RegistryQueryValue(path, ValueName(valueName), value))
        return static_cast<LSTATUS>(error);
    // Set before the size checks, so the caller learns the type from a size query and from
    // ERROR_MORE_DATA too.
    if (type) *type = value.type;
    const auto size = static_cast<DWORD>(value.data.size());
    if (dataSize == nullptr) return ERROR_SUCCESS;
    if (data == nullptr) {
        *dataSize = size;
        return ERROR_SUCCESS;
    }
    // Nothing is copied in part: for a 10-byte value and a 4-byte buffer, the buffer stays
    // untouched and *dataSize becomes 10 for the retry.
    if (*dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(data, value.data.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, const char16_t* valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    if (DWORD fault = InjectedError("RegSetValueExW")) return static_cast<LSTATUS>(fault);
    std::u16string path;
    REGSAM granted;
    if (!Resolve(key, path, granted)) return ERROR_INVALID_HANDLE;
    if (!(granted & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
    if ((type == REG_DWORD && dataSize != 4) || (type == REG_QWORD && dataSize != 8)) return ERROR_INVALID_PARAMETER;
    MachineBackend* machine = CurrentMachine();
    if (machine == nullptr) return ERROR_KEY_DELETED;
    RegistryValue value{type, {}};
    if (dataSize) value.data.assign(data, data + dataSize);
    return static_cast<LSTATUS>(machine->RegistrySetValue(path, ValueName(valueName), value));
}

LSTATUS RegDeleteValueW(HKEY key, const char16_t* valueName) {
    if (DWORD fault = InjectedError("RegDeleteValueW")) return static_cast<LSTATUS>(fault);
    std::u16string path;
    REGSAM granted;
    if (!Resolve(key, path, granted)) return ERROR_INVALID_HANDLE;
    if (!(granted & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    MachineBackend* machine = CurrentMachine();
    if (machine == nullptr) return ERROR_KEY_DELETED;
    return static_cast<LSTATUS>(machine->RegistryDeleteValue(path, ValueName(valueName)));
}

LSTATUS RegCloseKey(HKEY key) {
    if (HiveName(key)) return ERROR_SUCCESS;
    std::lock_guard lock(g_mutex);
    auto* open = reinterpret_cast<OpenKey*>(key);
    // Erasing and testing in one step under the lock lets just one of two racing closes reach the
    // delete; the other gets ERROR_INVALID_HANDLE.
    if (!Keys().erase(open)) return ERROR_INVALID_HANDLE;
    delete open;
    return ERROR_SUCCESS;
}

int OpenRegistryKeyCount() {
    std::lock_guard lock(g_mutex);
    return static_cast<int>(Keys().size());
}

}  // namespace win
