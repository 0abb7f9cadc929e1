/*
 * Answers registry opens, reads, writes and deletes from a Profile instead of a real registry. Two
 * sources are merged: the keys stored in the profile, and driver keys worked out from the adapter
 * list on each call. Stored values are looked up first, so a write to a driver key hides the
 * derived value without touching the adapter. Results are Windows error codes, 0 for success, and
 * paths and names compare without regard to case.
 */
#include "core/registry_view.h"

#include <cstdio>
#include <cstring>

#include "platform/registry.h"
#include "platform/text.h"

namespace core {

namespace {

constexpr char16_t kNetClassKey[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

bool SameText(std::u16string_view a, std::u16string_view b) {
    // The size test comes first because the comparison reads a.size() characters from both; empty
    // views never reach it.
    return a.size() == b.size() && (a.empty() || win::WideCompareNoCase(a.data(), b.data(), a.size()) == 0);
}

// `path` is `key` or lies below it.
bool AtOrBelow(std::u16string_view path, std::u16string_view key) {
    if (path.size() < key.size() || !SameText(path.substr(0, key.size()), key)) return false;
    // The separator test keeps "HKLM\AB" from counting as below "HKLM\A".
    return path.size() == key.size() || path[key.size()] == u'\\';
}

// Gives the bytes of a REG_SZ value, terminator included: two characters make six bytes, the last
// two left zero by the fill.
std::vector<std::uint8_t> TextValue(const std::u16string& text) {
    std::vector<std::uint8_t> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

// The values of the adapter's driver key when `path` names one.
bool DriverKeyValues(const Profile& state, std::u16string_view path, std::vector<RegistryValueProfile>* values) {
    for (std::size_t i = 0; i < state.adapters.size(); ++i) {
        // The key number is the adapter's position in the list, so reordering adapters moves their
        // keys.
        if (!SameText(path, u"HKLM\\" + DriverKeyPath(i))) continue;
        if (values) {
            const auto& a = state.adapters[i];
            std::u16string matching = a.hardwareId;
            // Lowers ASCII letters only, by setting bit 0x20: 'V' (0x56) becomes 'v' (0x76).
            for (auto& c : matching) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c | 0x20) : c;
            *values = {
                {u"NetCfgInstanceId", win::REG_SZ, TextValue(win::GuidToString(a.id))},
                {u"DriverDesc", win::REG_SZ, TextValue(a.name)},
                {u"MatchingDeviceId", win::REG_SZ, TextValue(matching)},
            };
        }
        return true;
    }
    return false;
}

RegistryKeyProfile* StoredKey(Profile& state, std::u16string_view path) {
    for (auto& k : state.registry)
        if (SameText(k.path, path)) return &k;
    return nullptr;
}
const RegistryKeyProfile* StoredKey(const Profile& state, std::u16string_view path) {
    // The cast only lets both overloads share one search, which writes nothing; the result is
    // const again.
    return StoredKey(const_cast<Profile&>(state), path);
}

bool KeyExists(const Profile& state, std::u16string_view path) {
    if (path.find(u'\\') == std::u16string_view::npos) return true;  // a hive
    // A stored key implies its parents: storing "HKLM\A\B" makes "HKLM\A" exist too.
    for (auto& k : state.registry)
        if (AtOrBelow(k.path, path)) return true;
    if (AtOrBelow(u"HKLM\\" + std::u16string(kNetClassKey), path) && !state.adapters.empty()) return true;
    return DriverKeyValues(state, path, nullptr);
}

}  // namespace

std::u16string DriverKeyPath(std::size_t index) {
    char number[8];
    // Pads to four digits, so index 7 ends in "\0007".
    std::snprintf(number, sizeof number, "%04zu", index);
    return std::u16string(kNetClassKey) + u"\\" + win::Utf8ToUtf16(number);
}

win::DWORD RegistryOpen(Profile& state, std::u16string_view path, bool create, bool forWrite, bool* created,
                        bool& changed) {
    changed = false;
    if (created) *created = false;
    if (!KeyExists(state, path)) {
        if (!create) return win::ERROR_FILE_NOT_FOUND;
        // A read-only key keeps others from creating keys below it.
        for (auto& k : state.registry)
            if (k.readOnly && AtOrBelow(path, k.path)) return win::ERROR_ACCESS_DENIED;
        state.registry.push_back({std::u16string(path), false, {}});
        changed = true;
        if (created) *created = true;
        return 0;
    }
    // Reached only for keys that already existed. Hives refuse writing, and so does a key stored
    // as read-only itself; a read-only parent matters only when creating.
    if (forWrite) {
        if (path.find(u'\\') == std::u16string_view::npos) return win::ERROR_ACCESS_DENIED;
        if (const auto* key = StoredKey(state, path); key && key->readOnly) return win::ERROR_ACCESS_DENIED;
    }
    return 0;
}

win::DWORD RegistryQuery(const Profile& state, std::u16string_view path, std::u16string_view name,
                         win::RegistryValue& value) {
    // A missing key and a missing value give different errors.
    if (!KeyExists(state, path)) return win::ERROR_KEY_DELETED;
    if (const auto* key = StoredKey(state, path)) {
        for (auto& v : key->values) {
            if (SameText(v.name, name)) {
                value = {v.type, v.data};
                return 0;
            }
        }
    }
    std::vector<RegistryValueProfile> derived;
    if (DriverKeyValues(state, path, &derived)) {
        for (auto& v : derived) {
            if (SameText(v.name, name)) {
                value = {v.type, v.data};
                return 0;
            }
        }
    }
    return win::ERROR_FILE_NOT_FOUND;
}

win::DWORD RegistrySet(Profile& state, std::u16string_view path, std::u16string_view name,
                       const win::RegistryValue& value) {
    if (path.find(u'\\') == std::u16string_view::npos) return win::ERROR_ACCESS_DENIED;
    if (!KeyExists(state, path)) return win::ERROR_KEY_DELETED;
    RegistryKeyProfile* key = StoredKey(state, path);
    // The key can exist without being stored, as a driver key or an implied parent, so its first
    // write adds an entry. The pointer is taken after push_back, which may move the elements.
    if (key == nullptr) {
        state.registry.push_back({std::u16string(path), false, {}});
        key = &state.registry.back();
    }
    if (key->readOnly) return win::ERROR_ACCESS_DENIED;
    for (auto& v : key->values) {
        if (SameText(v.name, name)) {
            v.type = value.type;
            v.data = value.data;
            return 0;
        }
    }
    key->values.push_back({std::u16string(name), value.type, value.data});
    return 0;
}

win::DWORD RegistryDelete(Profile& state, std::u16string_view path, std::u16string_view name) {
    if (!KeyExists(state, path)) return win::ERROR_KEY_DELETED;
    RegistryKeyProfile* key = StoredKey(state, path);
    if (key && key->readOnly) return win::ERROR_ACCESS_DENIED;
    if (key) {
        for (auto it = key->values.begin(); it != key->values.end(); ++it) {
            if (SameText(it->name, name)) {
                key->values.erase(it);
                return 0;
            }
        }
    }
    // Derived values can't be deleted and end here. Deleting a stored value that hid one makes the
    // derived value readable again.
    return win::ERROR_FILE_NOT_FOUND;
}

}  // namespace core
