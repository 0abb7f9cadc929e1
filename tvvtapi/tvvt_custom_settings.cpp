#include "platform/registry.h"
#include "platform/text.h"
#include "tvvtapi/custom_settings.h"
#include "tvvtapi/driver_device.h"
#include "tvvtapi/heap_buffer.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/teaming_context.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

constexpr char16_t kServiceKey[] = u"SYSTEM\\CurrentControlSet\\Services\\Tolvex";
constexpr char16_t kLockWait[] = u"NetConfLockWait";
constexpr char16_t kOverCna[] = u"8023adOverCNA";

void KeyPath(char16_t (&path)[260]) {
    win::FormatWideInto(path, 260, u"%s%s", kServiceKey, u"\\Parameters");
}

// How a value read went: read, absent (no key, no value or another type: the default holds), or
// failed (the value may be there, but it could not be read).
enum class ReadState { Read, Absent, Failed };

// Writes to value only when it returns Read; in both other states the caller's default survives.
ReadState ReadDwordState(const char16_t* name, std::uint32_t* value) {
    char16_t path[260];
    KeyPath(path);
    win::HKEY key = nullptr;
    win::LSTATUS status = win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, path, 0, win::KEY_QUERY_VALUE, &key);
    if (status != win::ERROR_SUCCESS) {
        tvvt_debug_print(u"Failed opening %s. Error=%d\n", name, status);
        // A missing key is the normal case of nothing configured. Other errors, such as denied
        // access, are kept apart because a value may exist.
        return status == win::ERROR_FILE_NOT_FOUND ? ReadState::Absent : ReadState::Failed;
    }
    win::DWORD type = 0;
    std::uint32_t data = 0;
    win::DWORD size = sizeof data;
    // The buffer holds four bytes, so a longer value such as a string gives ERROR_MORE_DATA
    // instead of overrunning it.
    status = win::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(&data), &size);
    // Absent is the starting point, so a read that succeeds with four bytes of another type, such
    // as REG_BINARY, ends as Absent.
    ReadState state = ReadState::Absent;
    if (status != win::ERROR_SUCCESS) {
        tvvt_debug_print(u"Failed reading %s. Error=%d\n", name, status);
        // A value of another type and size is not ours to read, like one of another type.
        if (status != win::ERROR_FILE_NOT_FOUND && status != win::ERROR_MORE_DATA) state = ReadState::Failed;
    } else if (type == win::REG_DWORD) {
        *value = data;
        state = ReadState::Read;
    }
    win::RegCloseKey(key);
    return state;
}

bool ReadDword(const char16_t* name, std::uint32_t* value) {
    return ReadDwordState(name, value) == ReadState::Read;
}

// Opens the key without creating it, so the write fails when the Parameters key does not exist.
bool WriteDword(const char16_t* name, std::uint32_t value) {
    char16_t path[260];
    KeyPath(path);
    win::HKEY key = nullptr;
    win::LSTATUS status = win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, path, 0, win::KEY_SET_VALUE, &key);
    if (status != win::ERROR_SUCCESS) {
        tvvt_debug_print(u"Failed opening %s. Error=%d\n", name, status);
        return false;
    }
    status =
        win::RegSetValueExW(key, name, 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&value), sizeof value);
    if (status != win::ERROR_SUCCESS) tvvt_debug_print(u"Failed setting %s. Error=%d\n", name, status);
    win::RegCloseKey(key);
    return status == win::ERROR_SUCCESS;
}

}  // namespace

// The upper limit is applied on reading, because the writer stores the count as it is given.
bool tvvt_read_lock_retry_count(std::uint32_t* count) {
    std::uint32_t value = 0;
    if (!ReadDword(kLockWait, &value)) return false;
    *count = value < kMaxLockRetryCount ? value : kMaxLockRetryCount;
    return true;
}
bool tvvt_write_lock_retry_count(std::uint32_t count) {
    return WriteDword(kLockWait, count);
}

bool tvvt_read_8023ad_over_cna(std::uint32_t* allow) {
    std::uint32_t value = 0;
    if (!ReadDword(kOverCna, &value)) return false;
    *allow = value != 0 ? 1 : 0;
    return true;
}

bool tvvt_write_8023ad_over_cna(std::uint32_t allow) {
    return WriteDword(kOverCna, allow != 0 ? 1 : 0);
}

// Succeeds even if neither value can be read; the caller then sees the defaults and cannot tell
// them from stored values.
ResultCode tvvt_get_custom_settings(CustomSettings* settings) {
    if (settings == nullptr) return TVVT_E_CUSTOM_SETTINGS;
    settings->lockRetryCount = kDefaultLockRetryCount;
    tvvt_read_lock_retry_count(&settings->lockRetryCount);
    settings->allow8023adOverCna = 0;
    tvvt_read_8023ad_over_cna(&settings->allow8023adOverCna);
    return TVVT_SUCCESS;
}

namespace {

// `tried` says whether a value was written (or its write tried): what the record of changes gets.
ResultCode SetCustomSettings(const CustomSettings* settings, bool& tried) {
    // A value that could not be read is written whatever it may hold: the comparison with the
    // current value only saves a write that changes nothing.
    std::uint32_t currentWait = kDefaultLockRetryCount;
    bool waitKnown = ReadDwordState(kLockWait, &currentWait) != ReadState::Failed;
    std::uint32_t currentAllow = 0;
    bool allowKnown = ReadDwordState(kOverCna, &currentAllow) != ReadState::Failed;
    currentAllow = currentAllow != 0 ? 1 : 0;
    if (!waitKnown || settings->lockRetryCount != currentWait) {
        tried = true;
        if (!tvvt_write_lock_retry_count(settings->lockRetryCount)) return TVVT_E_CUSTOM_SETTINGS;
    }
    std::uint32_t allow = settings->allow8023adOverCna != 0 ? 1 : 0;
    if (allowKnown && allow == currentAllow) return TVVT_SUCCESS;
    tried = true;
    if (allow == 0) {
        // Turning it off: under the write lock, so that no such team appears meanwhile.
        bool written = false;
        ResultCode result = RunChange(TVVT_E_CUSTOM_SETTINGS, [&](TeamingContext& context) -> ResultCode {
            HeapBuffer<TeamsList> teams;
            if (!teams) return TVVT_E_ALLOC_FAILED;
            ResultCode fetched = tvvt_fetch_teams(&context, teams.get());
            for (std::uint32_t i = 0; fetched == TVVT_SUCCESS && i < TeamCount(*teams); ++i)
                if (tvvt_is_lacp_team_over_cna(&teams->teams[i])) fetched = TVVT_E_8023AD_TEAM_EXISTS;
            if (fetched != TVVT_SUCCESS) return fetched;
            written = tvvt_write_8023ad_over_cna(0);
            return written ? TVVT_SUCCESS : TVVT_E_CUSTOM_SETTINGS;
        });
        // A close that failed is reported: the value it was to guard goes back as it was.
        if (written && result != TVVT_SUCCESS && result != TVVT_REBOOT_REQUIRED) tvvt_write_8023ad_over_cna(1);
        return result;
    }
    return tvvt_write_8023ad_over_cna(allow) ? TVVT_SUCCESS : TVVT_E_CUSTOM_SETTINGS;
}

}  // namespace

ResultCode tvvt_set_custom_settings(const CustomSettings* settings) {
    if (settings == nullptr) return TVVT_E_CUSTOM_SETTINGS;
    bool tried = false;
    ResultCode result = SetCustomSettings(settings, tried);
    // Every change of a machine-wide setting is in the record of changes, refused or made.
    if (tried) tvvt_record_change({"settings"}, result);
    return result;
}

// A member whose driver does not answer is passed over, so true is returned only on positive
// evidence from at least one member.
bool tvvt_is_lacp_team_over_cna(const TeamRecord* team) {
    if (team->type != kTeam8023adStatic && team->type != kTeam8023adDynamic) return false;
    for (std::uint32_t i = 0; i < team->memberCount && i < kMaxMembers; ++i) {
        AdapterCapabilities caps{};
        if (tvvt_query_adapter_caps(team->members[i], &caps) == TVVT_SUCCESS && caps.cnaEnabled) return true;
    }
    return false;
}

}  // namespace tvvt
