#include "core/team_service.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/text.h"

namespace core::service {

namespace {

using tvvt::AdapterRecord;
using tvvt::AdaptersList;
using tvvt::PropertyValues;
using tvvt::TeamRecord;
using tvvt::TeamsList;
using tvvt::VirtualRecord;
using tvvt::VirtualsList;

constexpr std::uint32_t kMaxVlanId = 4094;

bool IsTagged(std::uint32_t tagged) {
    return tagged == 1;
}

const AdapterProfile* FindAdapter(const Profile& state, const win::GUID& id) {
    for (auto& a : state.adapters)
        if (a.id == id) return &a;
    return nullptr;
}

// An adapter the service can put in a team: one it is bound to, that is one present on the machine.
const AdapterProfile* KnownAdapter(const Profile& state, const win::GUID& id) {
    const AdapterProfile* a = FindAdapter(state, id);
    return a && a->present ? a : nullptr;
}

TeamProfile* FindTeam(Profile& state, const win::GUID& id) {
    for (auto& t : state.teams)
        if (t.id == id) return &t;
    return nullptr;
}
const TeamProfile* FindTeam(const Profile& state, const win::GUID& id) {
    for (auto& t : state.teams)
        if (t.id == id) return &t;
    return nullptr;
}

const TeamProfile* TeamOfAdapter(const Profile& state, const win::GUID& adapter) {
    for (auto& t : state.teams)
        if (std::find(t.members.begin(), t.members.end(), adapter) != t.members.end()) return &t;
    return nullptr;
}

// Virtual records in a list of 1 to 64 slots; the list type declares one slot only.
const VirtualRecord* VirtualAt(const VirtualsList* list, std::uint32_t i) {
    auto* first = reinterpret_cast<const std::byte*>(list) + offsetof(VirtualsList, virtuals);
    return reinterpret_cast<const VirtualRecord*>(first + i * sizeof(VirtualRecord));
}
VirtualRecord* VirtualAt(VirtualsList* list, std::uint32_t i) {
    return const_cast<VirtualRecord*>(VirtualAt(static_cast<const VirtualsList*>(list), i));
}

std::u16string FieldText(const char16_t* field, std::size_t capacity) {
    return std::u16string(field, win::WideLengthBounded(field, capacity));
}

// Writes the adapters `pick` chooses, never more than `capacity`.
template <class Pick>
HRESULT FillAdapters(const Profile& state, AdaptersList* list, std::uint32_t capacity, Pick pick) {
    if (list == nullptr) return win::E_POINTER;
    if (capacity == 0 || capacity > tvvt::kMaxAdapters) return win::E_INVALIDARG;
    std::memset(list, 0, offsetof(AdaptersList, adapters) + capacity * sizeof(AdapterRecord));
    std::uint32_t n = 0;
    for (auto& a : state.adapters) {
        if (n == capacity) break;
        if (pick(a)) FillAdapterRecord(list->adapters[n++], a);
    }
    list->count = n;
    return win::S_OK;
}

bool ValidType(std::uint32_t type) {
    return type >= tvvt::kTeamFailsafe && type <= tvvt::kTeamSwitchIndependent;
}

// Merges the records of `values` into `settings`; refuses unknown ids and values out of range.
HRESULT MergeProperties(PropertySettings& settings, const PropertyValues& values) {
    if (values.count > tvvt::kMaxProperties) return win::E_INVALIDARG;
    PropertySettings merged = settings;
    for (std::uint32_t i = 0; i < values.count; ++i) {
        const auto& v = values.values[i];
        const PropertyInfo* p = FindProperty(v.id);
        if (p == nullptr || v.value < p->minimum || v.value > p->maximum) return win::E_INVALIDARG;
        merged[v.id] = v.value;
    }
    settings = std::move(merged);
    return win::S_OK;
}

void FillValues(PropertyValues& values, const PropertySettings& settings) {
    std::memset(&values, 0, sizeof values);
    std::uint32_t n = 0;
    for (const auto& p : TeamPropertyTable()) {
        auto& v = values.values[n++];
        v.id = p.id;
        win::WideCopyToField(v.keyword, tvvt::kPropertyKeywordUnits, p.keyword);
        auto it = settings.find(p.id);
        v.value = it != settings.end() ? it->second : p.defaultValue;
    }
    values.count = n;
}

// An id no adapter, team or virtual adapter has (nor one of `pending`): a repeated id would make
// the state unreadable for everyone.
win::GUID UnusedId(const Profile& state, const std::vector<VirtualProfile>& pending = {}) {
    for (;;) {
        win::GUID id = win::NewGuid();
        bool used = std::any_of(state.adapters.begin(), state.adapters.end(), [&](auto& a) { return a.id == id; }) ||
                    std::any_of(pending.begin(), pending.end(), [&](auto& v) { return v.id == id; });
        for (auto& t : state.teams) {
            used = used || t.id == id ||
                   std::any_of(t.virtuals.begin(), t.virtuals.end(), [&](auto& v) { return v.id == id; });
        }
        if (!used) return id;
    }
}

VirtualProfile NewVirtual(const Profile& state, const std::vector<VirtualProfile>& pending,
                          const VirtualRecord& record) {
    VirtualProfile v;
    v.id = UnusedId(state, pending);
    v.name = FieldText(record.name, tvvt::kVirtualNameUnits);
    v.tagged = record.tagged;
    v.vlanId = record.vlanId;
    return v;
}

// Checks one virtual adapter against the others of its team (all but the one it replaces).
HRESULT CheckVirtual(const std::vector<VirtualProfile>& others, const VirtualRecord& record, std::uint32_t teamType) {
    if (record.vlanId > kMaxVlanId) return win::E_INVALIDARG;
    if (win::WideLengthBounded(record.name, tvvt::kVirtualNameUnits) == 0) return win::E_INVALIDARG;
    // A Vlan team carries the tagged VLANs of its one adapter.
    if (teamType == tvvt::kTeamVlan && !IsTagged(record.tagged)) return win::E_INVALIDARG;
    for (auto& v : others) {
        if (v.vlanId == record.vlanId) return kAlreadyExists;
        if (!IsTagged(v.tagged) && !IsTagged(record.tagged)) return kAlreadyExists;
    }
    return win::S_OK;
}

}  // namespace

void FillAdapterRecord(AdapterRecord& record, const AdapterProfile& adapter) {
    std::memset(&record, 0, sizeof record);
    record.id = adapter.id;
    win::WideCopyToField(record.name, tvvt::kAdapterNameUnits, adapter.name);
    win::WideCopyToField(record.hardwareId, tvvt::kHardwareIdUnits, adapter.hardwareId);
    win::WideCopyToField(record.location, tvvt::kLocationUnits, adapter.location);
    record.makerFlag = adapter.maker ? 1 : 0;
    bool enabled = adapter.present && adapter.enabled;
    record.enabled = enabled ? 1 : 0;
    record.disabled = enabled ? 0 : 1;
    record.disabled2 = record.disabled;
    // The capability words are the library's to fill from the driver.
}

void FillTeamRecord(TeamRecord& record, const TeamProfile& team, const Profile& state) {
    std::memset(&record, 0, sizeof record);
    record.id = team.id;
    record.type = team.type;
    win::WideCopyToField(record.name, tvvt::kTeamNameUnits, team.name);
    record.failbackType = team.failbackType;
    record.distributionType = team.distributionType;
    record.lacpMode = team.lacpMode;
    record.failbackDelay = team.failbackDelay;
    auto fillMember = [&](AdapterRecord& r, const win::GUID& id) {
        if (const AdapterProfile* a = FindAdapter(state, id)) {
            FillAdapterRecord(r, *a);
        } else {
            r.id = id;  // the adapter left the machine; the team still names it
            r.disabled = r.disabled2 = 1;
        }
    };
    if (team.preferredPrimary) {
        record.hasPreferredPrimary = 1;
        fillMember(record.preferredPrimary, *team.preferredPrimary);
    }
    if (team.staticMac) {
        record.hasStaticMac = 1;
        std::memcpy(record.staticMac, team.staticMac->data(), 6);
    }
    record.memberCount = static_cast<std::uint32_t>(std::min<std::size_t>(team.members.size(), tvvt::kMaxMembers));
    for (std::uint32_t i = 0; i < record.memberCount; ++i) fillMember(record.members[i], team.members[i]);
    record.virtualCount = static_cast<std::uint32_t>(std::min<std::size_t>(team.virtuals.size(), tvvt::kMaxVirtuals));
    for (std::uint32_t i = 0; i < record.virtualCount; ++i) {
        const auto& v = team.virtuals[i];
        auto& r = record.virtuals[i];
        r.id = v.id;
        win::WideCopyToField(r.name, tvvt::kVirtualNameUnits, v.name);
        r.tagged = v.tagged;
        r.vlanId = v.vlanId;
    }
    FillValues(record.properties, team.properties);
}

HRESULT GetAllAdapters(const Profile& state, AdaptersList* list, std::uint32_t capacity) {
    return FillAdapters(state, list, capacity, [](const AdapterProfile& a) { return a.present; });
}

HRESULT GetFreeAdapters(const Profile& state, AdaptersList* list, std::uint32_t capacity) {
    return FillAdapters(state, list, capacity,
                        [&](const AdapterProfile& a) { return a.present && TeamOfAdapter(state, a.id) == nullptr; });
}

HRESULT GetTeams(const Profile& state, TeamsList* list) {
    if (list == nullptr) return win::E_POINTER;
    auto n = static_cast<std::uint32_t>(std::min<std::size_t>(state.teams.size(), tvvt::kMaxTeams));
    list->count = n;
    // The caller hands the list zero-filled, as every list: the other slots stay as they came.
    for (std::uint32_t i = 0; i < n; ++i) FillTeamRecord(list->teams[i], state.teams[i], state);
    return win::S_OK;
}

HRESULT CreateTeam(Profile& state, TeamRecord* record) {
    if (record == nullptr) return win::E_POINTER;
    if (!ValidType(record->type) || record->memberCount > tvvt::kMaxMembers ||
        record->properties.count > tvvt::kMaxProperties)
        return win::E_INVALIDARG;
    if (record->type == tvvt::kTeamVlan && record->memberCount > 1) return win::E_INVALIDARG;
    std::u16string name = FieldText(record->name, tvvt::kTeamNameUnits);
    if (name.empty()) return win::E_INVALIDARG;
    if (state.teams.size() >= tvvt::kMaxTeams) return kNoRoom;

    TeamProfile team;
    team.id = UnusedId(state);
    team.type = record->type;
    team.name = std::move(name);
    team.failbackType = record->failbackType;
    team.distributionType = record->distributionType;
    team.lacpMode = record->lacpMode;
    team.failbackDelay = record->failbackDelay;
    if (record->hasStaticMac) {
        std::array<std::uint8_t, 6> mac{};
        std::memcpy(mac.data(), record->staticMac, 6);
        team.staticMac = mac;
    }
    team.properties = DefaultPropertySettings();
    if (record->properties.count > 0) {
        if (HRESULT hr = MergeProperties(team.properties, record->properties); win::FAILED(hr)) return hr;
    }
    // Members that cannot join (unknown, gone, already teamed, named twice) are left out.
    for (std::uint32_t i = 0; i < record->memberCount; ++i) {
        const win::GUID& id = record->members[i].id;
        if (KnownAdapter(state, id) == nullptr || TeamOfAdapter(state, id) != nullptr) continue;
        if (std::find(team.members.begin(), team.members.end(), id) != team.members.end()) continue;
        team.members.push_back(id);
    }
    if (record->hasPreferredPrimary) {
        const win::GUID& primary = record->preferredPrimary.id;
        if (std::find(team.members.begin(), team.members.end(), primary) != team.members.end())
            team.preferredPrimary = primary;
    }
    // Every team but a Vlan team gets its network interface: the untagged virtual adapter.
    if (team.type != tvvt::kTeamVlan) team.virtuals.push_back({UnusedId(state), u"Vlan0", 0, 0});
    record->id = team.id;
    state.teams.push_back(std::move(team));
    return win::S_OK;
}

HRESULT ModifyTeam(Profile& state, const TeamRecord* record) {
    if (record == nullptr) return win::E_POINTER;
    TeamProfile* team = FindTeam(state, record->id);
    if (team == nullptr) return kNotFound;
    if (!ValidType(record->type)) return win::E_INVALIDARG;
    // A Vlan team is the service's carrier for one adapter's VLANs; it never becomes another kind.
    if ((team->type == tvvt::kTeamVlan) != (record->type == tvvt::kTeamVlan)) return win::E_INVALIDARG;
    std::u16string name = FieldText(record->name, tvvt::kTeamNameUnits);
    if (name.empty()) return win::E_INVALIDARG;
    std::optional<win::GUID> primary;
    if (record->hasPreferredPrimary) {
        primary = record->preferredPrimary.id;
        if (std::find(team->members.begin(), team->members.end(), *primary) == team->members.end())
            return win::E_INVALIDARG;
    }
    team->type = record->type;
    team->name = std::move(name);
    team->failbackType = record->failbackType;
    team->distributionType = record->distributionType;
    team->lacpMode = record->lacpMode;
    team->failbackDelay = record->failbackDelay;
    team->preferredPrimary = primary;
    if (record->hasStaticMac) {
        std::array<std::uint8_t, 6> mac{};
        std::memcpy(mac.data(), record->staticMac, 6);
        team->staticMac = mac;
    } else {
        team->staticMac.reset();
    }
    return win::S_OK;
}

HRESULT DestroyTeam(Profile& state, const TeamRecord* record) {
    if (record == nullptr) return win::E_POINTER;
    auto it =
        std::find_if(state.teams.begin(), state.teams.end(), [&](const TeamProfile& t) { return t.id == record->id; });
    if (it == state.teams.end()) return kNotFound;
    state.teams.erase(it);
    return win::S_OK;
}

namespace {
// The team whose members the list names; every listed adapter must be one of them.
HRESULT ReloadedTeam(const Profile& state, const AdaptersList* members, win::GUID& teamId) {
    if (members == nullptr) return win::E_POINTER;
    if (members->count == 0 || members->count > tvvt::kMaxMembers) return win::E_INVALIDARG;
    const TeamProfile* team = TeamOfAdapter(state, members->adapters[0].id);
    if (team == nullptr) return kNotFound;
    for (std::uint32_t i = 0; i < members->count; ++i) {
        const win::GUID& id = members->adapters[i].id;
        if (std::find(team->members.begin(), team->members.end(), id) == team->members.end()) return kNotFound;
    }
    teamId = team->id;
    return win::S_OK;
}
}  // namespace

HRESULT ReloadBegin(const Profile& state, std::set<win::GUID>& reloading, const AdaptersList* members) {
    win::GUID team;
    if (HRESULT hr = ReloadedTeam(state, members, team); win::FAILED(hr)) return hr;
    reloading.insert(team);
    return win::S_OK;
}

HRESULT ReloadEnd(const Profile& state, std::set<win::GUID>& reloading, const AdaptersList* members) {
    win::GUID team;
    if (HRESULT hr = ReloadedTeam(state, members, team); win::FAILED(hr)) return hr;
    if (!reloading.erase(team)) return win::E_UNEXPECTED;  // no reload was begun
    return win::S_OK;
}

HRESULT AddAdapters(Profile& state, const win::GUID* teamId, const AdaptersList* list) {
    if (teamId == nullptr || list == nullptr) return win::E_POINTER;
    TeamProfile* team = FindTeam(state, *teamId);
    if (team == nullptr) return kNotFound;
    if (list->count == 0 || list->count > tvvt::kShortAdaptersListSlots) return win::E_INVALIDARG;
    std::vector<win::GUID> joining;
    for (std::uint32_t i = 0; i < list->count; ++i) {
        const win::GUID& id = list->adapters[i].id;
        if (KnownAdapter(state, id) == nullptr) return kNotFound;
        if (TeamOfAdapter(state, id) != nullptr || std::find(joining.begin(), joining.end(), id) != joining.end())
            return kAlreadyExists;
        joining.push_back(id);
    }
    std::size_t limit = team->type == tvvt::kTeamVlan ? 1 : tvvt::kMaxMembers;
    if (team->members.size() + joining.size() > limit) return kNoRoom;
    team->members.insert(team->members.end(), joining.begin(), joining.end());
    return win::S_OK;
}

HRESULT RemoveAdapters(Profile& state, const win::GUID* teamId, const AdaptersList* list) {
    if (teamId == nullptr || list == nullptr) return win::E_POINTER;
    TeamProfile* team = FindTeam(state, *teamId);
    if (team == nullptr) return kNotFound;
    if (list->count == 0 || list->count > tvvt::kShortAdaptersListSlots) return win::E_INVALIDARG;
    std::vector<win::GUID> members = team->members;
    for (std::uint32_t i = 0; i < list->count; ++i) {
        auto it = std::find(members.begin(), members.end(), list->adapters[i].id);
        if (it == members.end()) return kNotFound;
        members.erase(it);
    }
    team->members = std::move(members);
    if (team->preferredPrimary &&
        std::find(team->members.begin(), team->members.end(), *team->preferredPrimary) == team->members.end())
        team->preferredPrimary.reset();
    return win::S_OK;
}

namespace {

// The team a list of virtual adapters is for, once the list itself is sound.
HRESULT TeamForVirtuals(Profile& state, const win::GUID* teamId, const VirtualsList* list, TeamProfile*& team) {
    if (teamId == nullptr || list == nullptr) return win::E_POINTER;
    team = FindTeam(state, *teamId);
    if (team == nullptr) return kNotFound;
    if (list->count == 0 || list->count > tvvt::kMaxVirtuals) return win::E_INVALIDARG;
    return win::S_OK;
}

std::vector<VirtualProfile>::iterator FindVirtual(std::vector<VirtualProfile>& virtuals, const win::GUID& id) {
    return std::find_if(virtuals.begin(), virtuals.end(), [&](const VirtualProfile& v) { return v.id == id; });
}

}  // namespace

HRESULT AddVirtual(Profile& state, const TeamRecord* record, VirtualsList* list) {
    TeamProfile* team = nullptr;
    if (HRESULT hr = TeamForVirtuals(state, record ? &record->id : nullptr, list, team); hr != win::S_OK) return hr;
    if (team->virtuals.size() + list->count > tvvt::kMaxVirtuals) return kNoRoom;
    std::vector<VirtualProfile> virtuals = team->virtuals;
    for (std::uint32_t i = 0; i < list->count; ++i) {
        const VirtualRecord& r = *VirtualAt(list, i);
        if (HRESULT hr = CheckVirtual(virtuals, r, team->type); win::FAILED(hr)) return hr;
        virtuals.push_back(NewVirtual(state, virtuals, r));
    }
    // The caller learns the ids the new virtual adapters got.
    for (std::uint32_t i = 0; i < list->count; ++i) VirtualAt(list, i)->id = virtuals[team->virtuals.size() + i].id;
    team->virtuals = std::move(virtuals);
    return win::S_OK;
}

HRESULT ModifyVirtual(Profile& state, const win::GUID* teamId, const VirtualsList* list) {
    TeamProfile* team = nullptr;
    if (HRESULT hr = TeamForVirtuals(state, teamId, list, team); hr != win::S_OK) return hr;
    std::vector<VirtualProfile> virtuals = team->virtuals;
    for (std::uint32_t i = 0; i < list->count; ++i) {
        const VirtualRecord& r = *VirtualAt(list, i);
        auto it = FindVirtual(virtuals, r.id);
        if (it == virtuals.end()) return kNotFound;
        std::vector<VirtualProfile> others;
        for (auto& v : virtuals)
            if (v.id != r.id) others.push_back(v);
        if (HRESULT hr = CheckVirtual(others, r, team->type); win::FAILED(hr)) return hr;
        it->name = FieldText(r.name, tvvt::kVirtualNameUnits);
        it->tagged = r.tagged;
        it->vlanId = r.vlanId;
    }
    team->virtuals = std::move(virtuals);
    return win::S_OK;
}

HRESULT RemoveVirtuals(Profile& state, const win::GUID* teamId, const VirtualsList* list) {
    TeamProfile* team = nullptr;
    if (HRESULT hr = TeamForVirtuals(state, teamId, list, team); hr != win::S_OK) return hr;
    std::vector<VirtualProfile> virtuals = team->virtuals;
    for (std::uint32_t i = 0; i < list->count; ++i) {
        const win::GUID& id = VirtualAt(list, i)->id;
        auto it = FindVirtual(virtuals, id);
        if (it == virtuals.end()) return kNotFound;
        virtuals.erase(it);
    }
    team->virtuals = std::move(virtuals);
    return win::S_OK;
}

HRESULT GetPropertyTable(tvvt::PropertyTable* table) {
    if (table == nullptr) return win::E_POINTER;
    std::memset(table, 0, sizeof *table);
    std::uint32_t n = 0;
    for (const auto& p : TeamPropertyTable()) {
        auto& d = table->descriptors[n++];
        d.id = p.id;
        d.keyword = p.keyword;
        d.displayName = p.displayName;
        d.defaultValue = p.defaultValue;
        d.minimum = p.minimum;
        d.maximum = p.maximum;
    }
    table->count = n;
    return win::S_OK;
}

HRESULT SetTeamProperties(Profile& state, const TeamRecord* record, const PropertyValues* values) {
    if (record == nullptr || values == nullptr) return win::E_POINTER;
    TeamProfile* team = FindTeam(state, record->id);
    if (team == nullptr) return kNotFound;
    return MergeProperties(team->properties, *values);
}

HRESULT GetTeamProperties(const Profile& state, const TeamRecord* record, PropertyValues* values) {
    if (record == nullptr || values == nullptr) return win::E_POINTER;
    const TeamProfile* team = FindTeam(state, record->id);
    if (team == nullptr) return kNotFound;
    FillValues(*values, team->properties);
    return win::S_OK;
}

HRESULT GetAdapterProperties(const Profile& state, const AdapterRecord* adapter, PropertyValues* values) {
    if (adapter == nullptr || values == nullptr) return win::E_POINTER;
    const AdapterProfile* a = KnownAdapter(state, adapter->id);
    if (a == nullptr) return kNotFound;
    PropertySettings settings = DefaultPropertySettings();
    for (auto& [id, value] : a->properties) settings[id] = value;
    FillValues(*values, settings);
    return win::S_OK;
}

}  // namespace core::service
