/*
 * Reloads a team's adapters after working out which members are enabled. The state comes from the
 * system's network connections or, when these cannot be listed, from each device's configuration
 * flags. It is written into the freshly fetched team record, and the member list of that record is
 * then passed to the notify object's two reload calls, begin before end.
 */
#include <cstdio>

#include "platform/com.h"
#include "platform/module.h"
#include "platform/netcon.h"
#include "platform/registry.h"
#include "platform/setupapi.h"
#include "tvvtapi/heap_buffer.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

// Keeps the three flags consistent: both disabled fields hold the opposite of enabled.
void SetEnabled(AdapterRecord& member, bool enabled) {
    member.enabled = enabled ? 1 : 0;
    member.disabled = enabled ? 0 : 1;
    member.disabled2 = member.disabled;
}

// The members' state from their network connections; false when connections cannot be asked.
bool StateFromConnections(TeamRecord& team) {
    // The library is loaded for NcFreeNetconProperties, the function that must free what
    // GetProperties returns. It is resolved before any connection is listed, so nothing is
    // obtained that could not be freed.
    win::HMODULE netshell = win::LoadLibraryW(u"netshell.dll");
    if (netshell == nullptr) {
        std::printf("Failed to load netshell.dll library\n");
        return false;
    }
    auto freeProperties =
        reinterpret_cast<win::PFN_NcFreeNetconProperties>(win::GetProcAddress(netshell, "NcFreeNetconProperties"));
    if (freeProperties == nullptr) {
        std::printf("GetProcAddress failed: Failed to get NcFreeNetconProperties\n");
        win::FreeLibrary(netshell);
        return false;
    }
    win::ComPtr<win::INetConnectionManager> manager;
    win::ComPtr<win::IEnumNetConnection> connections;
    // Needs COM on the calling thread. A failure here returns false before any member has been
    // altered, so the fallback starts from the fetched state.
    if (win::FAILED(win::CoCreateInstance(win::CLSID_ConnectionManager, nullptr, win::CLSCTX_ALL,
                                          win::IID_INetConnectionManager, manager.PutVoid())) ||
        win::FAILED(manager->EnumConnections(win::NCME_DEFAULT, connections.Put()))) {
        win::FreeLibrary(netshell);
        return false;
    }
    win::INetConnection* connection = nullptr;
    win::ULONG fetched = 0;
    // Each connection is fetched singly and released at the end of its turn. One whose properties
    // cannot be read is passed over, and a member that matches no connection keeps the state it
    // was fetched with.
    while (connections->Next(1, &connection, &fetched) == win::S_OK) {
        win::NETCON_PROPERTIES* properties = nullptr;
        if (win::SUCCEEDED(connection->GetProperties(&properties)) && properties != nullptr) {
            for (std::uint32_t i = 0; i < MemberCount(team); ++i) {
                // Only these two states count as disabled. An unplugged cable has a status of its
                // own, NCS_MEDIA_DISCONNECTED, so such a member stays enabled.
                if (team.members[i].id == properties->guidId)
                    SetEnabled(team.members[i], properties->Status != win::NCS_DISCONNECTED &&
                                                    properties->Status != win::NCS_HARDWARE_DISABLED);
            }
            freeProperties(properties);
        }
        connection->Release();
    }
    // The interfaces are released explicitly while the library is still loaded; left to their
    // destructors, they would be released after FreeLibrary.
    connections.Reset();
    manager.Reset();
    win::FreeLibrary(netshell);
    return true;
}

// Whether a member's device is enabled by its configuration flags; enabled when that cannot be told.
bool EnabledByDeviceConfiguration(const GUID& adapterId) {
    // Lists only network-class devices that are present, so a removed adapter is not found and
    // counts as enabled.
    win::HDEVINFO set = win::SetupDiGetClassDevsW(&win::GUID_DEVCLASS_NET, nullptr, nullptr, win::DIGCF_PRESENT);
    if (set == win::INVALID_HANDLE_VALUE) {
        tvvt_debug_print(u"SetupDiGetClassDevs failed. error %d.\n", win::GetLastError());
        return true;
    }
    bool enabled = true;
    win::SP_DEVINFO_DATA device{};
    // SetupDiEnumDeviceInfo requires the structure size to be filled in before the call.
    device.cbSize = sizeof device;
    win::DWORD index = 0;
    // The increment is in the loop header so that each continue moves on to the next device.
    for (;; ++index) {
        if (!win::SetupDiEnumDeviceInfo(set, index, &device)) {
            win::DWORD error = win::GetLastError();
            if (error == win::ERROR_NO_MORE_ITEMS) {
                tvvt_debug_print(u"Adapter not found.\n");
            } else {
                tvvt_debug_print(u"SetupDiEnumDeviceInfo failed. error %d.\n", error);
            }
            break;
        }
        win::HKEY key =
            win::SetupDiOpenDevRegKey(set, &device, win::DICS_FLAG_GLOBAL, 0, win::DIREG_DRV, win::KEY_READ);
        // SetupDiOpenDevRegKey signals failure with INVALID_HANDLE_VALUE, so a null test would
        // miss it. One unreadable device does not end the search.
        if (key == reinterpret_cast<win::HKEY>(win::INVALID_HANDLE_VALUE)) {
            tvvt_debug_print(u"Error[%d]: Failed getting device guid\n", win::GetLastError());
            continue;
        }
        // A GUID in braces takes 38 characters, and the 39th unit is for the terminator. The size
        // passed to the query is in bytes, 78 here.
        char16_t text[39] = {};
        win::DWORD type = 0, size = sizeof text;
        win::LSTATUS status =
            win::RegQueryValueExW(key, u"NetCfgInstanceId", nullptr, &type, reinterpret_cast<win::BYTE*>(text), &size);
        win::RegCloseKey(key);
        // The registry does not guarantee that a stored string is terminated, so the last unit is
        // forced to zero before parsing.
        text[38] = 0;
        auto id = status == win::ERROR_SUCCESS ? win::GuidFromString(text) : std::nullopt;
        // A device whose id is absent, too long for the buffer or not a GUID cannot be matched and
        // is skipped.
        if (!id || !(*id == adapterId)) continue;
        win::DWORD flags = 0;
        if (!win::SetupDiGetDeviceRegistryPropertyW(set, &device, win::SPDRP_CONFIGFLAGS, nullptr,
                                                    reinterpret_cast<win::BYTE*>(&flags), sizeof flags, nullptr)) {
            tvvt_debug_print(u"Get SPDRP_CONFIGFLAGS failed. error %d\n", win::GetLastError());
        } else {
            // Only the disabled bit is tested; other configuration flags have no effect on the
            // answer.
            enabled = (flags & win::CONFIGFLAG_DISABLED) == 0;
            tvvt_debug_print(u"connection status %d\n", enabled ? 1 : 0);
        }
        // Leaves the loop even when the flags could not be read, since no other device needs to be
        // tried once the id has matched.
        break;
    }
    win::SetupDiDestroyDeviceInfoList(set);
    return enabled;
}

}  // namespace

// The id must not be null. The team is fetched anew within the change, so the lookup and the
// member states do not rest on a record held by the caller.
ResultCode tvvt_reload_team(const GUID* teamId) {
    return RunChange({"reload-team", teamId}, TVVT_E_ENABLE_DISABLE_TEAM, [&](TeamingContext& c) {
        HeapBuffer<TeamsList> teams;
        if (!teams) return TVVT_E_ALLOC_FAILED;
        if (tvvt_fetch_teams(&c, teams.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
        TeamRecord* team = FindTeam(*teams, *teamId);
        if (team == nullptr) return TVVT_E_TEAM_ID;
        // The fallback is chosen for the whole team, not per member: it runs only when the
        // connections could not be listed at all.
        if (!StateFromConnections(*team)) {
            for (std::uint32_t i = 0; i < MemberCount(*team); ++i)
                SetEnabled(team->members[i], EnabledByDeviceConfiguration(team->members[i].id));
        }
        // Both halves get the member list: the count and the 16 slots that follow it. A half the
        // service refuses reloads nothing, and the second half needs the first.
        win::HRESULT begin = c.notify->ZvUiReloadAdaptersBegin(MemberList(*team));
        if (win::FAILED(begin)) return TVVT_E_ENABLE_DISABLE_TEAM;
        win::HRESULT end = c.notify->ZvUiReloadAdaptersEnd(MemberList(*team));
        if (win::FAILED(end)) return TVVT_E_ENABLE_DISABLE_TEAM;
        // Both calls have succeeded by this point, and a reboot asked for by either is reported.
        // If begin gives S_OK and end gives NETCFG_S_REBOOT, the result is TVVT_REBOOT_REQUIRED.
        // Other success codes count as plain success.
        return begin == win::NETCFG_S_REBOOT || end == win::NETCFG_S_REBOOT ? TVVT_REBOOT_REQUIRED : TVVT_SUCCESS;
    });
}

}  // namespace tvvt
