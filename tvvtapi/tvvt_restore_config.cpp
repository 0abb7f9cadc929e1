#include <cstring>

#include "platform/fileio.h"
#include "platform/text.h"
#include "tvvtapi/config_file_check.h"
#include "tvvtapi/heap_buffer.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

// Gives the file's members the records of the present adapters with the same hardware id and location.
ResultCode MatchAdapters(TeamingContext& context, TeamsList& teams) {
    HeapBuffer<AdaptersList> present;
    if (!present) return TVVT_E_ALLOC_FAILED;
    if (context.notify->ZvUiGetAllAdapters(present.get(), kMaxAdapters) != win::S_OK) return TVVT_E_ADAPTERS_LIST;
    std::uint32_t members = 0, matches = 0;
    for (std::uint32_t t = 0; t < teams.count; ++t) members += teams.teams[t].memberCount;
    std::uint32_t presentCount = present->count < kMaxAdapters ? present->count : kMaxAdapters;
    for (std::uint32_t t = 0; t < teams.count; ++t) {
        TeamRecord& team = teams.teams[t];
        for (std::uint32_t m = 0; m < team.memberCount; ++m) {
            AdapterRecord& member = team.members[m];
            for (std::uint32_t a = 0; a < presentCount; ++a) {
                const AdapterRecord& adapter = present->adapters[a];
                if (FieldText(member.hardwareId) != FieldText(adapter.hardwareId) ||
                    FieldText(member.location) != FieldText(adapter.location))
                    continue;
                ++matches;
                member = adapter;
                if (team.hasPreferredPrimary && FieldText(member.name) == FieldText(team.preferredPrimary.name))
                    team.preferredPrimary = adapter;
            }
        }
    }
    return matches == members ? TVVT_SUCCESS : TVVT_E_ADAPTER_NOT_IN_TEAM;
}

void FillCreateParams(const TeamRecord& team, TeamCreateParams& params) {
    std::memset(&params, 0, sizeof params);
    for (std::uint32_t m = 0; m < team.memberCount; ++m) params.members[m] = team.members[m].id;
    params.memberCount = team.memberCount;
    params.failbackType = team.failbackType;
    params.distributionType = team.distributionType;
    params.lacpMode = team.lacpMode;
    params.failbackDelay = team.failbackDelay;
    if (team.hasPreferredPrimary) params.preferredPrimary = team.preferredPrimary.id;
    if (team.hasStaticMac) {
        const std::uint8_t* b = team.staticMac;
        win::FormatWideInto(params.staticMac, kMacTextUnits, u"%02x-%02x-%02x-%02x-%02x-%02x", b[0], b[1], b[2], b[3],
                            b[4], b[5]);
    }
    win::WideCopyToField(params.name, kTeamNameUnits, FieldText(team.name));
    std::memcpy(&params.properties, &team.properties, sizeof params.properties);
    params.type = team.type;
}

// Gives the new team the file team's VLANs; drops the service's untagged one when the file has none.
ResultCode RestoreVlans(TeamingContext& context, const TeamRecord& saved, TeamRecord& created) {
    bool fileHasUntagged = false;
    for (std::uint32_t v = 0; v < saved.virtualCount; ++v) {
        const VirtualRecord& vlan = saved.virtuals[v];
        std::u16string name(FieldText(vlan.name));
        if (vlan.tagged != 0) {
            if (tvvt_add_vlan_on_context(&context, &created.id, 0, vlan.vlanId, name.c_str(), 0) != TVVT_SUCCESS)
                return TVVT_E_ADD_REMOVE_VIRTUAL;
            continue;
        }
        fileHasUntagged = true;
        for (std::uint32_t n = 0; n < VirtualCount(created); ++n) {
            const VirtualRecord& present = created.virtuals[n];
            if (present.tagged != 1 && present.vlanId != vlan.vlanId &&
                tvvt_modify_vlan_on_context(&context, &created.id, &present.id, name.c_str(), 0, vlan.vlanId) !=
                    TVVT_SUCCESS)
                return TVVT_E_ADD_REMOVE_VIRTUAL;
        }
    }
    if (fileHasUntagged) return TVVT_SUCCESS;
    for (std::uint32_t n = 0; n < VirtualCount(created); ++n) {
        const VirtualRecord& present = created.virtuals[n];
        if (present.tagged == 1) continue;
        HeapBuffer<VirtualsList> one;
        if (!one) return TVVT_E_ALLOC_FAILED;
        one->count = 1;
        one->virtuals[0] = present;
        if (context.notify->ZvUiRemoveVirtuals(&created.id, one.get()) != win::S_OK) return TVVT_E_ADD_REMOVE_VIRTUAL;
    }
    return TVVT_SUCCESS;
}

ResultCode Restore(TeamingContext& context, const char16_t* path) {
    HeapBuffer<ConfigFileImage> image;
    if (!image) return TVVT_E_ALLOC_FAILED;
    if (ResultCode r = tvvt_read_config_file(path, image.get()); r != TVVT_SUCCESS) return r;
    TeamsList& saved = image->teams;
    if (ResultCode r = MatchAdapters(context, saved); r != TVVT_SUCCESS) return r;
    std::uint32_t allow = 0;
    tvvt_read_8023ad_over_cna(&allow);
    if (allow == 0) {
        for (std::uint32_t t = 0; t < saved.count; ++t)
            if (tvvt_is_lacp_team_over_cna(&saved.teams[t])) return TVVT_E_8023AD_TEAM_EXISTS;
    }

    // From here on the restore replaces the configuration: what is done stays done.
    bool reboot = false;
    HeapBuffer<TeamsList> present;
    if (!present) return TVVT_E_ALLOC_FAILED;
    if (tvvt_fetch_teams(&context, present.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
    for (std::uint32_t t = 0; t < TeamCount(*present); ++t) {
        win::HRESULT hr = context.notify->ZvUiDestroyTeam(&present->teams[t]);
        if (hr == win::NETCFG_S_REBOOT) {
            reboot = true;
        } else if (hr != win::S_OK) {
            return TVVT_E_RESTORE_CONFIG;
        }
    }
    HeapBuffer<TeamCreateParams> params;
    if (!params) return TVVT_E_ALLOC_FAILED;
    for (std::uint32_t t = 0; t < saved.count; ++t) {
        const TeamRecord& team = saved.teams[t];
        FillCreateParams(team, *params);
        ResultCode created = tvvt_create_team_on_context(&context, params.get());
        if (created == TVVT_REBOOT_REQUIRED) {
            reboot = true;
        } else if (created != TVVT_SUCCESS) {
            return created;
        }
        std::memset(present.get(), 0, sizeof(TeamsList));
        if (ResultCode r = tvvt_fetch_teams(&context, present.get()); r != TVVT_SUCCESS) return r;
        TeamRecord* restored = nullptr;
        for (std::uint32_t p = 0; p < TeamCount(*present) && restored == nullptr; ++p)
            if (FieldText(present->teams[p].name) == FieldText(team.name)) restored = &present->teams[p];
        if (restored == nullptr) return TVVT_E_RESTORE_CONFIG;
        if (ResultCode r = RestoreVlans(context, team, *restored); r != TVVT_SUCCESS) return r;
    }
    return reboot ? TVVT_REBOOT_REQUIRED : TVVT_SUCCESS;
}

}  // namespace

ResultCode tvvt_restore_config(const char16_t* path) {
    return RunInContext(true, [&](TeamingContext& c) { return Restore(c, path); });
}

}  // namespace tvvt
