/*
 * Adds, changes and removes VLANs by fetching the teams list, checking the request against it and
 * passing a one-record list to the teaming service. An adapter outside any team first gets a
 * one-member team to hold its VLAN, and that team is destroyed again if the VLAN is refused. The
 * public routines wrap this work in RunChange, while the on-context forms let a caller use a
 * context it already has. A required reboot is reported as its own result, not as a failure.
 */
#include <cstring>

#include "platform/text.h"
#include "tvvtapi/heap_buffer.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/team_params.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

bool HasText(const char16_t* text) {
    return text != nullptr && text[0] != 0;
}

// An exact comparison, case included, so "Vlan5" and "VLAN5" are different names. The name must
// not be null.
bool SameText(const char16_t* name, const char16_t (&field)[kVirtualNameUnits]) {
    return std::u16string_view(name) == FieldText(field);
}

// A reboot answer is a change made that needs a reboot, as for every other change.
ResultCode VirtualChange(win::HRESULT hr) {
    // This is a success code other than S_OK, so it needs its own test. Anything else that is not
    // S_OK counts as a failure.
    if (hr == win::NETCFG_S_REBOOT) return TVVT_REBOOT_REQUIRED;
    return hr == win::S_OK ? TVVT_SUCCESS : TVVT_E_ADD_REMOVE_VIRTUAL;
}

// A name as it will be stored: at most 259 units. Names are compared in this form, so that two
// names that differ only past the cut cannot both be stored.
void StoredName(char16_t (&stored)[kVirtualNameUnits], const char16_t* name) {
    win::WideCopyToField(stored, kVirtualNameUnits, std::u16string_view(name));
}

// The hidden one-member team that carries an unteamed adapter's VLANs.
ResultCode CreateVlanTeam(TeamingContext* context, const AdapterRecord& adapter) {
    HeapBuffer<TeamCreateParams> params;
    if (!params) return TVVT_E_ALLOC_FAILED;
    win::WideCopyToField(params->name, kTeamNameUnits, FieldText(adapter.name));
    params->type = kTeamVlan;
    params->failbackType = kFailbackNone;
    params->distributionType = kDistributionAutoSelect;
    params->lacpMode = kLacpActive;
    // The adapter sits in the first slot, which is where TeamWithFirstMember looks for it.
    params->members[0] = adapter.id;
    params->memberCount = 1;
    return tvvt_create_team_on_context(context, params.get());
}

// Finds the team just made for an adapter by its first member, as the creation call gives back no
// team id. The result points into the caller's list and lives only as long as that list.
TeamRecord* TeamWithFirstMember(TeamsList& teams, const GUID& adapterId) {
    for (std::uint32_t i = 0; i < TeamCount(teams); ++i)
        if (teams.teams[i].memberCount > 0 && teams.teams[i].members[0].id == adapterId) return &teams.teams[i];
    return nullptr;
}

}  // namespace

ResultCode tvvt_add_vlan_on_context(TeamingContext* context, const GUID* targetId, std::uint32_t targetKind,
                                    std::uint32_t vlanId, const char16_t* name, std::uint32_t untagged) {
    if (vlanId > kMaxVlanId) return TVVT_E_VLAN_ID;
    char16_t vlanName[kVirtualNameUnits];
    // A null or empty name becomes one built from the id, such as "Vlan7" for 7. It goes through
    // the same duplicate check as a given name.
    if (HasText(name)) {
        StoredName(vlanName, name);
    } else {
        win::FormatWideInto(vlanName, kVirtualNameUnits, u"Vlan%d", vlanId);
    }
    HeapBuffer<VirtualsList> one;
    HeapBuffer<TeamsList> teams;
    if (!one || !teams) return TVVT_E_ALLOC_FAILED;
    TeamRecord* team = nullptr;
    bool hiddenTeam = targetKind != 0;
    bool reboot = false;
    if (!hiddenTeam) {
        if (tvvt_fetch_teams(context, teams.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
        team = FindTeam(*teams, *targetId);
        if (team == nullptr) return TVVT_E_TEAM_ID;
        // The first record in conflict decides the error, and within a record the id is tested
        // before the name. A team holds at most one untagged VLAN, and a tagged value other than 1
        // counts as untagged.
        for (std::uint32_t i = 0; i < VirtualCount(*team); ++i) {
            const VirtualRecord& v = team->virtuals[i];
            if (v.vlanId == vlanId) return TVVT_E_VLAN_ID_EXISTS;
            if (SameText(vlanName, v.name)) return TVVT_E_VLAN_NAME_EXISTS;
            if (untagged && v.tagged != 1) return TVVT_E_UNTAGGED_EXISTS;
        }
    } else {
        HeapBuffer<AdaptersList> adapters;
        if (!adapters) return TVVT_E_ALLOC_FAILED;
        if (context->notify->ZvUiGetAdaptersList(adapters.get(), kMaxAdapters) != win::S_OK)
            return TVVT_E_ADAPTERS_LIST;
        const AdapterRecord* adapter = FindAdapter(*adapters, *targetId);
        if (adapter == nullptr) return TVVT_E_ADAPTER_NOT_IN_TEAM;
        // The driver version matters only for adapters with the maker prefix; other maker adapters
        // pass without it. An untagged VLAN is refused here whatever the adapter.
        bool supported =
            tvvt_is_maker_adapter(*adapter) && !(tvvt_has_maker_prefix(*adapter) && !tvvt_driver_version_ok());
        if (!supported || untagged) return TVVT_E_VLAN_NOT_SUPPORTED;
        // A hidden team made with a reboot answer is made: the VLAN still goes on it.
        ResultCode created = CreateVlanTeam(context, *adapter);
        if (created != TVVT_SUCCESS && created != TVVT_REBOOT_REQUIRED) return created;
        // Kept for the end, because the reboot is still needed when adding the VLAN itself asks
        // for none.
        reboot = created == TVVT_REBOOT_REQUIRED;
        // The list has to be fetched after the creation, since only then can it contain the new
        // team.
        if (tvvt_fetch_teams(context, teams.get()) != TVVT_SUCCESS) return TVVT_E_ADD_REMOVE_VIRTUAL;
        team = TeamWithFirstMember(*teams, *targetId);
        // The team just made is not there: the VLAN has nowhere to go.
        if (team == nullptr) return TVVT_E_ADD_REMOVE_VIRTUAL;
    }
    VirtualRecord& v = one->virtuals[0];
    v.vlanId = vlanId;
    // The argument and the field have opposite senses: untagged 0 is stored as tagged 1.
    v.tagged = untagged ? 0 : 1;
    std::memcpy(v.name, vlanName, sizeof vlanName);
    one->count = 1;
    if (team->virtualCount >= kMaxVirtuals) return TVVT_E_MAX_VLANS;
    ResultCode added = VirtualChange(context->notify->ZvUiAddVirtual(team, one.get()));
    // A plain success here still becomes a reboot answer if creating the hidden team asked for
    // one.
    if (added == TVVT_SUCCESS) return reboot ? TVVT_REBOOT_REQUIRED : TVVT_SUCCESS;
    if (added == TVVT_REBOOT_REQUIRED) return added;
    // Only a refused VLAN takes its hidden team with it.
    if (hiddenTeam) tvvt_destroy_team_record(context, team);
    return added;
}

ResultCode tvvt_add_vlan(const GUID* targetId, std::uint32_t targetKind, std::uint32_t vlanId, const char16_t* name,
                         std::uint32_t untagged) {
    // The other changes put a team id in this place, so an adapter's id is left out and null goes
    // in instead.
    return RunChange(
        {"add-vlan", targetKind == 0 ? targetId : nullptr}, TVVT_E_ADD_REMOVE_VIRTUAL,
        [&](TeamingContext& c) { return tvvt_add_vlan_on_context(&c, targetId, targetKind, vlanId, name, untagged); });
}

// A null or empty name keeps the present one, but the VLAN id is always written. A caller that
// wants to keep the id must pass the current value.
ResultCode tvvt_modify_vlan_on_context(TeamingContext* context, const GUID* teamId, const GUID* virtualId,
                                       const char16_t* name, std::uint32_t tagged, std::uint32_t vlanId) {
    if (vlanId > kMaxVlanId) return TVVT_E_VLAN_ID;
    HeapBuffer<TeamsList> teams;
    HeapBuffer<VirtualsList> one;
    if (!teams || !one) return TVVT_E_ALLOC_FAILED;
    if (tvvt_fetch_teams(context, teams.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
    TeamRecord* team = FindTeam(*teams, *teamId);
    if (team == nullptr) return TVVT_E_TEAM_ID;
    const VirtualRecord* target = FindVirtual(*team, *virtualId);
    if (target == nullptr) return TVVT_E_VIRTUAL_NOT_IN_TEAM;
    char16_t newName[kVirtualNameUnits] = {};
    if (name != nullptr) StoredName(newName, name);
    for (std::uint32_t i = 0; i < VirtualCount(*team); ++i) {
        const VirtualRecord& other = team->virtuals[i];
        // The VLAN being changed must not conflict with itself, or keeping its own id would fail
        // as a duplicate. Comparing addresses relies on FindVirtual returning a pointer into this
        // same list.
        if (&other == target) continue;
        if (other.vlanId == vlanId) return TVVT_E_VLAN_ID_EXISTS;
        // Tested only when the request is to become untagged; a value that keeps the present state
        // cannot add a second untagged VLAN.
        if (tagged == 0 && other.tagged != 1) return TVVT_E_UNTAGGED_EXISTS;
        if (name != nullptr && SameText(newName, other.name)) return TVVT_E_VLAN_NAME_EXISTS;
    }
    VirtualRecord& changed = one->virtuals[0];
    // Starting from the whole record sends the fields that are not being changed back as they
    // were.
    changed = *target;
    if (HasText(name)) std::memcpy(changed.name, newName, sizeof newName);
    changed.vlanId = vlanId;
    if (tagged == 0 || tagged == 1) changed.tagged = tagged;
    one->count = 1;
    return VirtualChange(context->notify->ZvUiModifyVirtual(teamId, one.get()));
}

ResultCode tvvt_modify_vlan(const GUID* teamId, const GUID* virtualId, const char16_t* name, std::uint32_t tagged,
                            std::uint32_t vlanId) {
    return RunChange({"modify-vlan", teamId}, TVVT_E_ADD_REMOVE_VIRTUAL, [&](TeamingContext& c) {
        return tvvt_modify_vlan_on_context(&c, teamId, virtualId, name, tagged, vlanId);
    });
}

ResultCode tvvt_remove_virtual(const GUID* teamId, const GUID* virtualId) {
    return RunChange({"remove-vlan", teamId}, TVVT_E_ADD_REMOVE_VIRTUAL, [&](TeamingContext& c) {
        HeapBuffer<TeamsList> teams;
        HeapBuffer<VirtualsList> one;
        if (!teams || !one) return TVVT_E_ALLOC_FAILED;
        if (tvvt_fetch_teams(&c, teams.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
        TeamRecord* team = FindTeam(*teams, *teamId);
        if (team == nullptr) return TVVT_E_TEAM_ID;
        const VirtualRecord* target = FindVirtual(*team, *virtualId);
        if (target == nullptr) return TVVT_E_VIRTUAL_NOT_IN_TEAM;
        one->count = 1;
        // The service takes full records rather than ids, so the VLAN is looked up first and its
        // fetched record is passed on.
        one->virtuals[0] = *target;
        return VirtualChange(c.notify->ZvUiRemoveVirtuals(teamId, one.get()));
    });
}

}  // namespace tvvt
