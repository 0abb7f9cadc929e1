#include <cstring>

#include "platform/text.h"
#include "tvvtapi/heap_buffer.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/team_params.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

bool IsZero(const GUID& id) {
    return id == win::GUID_NULL;
}

// The lengths are bounded by the field size, so a name that fills its field without a terminator
// still compares correctly. The comparison is exact, including case.
bool SameName(const char16_t* a, const char16_t* b, std::size_t units) {
    return std::u16string_view(a, win::WideLengthBounded(a, units)) ==
           std::u16string_view(b, win::WideLengthBounded(b, units));
}

// The index is held below kMaxTeams as well as below count, since the count is reported by the
// service and the array has a fixed size.
bool NameTaken(const TeamsList& teams, const char16_t* name) {
    for (std::uint32_t i = 0; i < teams.count && i < kMaxTeams; ++i)
        if (SameName(teams.teams[i].name, name, kTeamNameUnits)) return true;
    return false;
}

// Stops at the terminator or at the field's end, so text from the caller that lacks a terminator
// is not read past its field.
std::u16string_view ParamsText(const char16_t* field, std::size_t units) {
    return {field, win::WideLengthBounded(field, units)};
}

// The link-aggregation rules on the CNA and partition flags of the members (types 2 and 3).
ResultCode CheckLacpFlags(const AdapterRecord* const* members, std::uint32_t count, bool reportFailedQuery) {
    // Stays 0 when the setting is absent or unreadable, so link aggregation over CNA is refused
    // unless it was switched on.
    std::uint32_t allow = 0;
    tvvt_read_8023ad_over_cna(&allow);
    for (std::uint32_t i = 0; i < count; ++i) {
        AdapterCapabilities caps{};
        // An adapter that is not converged yields success with both flags 0 and passes. A failed
        // query leaves the flags 0 too, so only the returned code tells the two cases apart.
        ResultCode query = tvvt_query_adapter_caps(*members[i], &caps);
        if (caps.cnaEnabled && allow == 0) {
            tvvt_debug_print(u"CNA enabled function found\n");
            return TVVT_E_LACP_OVER_CNA;
        }
        if (caps.nparEnabled) {
            tvvt_debug_print(u"NPAR enabled function found\n");
            return TVVT_E_LACP_OVER_PARTITIONS;
        }
        // A member whose driver could not be asked cannot be shown to be allowed.
        if (reportFailedQuery && query != TVVT_SUCCESS) return query;
    }
    return TVVT_SUCCESS;
}

}  // namespace

bool tvvt_team_has_adapter(const TeamRecord* team, const GUID* adapterId) {
    return FindMember(*team, *adapterId) != nullptr;
}

// Runs two separate tests: the flag rules apply to the link-aggregation types only, while the
// search for two partitions of one physical NIC applies to every team type.
ResultCode tvvt_check_cna_and_partitions(const AdapterRecord* const members[], std::uint32_t count,
                                         std::uint32_t teamType) {
    if (teamType == kTeam8023adStatic || teamType == kTeam8023adDynamic) {
        if (ResultCode r = CheckLacpFlags(members, count, true); r != TVVT_SUCCESS) return r;
    }
    // Leaves before a zero-byte allocation would be requested below.
    if (count == 0) return TVVT_SUCCESS;
    // One zero-filled block per member, from the library's heap like every other buffer.
    HeapBuffer<CapabilityRequest> blocks(count * sizeof(CapabilityRequest));
    if (!blocks) return TVVT_E_ALLOC_FAILED;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A member whose driver does not answer has an all-zero block.
        get_adpter_capabilities(members[i]->id, &blocks.get()[i]);
    }
    // Visits each unordered pair once: three members give 0-1, 0-2 and 1-2.
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::uint32_t j = i + 1; j < count; ++j) {
            const CapabilityPayload& a = blocks.get()[i].payload;
            const CapabilityPayload& b = blocks.get()[j].payload;
            // Both partition flags must be set before the keys count. Two members whose drivers
            // did not answer have equal zero keys and would otherwise look like one NIC.
            if (a.nparEnabled && b.nparEnabled && a.physicalFunctionKey == b.physicalFunctionKey &&
                a.physicalDeviceKey == b.physicalDeviceKey) {
                tvvt_debug_print(u"NIC partitions from same physical NIC found\n");
                return TVVT_E_LACP_OVER_PARTITIONS;
            }
        }
    }
    return TVVT_SUCCESS;
}

// Does more than check: it resets the fields that the team type does not use and writes a
// generated name when there is none. The record must therefore be the caller's own working copy,
// with its members already filled in.
ResultCode tvvt_validate_team(TeamingContext* context, TeamRecord* team) {
    switch (team->type) {
        case 0:
        case 6:
            return TVVT_E_TEAM_TYPE;
        case kTeamFailsafe:
            if (team->failbackType == 3) return TVVT_E_FAILBACK_TYPE;
            // A failsafe team has no use for a distribution, so whatever the caller sent is
            // dropped instead of refused.
            team->distributionType = 0;
            break;
        case kTeam8023adStatic:
        case kTeam8023adDynamic:
            if (team->distributionType == 3) return TVVT_E_DISTRIBUTION_TYPE;
            team->failbackType = 0;
            break;
        case kTeamVlan:
            team->failbackType = 0;
            team->distributionType = 0;
            break;
        case kTeamSwitchIndependent:
            team->failbackType = 0;
            if (team->distributionType == 0 || team->distributionType == 3) return TVVT_E_DISTRIBUTION_TYPE;
            break;
        default:
            break;
    }
    // One maker adapter among the members is enough; the others may be foreign. The loop stops at
    // the first one found.
    if (team->memberCount == 0) return TVVT_E_NO_MAKER_ADAPTERS;
    bool anyMaker = false;
    for (std::uint32_t i = 0; i < team->memberCount && i < kMaxMembers && !anyMaker; ++i)
        anyMaker = tvvt_is_maker_adapter(team->members[i]);
    if (!anyMaker) return TVVT_E_NO_MAKER_ADAPTERS;
    if (team->hasPreferredPrimary) {
        if (!tvvt_is_maker_adapter(team->preferredPrimary)) return TVVT_E_PRIMARY_ADAPTER;
        // The preferred primary must also be a member, matched by id, because the record holds it
        // as a separate copy of the adapter.
        if (!tvvt_team_has_adapter(team, &team->preferredPrimary.id)) return TVVT_E_PRIMARY_ADAPTER;
    }
    HeapBuffer<TeamsList> teams;
    if (!teams) return TVVT_E_ALLOC_FAILED;
    // The list is read within the same context the team will be created in, so the name test sees
    // the current teams.
    if (tvvt_fetch_teams(context, teams.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
    if (team->name[0] != 0) {
        if (NameTaken(*teams.get(), team->name)) return TVVT_E_TEAM_NAME_EXISTS;
    } else {
        // Counting starts above the number of teams, where a free name is likely. With two teams,
        // Team - 3 is tried first; if that is taken, Team - 4 follows. The list is finite, so a
        // free number turns up.
        for (std::uint32_t n = teams->count + 1;; ++n) {
            win::FormatWideInto(team->name, kTeamNameUnits, u"Team - %d", n);
            if (!NameTaken(*teams.get(), team->name)) break;
        }
    }
    if (team->failbackDelay > kMaxFailbackDelay) return TVVT_E_FAILBACK_DELAY;
    return TVVT_SUCCESS;
}

ResultCode tvvt_create_team_on_context(TeamingContext* context, const TeamCreateParams* params, GUID* made) {
    HeapBuffer<TeamRecord> team;
    HeapBuffer<TeamsList> teams;
    HeapBuffer<AdaptersList> adapters;
    if (!team || !teams || !adapters) return TVVT_E_ALLOC_FAILED;
    if (context->notify->ZvUiGetAdaptersList(adapters.get(), kMaxAdapters) != win::S_OK) return TVVT_E_ADAPTERS_LIST;

    team->type = params->type;
    team->failbackType = params->failbackType;
    team->distributionType = params->distributionType;
    team->lacpMode = params->lacpMode;
    if (params->type == kTeamFailsafe) team->failbackDelay = params->failbackDelay;
    win::WideCopyToField(team->name, kTeamNameUnits, ParamsText(params->name, kTeamNameUnits));

    char16_t mac[kMacTextUnits];
    win::WideCopyToField(mac, kMacTextUnits, ParamsText(params->staticMac, kMacTextUnits));
    if (mac[0] != 0) {
        if (ResultCode r = tvvt_parse_mac(mac, team->staticMac); r != TVVT_SUCCESS) return r;
        team->hasStaticMac = 1;
    }
    if (!IsZero(params->preferredPrimary)) {
        if (const AdapterRecord* primary = FindAdapter(*adapters.get(), params->preferredPrimary)) {
            team->preferredPrimary = *primary;
            team->hasPreferredPrimary = 1;
        }
    }
    // Ids the service does not list are dropped; the member slots bound the request.
    std::uint32_t requested = params->memberCount < kMaxMembers ? params->memberCount : kMaxMembers;
    for (std::uint32_t i = 0; i < requested; ++i) {
        const AdapterRecord* adapter = FindAdapter(*adapters.get(), params->members[i]);
        if (adapter == nullptr) continue;
        if (tvvt_has_maker_prefix(*adapter) && !tvvt_driver_version_ok()) return TVVT_E_DRIVER_VERSION;
        team->members[team->memberCount++] = *adapter;
    }
    if (team->memberCount == 0 || params->memberCount > kMaxMembers) return TVVT_E_CREATE_TEAM;

    if (params->properties.count > 0) {
        std::memcpy(&team->properties, &params->properties, sizeof(PropertyValues));
    } else if (ResultCode r = tvvt_fill_default_properties(context, team.get()); r != TVVT_SUCCESS) {
        return r;
    }
    if (ResultCode r = tvvt_validate_team(context, team.get()); r != TVVT_SUCCESS) return r;
    const AdapterRecord* members[kMaxMembers];
    for (std::uint32_t i = 0; i < team->memberCount; ++i) members[i] = &team->members[i];
    if (ResultCode r = tvvt_check_cna_and_partitions(members, team->memberCount, params->type); r != TVVT_SUCCESS)
        return r;

    win::HRESULT created = context->notify->ZvUiCreateTeam(team.get());
    if (made != nullptr && win::SUCCEEDED(created)) *made = team->id;
    if (tvvt_fetch_teams(context, teams.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
    ResultCode result = TVVT_SUCCESS;
    // A team the service made without members (none could join) is not kept.
    for (std::uint32_t i = 0; i < teams->count && i < kMaxTeams; ++i) {
        if (teams->teams[i].memberCount == 0) {
            context->notify->ZvUiDestroyTeam(&teams->teams[i]);
            result = TVVT_E_CREATE_TEAM;
        }
    }
    // A refused creation made no team: it is not a success.
    if (win::FAILED(created)) result = TVVT_E_CREATE_TEAM;
    if (created == win::NETCFG_S_REBOOT) result = TVVT_REBOOT_REQUIRED;
    return result;
}

ResultCode tvvt_create_team(const TeamCreateParams* params) {
    GUID made{};
    ResultCode result = RunChange(TVVT_E_CREATE_TEAM,
                                  [&](TeamingContext& c) { return tvvt_create_team_on_context(&c, params, &made); });
    // The record names the team it made by its id too.
    tvvt_record_change({"create-team", IsZero(made) ? nullptr : &made, params->name}, result);
    return result;
}

namespace {

// Works on the record inside the fetched list and hands it to the service only at the end. An
// early return therefore leaves the real team as it was, even though the local record is half
// changed.
ResultCode ModifyTeam(TeamingContext& context, const TeamModifyParams* params) {
    HeapBuffer<TeamsList> teams;
    if (!teams) return TVVT_E_ALLOC_FAILED;
    if (tvvt_fetch_teams(&context, teams.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
    TeamRecord* team = FindTeam(*teams, params->teamId);
    if (team == nullptr) return TVVT_E_TEAM_ID;

    bool toLacp = params->type == kTeam8023adStatic || params->type == kTeam8023adDynamic;
    // The hardware rules are tested only when the type really changes. Going from static to
    // dynamic link aggregation counts as a change and tests them again; saving the same type does
    // not.
    if (params->type != team->type && toLacp) {
        const AdapterRecord* members[kMaxMembers];
        std::uint32_t count = team->memberCount < kMaxMembers ? team->memberCount : kMaxMembers;
        for (std::uint32_t i = 0; i < count; ++i) members[i] = &team->members[i];
        // Deliberate, as on creation: a member whose driver cannot be asked is not shown to be
        // allowed, so the change stops with the capability query's code.
        if (ResultCode r = CheckLacpFlags(members, count, true); r != TVVT_SUCCESS) return r;
    }
    // Set before the checks below, which judge the remaining parameters by the new type.
    team->type = params->type;
    // The limit applies whatever the team type, unlike on creation.
    if (params->failbackDelay > kMaxFailbackDelay) return TVVT_E_FAILBACK_DELAY;
    team->failbackDelay = params->failbackDelay;

    // An empty name keeps the current one.
    if (params->name[0] != 0) {
        for (std::uint32_t i = 0; i < teams->count && i < kMaxTeams; ++i) {
            const TeamRecord& other = teams->teams[i];
            // The team itself is skipped by id, so sending its present name back is not a clash.
            if (!(other.id == team->id) && SameName(other.name, params->name, kTeamNameUnits))
                return TVVT_E_TEAM_NAME_EXISTS;
        }
        win::WideCopyToField(team->name, kTeamNameUnits, ParamsText(params->name, kTeamNameUnits));
    }

    // A zero id is the request to have no preferred primary, so the stored copy is wiped along
    // with the flag.
    if (IsZero(params->preferredPrimary)) {
        team->hasPreferredPrimary = 0;
        std::memset(&team->preferredPrimary, 0, sizeof(AdapterRecord));
    } else {
        // Searched among the team's present members, since a modification does not change the
        // membership.
        const AdapterRecord* primary = FindMember(*team, params->preferredPrimary);
        if (primary == nullptr || !tvvt_is_maker_adapter(*primary)) return TVVT_E_PRIMARY_ADAPTER;
        team->preferredPrimary = *primary;
        team->hasPreferredPrimary = 1;
    }

    char16_t mac[kMacTextUnits];
    win::WideCopyToField(mac, kMacTextUnits, ParamsText(params->staticMac, kMacTextUnits));
    // Both the flag and a non-empty text are needed. Either one missing removes a static address
    // the team had.
    if (params->hasStaticMac && mac[0] != 0) {
        std::uint8_t bytes[6];
        if (ResultCode r = tvvt_parse_mac(mac, bytes); r != TVVT_SUCCESS) return r;
        std::memcpy(team->staticMac, bytes, 6);
        team->hasStaticMac = 1;
    } else {
        std::memset(team->staticMac, 0, 6);
        team->hasStaticMac = 0;
    }

    // Modes 0 and 1 are accepted. Other team types ignore the parameter and keep the mode already
    // in the record.
    if (team->type == kTeam8023adDynamic) {
        if (params->lacpMode >= 2) return TVVT_E_LACP_MODE;
        team->lacpMode = params->lacpMode;
    }
    if (team->type == kTeamFailsafe) {
        if (params->failbackType >= 3) return TVVT_E_FAILBACK_TYPE;
        team->failbackType = params->failbackType;
    } else {
        // Distribution types 0 to 2 are accepted, but a switch-independent team must choose 1 or
        // 2.
        if (params->distributionType >= 3 || (team->type == kTeamSwitchIndependent && params->distributionType == 0))
            return TVVT_E_DISTRIBUTION_TYPE;
        team->distributionType = params->distributionType;
    }

    win::HRESULT hr = context.notify->ZvUiModifyTeam(team);
    if (hr == win::NETCFG_S_REBOOT) return TVVT_REBOOT_REQUIRED;
    // Any answer other than S_OK or the reboot code counts as a failure, including other success
    // codes.
    return hr == win::S_OK ? TVVT_SUCCESS : TVVT_E_MODIFY_TEAM;
}

}  // namespace

ResultCode tvvt_modify_team(const TeamModifyParams* params) {
    return RunChange({"modify-team", &params->teamId}, TVVT_E_MODIFY_TEAM,
                     [&](TeamingContext& c) { return ModifyTeam(c, params); });
}

}  // namespace tvvt
