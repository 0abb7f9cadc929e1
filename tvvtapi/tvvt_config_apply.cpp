/*
 * Replaces the machine's teams with those of a saved configuration, in two stages on a context the
 * caller has opened. Preparation rewrites the saved list so that its members are adapters present
 * now, and refuses what this machine cannot take. It has to come first, since creation uses the
 * adapter ids it fills in. Replacement then copies the current teams, deletes them and creates the
 * wanted ones with their VLANs; if a step fails, the same routine runs again with the copy. A
 * reboot answer counts as a step done and is reported once at the end.
 */
#include <cstring>

#include "platform/text.h"
#include "tvvtapi/config_apply.h"
#include "tvvtapi/heap_buffer.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

// Gives the image's members the records of the present adapters with the same hardware id and
// location: each member exactly one adapter, each adapter one member. The preferred primary is
// matched as its member is, so that a renamed adapter keeps the role.
ResultCode MatchAdapters(TeamingContext& context, TeamsList& teams) {
    HeapBuffer<AdaptersList> present;
    if (!present) return TVVT_E_ALLOC_FAILED;
    if (context.notify->ZvUiGetAllAdapters(present.get(), kMaxAdapters) != win::S_OK) return TVVT_E_ADAPTERS_LIST;
    std::uint32_t presentCount = present->count < kMaxAdapters ? present->count : kMaxAdapters;
    bool claimed[kMaxAdapters] = {};
    for (std::uint32_t t = 0; t < TeamCount(teams); ++t) {
        TeamRecord& team = teams.teams[t];
        bool primaryMatched = false;
        for (std::uint32_t m = 0; m < MemberCount(team); ++m) {
            AdapterRecord& member = team.members[m];
            // The index starts one past the last adapter and is usable only once something
            // matched. The match count is tested first below, so claimed is never read at that
            // starting value, which can equal kMaxAdapters. Two present adapters that both match
            // give a count of 2 and are refused, as is no match at all.
            std::uint32_t found = presentCount, matches = 0;
            for (std::uint32_t a = 0; a < presentCount; ++a) {
                if (!SameAdapter(member, present->adapters[a])) continue;
                ++matches;
                found = a;
            }
            if (matches != 1 || claimed[found]) return TVVT_E_ADAPTER_NOT_IN_TEAM;
            claimed[found] = true;
            // Compared before the member is overwritten below: both records still come from the
            // image here, so they agree even where the present adapter has another name.
            if (team.hasPreferredPrimary && !primaryMatched && SameAdapter(team.preferredPrimary, member)) {
                team.preferredPrimary = present->adapters[found];
                primaryMatched = true;
            }
            member = present->adapters[found];
        }
        if (team.hasPreferredPrimary && !primaryMatched) return TVVT_E_ADAPTER_NOT_IN_TEAM;
    }
    return TVVT_SUCCESS;
}

// Every property value names a property of the present table and lies within its range.
ResultCode CheckProperties(TeamingContext& context, const TeamsList& teams) {
    HeapBuffer<PropertyTable> table;
    if (!table) return TVVT_E_ALLOC_FAILED;
    if (context.notify->ZvUiGetPropertyTable(table.get()) != win::S_OK) return TVVT_E_QUERY_TEAM_PROPERTIES;
    std::uint32_t known = table->count < kMaxProperties ? table->count : kMaxProperties;
    for (std::uint32_t t = 0; t < TeamCount(teams); ++t) {
        const PropertyValues& values = teams.teams[t].properties;
        for (std::uint32_t i = 0; i < values.count && i < kMaxProperties; ++i) {
            const PropertyValue& v = values.values[i];
            bool fits = false;
            for (std::uint32_t d = 0; d < known && !fits; ++d) {
                const PropertyDescriptor& p = table->descriptors[d];
                // One descriptor must match the id and hold the value, both ends included: with a
                // range of 0 to 4, a value of 4 fits and 5 does not.
                fits = p.id == v.id && v.value >= p.minimum && v.value <= p.maximum;
            }
            if (!fits) return TVVT_E_FILE_CORRUPTED;
        }
    }
    return TVVT_SUCCESS;
}

// Clearing the whole structure first gives the optional parts their meaning of none: without a
// preferred primary its GUID stays all zero, and without a static MAC the text stays empty. VLANs
// have no place in these parameters; RestoreVlans adds them once the team exists.
void FillCreateParams(const TeamRecord& team, TeamCreateParams& params) {
    std::memset(&params, 0, sizeof params);
    for (std::uint32_t m = 0; m < MemberCount(team); ++m) params.members[m] = team.members[m].id;
    params.memberCount = MemberCount(team);
    params.failbackType = team.failbackType;
    params.distributionType = team.distributionType;
    params.lacpMode = team.lacpMode;
    params.failbackDelay = team.failbackDelay;
    if (team.hasPreferredPrimary) params.preferredPrimary = team.preferredPrimary.id;
    if (team.hasStaticMac) {
        FormatMacText(team.staticMac, params.staticMac);
    }
    win::WideCopyToField(params.name, kTeamNameUnits, FieldText(team.name));
    std::memcpy(&params.properties, &team.properties, sizeof params.properties);
    params.type = team.type;
}

// A VLAN step's code: a reboot answer is a step done.
bool VlanStepDone(ResultCode r, bool& reboot) {
    if (r == TVVT_REBOOT_REQUIRED) reboot = true;
    return r == TVVT_SUCCESS || r == TVVT_REBOOT_REQUIRED;
}

// Gives the new team the image team's VLANs. The service's untagged virtual adapter goes first when
// the image team has none, so that 64 tagged ones fit; otherwise it takes the image's untagged
// VLAN's id and name.
ResultCode RestoreVlans(TeamingContext& context, const TeamRecord& saved, const TeamRecord& created, bool& reboot) {
    // The first VLAN whose tagged word is not 1 counts as the untagged one. If the image has only
    // tagged VLANs 10 and 20, this stays null, the service's own untagged adapter is removed, and
    // 10 and 20 are added in the last loop.
    const VirtualRecord* untagged = nullptr;
    for (std::uint32_t v = 0; v < VirtualCount(saved) && untagged == nullptr; ++v)
        if (saved.virtuals[v].tagged != 1) untagged = &saved.virtuals[v];
    for (std::uint32_t n = 0; n < VirtualCount(created); ++n) {
        const VirtualRecord& present = created.virtuals[n];
        if (present.tagged == 1) continue;
        if (untagged == nullptr) {
            HeapBuffer<VirtualsList> one;
            if (!one) return TVVT_E_ALLOC_FAILED;
            one->count = 1;
            one->virtuals[0] = present;
            win::HRESULT hr = context.notify->ZvUiRemoveVirtuals(&created.id, one.get());
            if (hr == win::NETCFG_S_REBOOT) reboot = true;
            if (hr != win::S_OK && hr != win::NETCFG_S_REBOOT) return TVVT_E_ADD_REMOVE_VIRTUAL;
        } else if (present.vlanId != untagged->vlanId || FieldText(present.name) != FieldText(untagged->name)) {
            // Renamed when the id or the name differs: the service names its own one "Vlan0".
            ResultCode r =
                tvvt_modify_vlan_on_context(&context, &created.id, &present.id, untagged->name, 0, untagged->vlanId);
            if (!VlanStepDone(r, reboot)) return TVVT_E_ADD_REMOVE_VIRTUAL;
        }
    }
    for (std::uint32_t v = 0; v < VirtualCount(saved); ++v) {
        const VirtualRecord& vlan = saved.virtuals[v];
        if (vlan.tagged != 1) continue;
        ResultCode r = tvvt_add_vlan_on_context(&context, &created.id, 0, vlan.vlanId, vlan.name, 0);
        if (!VlanStepDone(r, reboot)) return TVVT_E_ADD_REMOVE_VIRTUAL;
    }
    return TVVT_SUCCESS;
}

// Deletes every present team and creates those of `wanted`; stops at the first step that fails.
ResultCode ReplaceTeams(TeamingContext& context, const TeamsList& wanted, bool& reboot) {
    HeapBuffer<TeamsList> present;
    HeapBuffer<TeamCreateParams> params;
    if (!present || !params) return TVVT_E_ALLOC_FAILED;
    if (tvvt_fetch_teams(&context, present.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
    // A second run after a failure passes here too, so teams the first run managed to create are
    // deleted before the old ones are recreated.
    for (std::uint32_t t = 0; t < TeamCount(*present); ++t) {
        win::HRESULT hr = context.notify->ZvUiDestroyTeam(&present->teams[t]);
        if (hr == win::NETCFG_S_REBOOT) {
            reboot = true;
        } else if (hr != win::S_OK) {
            return TVVT_E_RESTORE_CONFIG;
        }
    }
    for (std::uint32_t t = 0; t < TeamCount(wanted); ++t) {
        const TeamRecord& team = wanted.teams[t];
        FillCreateParams(team, *params);
        ResultCode created = tvvt_create_team_on_context(&context, params.get());
        if (created == TVVT_REBOOT_REQUIRED) {
            reboot = true;
        } else if (created != TVVT_SUCCESS) {
            return created;
        }
        // The buffer still holds an earlier list. It is cleared and read again because the new
        // team's id and virtual adapters, which RestoreVlans needs, are found only in a fresh one.
        std::memset(present.get(), 0, sizeof(TeamsList));
        if (ResultCode r = tvvt_fetch_teams(&context, present.get()); r != TVVT_SUCCESS) return r;
        const TeamRecord* made = nullptr;
        for (std::uint32_t p = 0; p < TeamCount(*present) && made == nullptr; ++p)
            if (FieldText(present->teams[p].name) == FieldText(team.name)) made = &present->teams[p];
        if (made == nullptr) return TVVT_E_RESTORE_CONFIG;
        if (ResultCode r = RestoreVlans(context, team, *made, reboot); r != TVVT_SUCCESS) return r;
    }
    return TVVT_SUCCESS;
}

}  // namespace

ResultCode tvvt_prepare_config_teams(TeamingContext* context, TeamsList* teams) {
    // Matching comes first so that the LACP check further down looks at the records of the present
    // adapters, not at those saved in the image. A failure part-way leaves some members already
    // replaced, so the list must not be used after an error.
    if (ResultCode r = MatchAdapters(*context, *teams); r != TVVT_SUCCESS) return r;
    if (ResultCode r = CheckProperties(*context, *teams); r != TVVT_SUCCESS) return r;
    // Zero, which turns the LACP check on, unless the read stores something else.
    std::uint32_t allow = 0;
    tvvt_read_8023ad_over_cna(&allow);
    if (allow == 0) {
        for (std::uint32_t t = 0; t < TeamCount(*teams); ++t)
            if (tvvt_is_lacp_team_over_cna(&teams->teams[t])) return TVVT_E_8023AD_TEAM_EXISTS;
    }
    return TVVT_SUCCESS;
}

// The copy is read before anything is deleted, so a failure up to that point leaves the teams as
// they were. When a later step fails and the old teams are back, the caller still gets that step's
// code, not success.
ResultCode tvvt_replace_teams_on_context(TeamingContext* context, const TeamsList* wanted) {
    // The configuration to go back to: what a save would write now.
    HeapBuffer<TeamsList> kept;
    if (!kept) return TVVT_E_ALLOC_FAILED;
    if (tvvt_fetch_teams(context, kept.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
    bool reboot = false;
    ResultCode result = ReplaceTeams(*context, *wanted, reboot);
    if (result == TVVT_SUCCESS) return reboot ? TVVT_REBOOT_REQUIRED : TVVT_SUCCESS;
    tvvt_debug_print(u"Replacing the teams failed with %d: the previous configuration is recreated\n", result);
    // A reboot answer while going back is not passed on, because the caller receives a failure
    // code in either case.
    bool ignored = false;
    if (ResultCode back = ReplaceTeams(*context, *kept, ignored); back != TVVT_SUCCESS) {
        tvvt_debug_print(u"Recreating the previous configuration failed with %d\n", back);
        return TVVT_E_RESTORE_CONFIG;
    }
    return result;
}

}  // namespace tvvt
