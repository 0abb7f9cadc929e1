/*
 * Adds an adapter to a team or removes one from it. Both entry points hand their work to
 * RunChange, and the helper it calls fetches the current teams, finds the team, checks the request
 * and passes the notify object a one-record adapter list. The checks come before the change, so a
 * refused request returns its own code without asking for any change.
 */
#include "tvvtapi/heap_buffer.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/team_params.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

// The answer of an add or remove of an adapter.
ResultCode AdapterChange(win::HRESULT hr) {
    // A needed reboot is tested first because it is a success code other than S_OK. Any further
    // success code, such as S_FALSE, is reported as an error.
    if (hr == win::NETCFG_S_REBOOT) return TVVT_REBOOT_REQUIRED;
    return hr == win::S_OK ? TVVT_SUCCESS : TVVT_E_ADD_REMOVE_ADAPTER;
}

// Looks the adapter up in the service's adapter list, then tests the team as it would be with the
// new member before asking for the change.
ResultCode AddAdapter(TeamingContext& context, const GUID& teamId, const GUID& adapterId) {
    HeapBuffer<TeamsList> teams;
    if (!teams) return TVVT_E_ALLOC_FAILED;
    if (tvvt_fetch_teams(&context, teams.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
    TeamRecord* team = FindTeam(*teams, teamId);
    if (team == nullptr) return TVVT_E_TEAM_ID;
    // This test also bounds the members array below, which takes the present members plus the new
    // one.
    if (team->memberCount >= kMaxMembers) return TVVT_E_TEAM_FULL;
    HeapBuffer<AdaptersList> adapters;
    HeapBuffer<AdaptersList> one(kShortAdaptersListBytes);
    if (!adapters || !one) return TVVT_E_ALLOC_FAILED;
    if (context.notify->ZvUiGetAdaptersList(adapters.get(), kMaxAdapters) != win::S_OK) return TVVT_E_ADAPTERS_LIST;
    const AdapterRecord* adapter = FindAdapter(*adapters, adapterId);
    if (adapter == nullptr) {
        // An adapter missing from the list may already belong to a team, this one or another.
        // Searching all teams lets the caller see that case under a separate code.
        for (std::uint32_t i = 0; i < TeamCount(*teams); ++i)
            if (tvvt_team_has_adapter(&teams->teams[i], &adapterId)) return TVVT_E_ADAPTER_IN_TEAM;
        return TVVT_E_ADAPTER_NOT_IN_TEAM;
    }
    // The driver version matters only for adapters with the maker prefix; others skip the check.
    if (tvvt_has_maker_prefix(*adapter) && !tvvt_driver_version_ok()) return TVVT_E_DRIVER_VERSION;
    one->count = 1;
    one->adapters[0] = *adapter;
    // Pointers to the present members followed by the candidate. For a team of three, entries 0 to
    // 2 point into the team record, entry 3 points to the copy in the short list, and the check
    // receives a count of 4.
    const AdapterRecord* members[kMaxMembers + 1];
    std::uint32_t count = MemberCount(*team);
    for (std::uint32_t i = 0; i < count; ++i) members[i] = &team->members[i];
    members[count] = &one->adapters[0];
    if (ResultCode r = tvvt_check_cna_and_partitions(members, count + 1, team->type); r != TVVT_SUCCESS) return r;
    return AdapterChange(context.notify->ZvUiAddAdapters(&teamId, one.get()));
}

// Takes the record from the team's own member list, so the adapter need not be looked up among the
// service's adapters. An adapter that belongs to a different team is refused here.
ResultCode RemoveAdapter(TeamingContext& context, const GUID& teamId, const GUID& adapterId) {
    HeapBuffer<TeamsList> teams;
    HeapBuffer<AdaptersList> one(kShortAdaptersListBytes);
    if (!teams || !one) return TVVT_E_ALLOC_FAILED;
    if (tvvt_fetch_teams(&context, teams.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
    TeamRecord* team = FindTeam(*teams, teamId);
    if (team == nullptr) return TVVT_E_TEAM_ID;
    const AdapterRecord* member = FindMember(*team, adapterId);
    if (member == nullptr) return TVVT_E_ADAPTER_NOT_IN_TEAM;
    one->count = 1;
    one->adapters[0] = *member;
    return AdapterChange(context.notify->ZvUiRemoveAdapters(&teamId, one.get()));
}

}  // namespace

// Both ids are dereferenced when the change runs, so neither may be null.
ResultCode tvvt_add_adapter(const GUID* teamId, const GUID* adapterId) {
    return RunChange({"add-adapter", teamId}, TVVT_E_ADD_REMOVE_ADAPTER,
                     [&](TeamingContext& c) { return AddAdapter(c, *teamId, *adapterId); });
}

ResultCode tvvt_remove_adapter(const GUID* teamId, const GUID* adapterId) {
    return RunChange({"remove-adapter", teamId}, TVVT_E_ADD_REMOVE_ADAPTER,
                     [&](TeamingContext& c) { return RemoveAdapter(c, *teamId, *adapterId); });
}

}  // namespace tvvt
