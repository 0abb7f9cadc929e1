#include "cli/desired_machine.h"

#include <algorithm>
#include <map>

#include "cli/command_support.h"
#include "cli/lookup.h"
#include "cli/records_json.h"
#include "tvvtapi/adapter_kind.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/team_params.h"
#include "tvvtapi/tvvtapi.h"

namespace zvcli::desired {

namespace {

using tvvt::FieldText;

AdapterInfo InfoOf(const tvvt::AdapterRecord& a) {
    AdapterInfo info;
    info.id = a.id;
    info.name = Utf8(FieldText(a.name));
    info.hardwareId = Utf8(FieldText(a.hardwareId));
    info.location = Utf8(FieldText(a.location));
    info.maker = tvvt::tvvt_is_maker_adapter(a);
    info.enabled = a.enabled != 0;
    info.unsupported = tvvt::tvvt_has_maker_prefix(a) && !tvvt::tvvt_driver_version_ok();
    return info;
}

// The teams as they are now, each step reading them afresh: earlier steps changed them.
class Live {
  public:
    tvvt::ResultCode Read() {
        *teams_ = {};
        *adapters_ = {};
        return tvvt::tvvt_get_teams_and_adapters(teams_.get(), adapters_.get());
    }
    const tvvt::TeamRecord* Team(const win::GUID& id) const { return tvvt::FindTeam(*teams_, id); }
    const tvvt::TeamsList& teams() const { return *teams_; }

  private:
    std::unique_ptr<tvvt::TeamsList> teams_ = std::make_unique<tvvt::TeamsList>();
    std::unique_ptr<tvvt::AdaptersList> adapters_ = std::make_unique<tvvt::AdaptersList>();
};

const tvvt::VirtualRecord* VlanNamed(const tvvt::TeamRecord& team, const std::string& name) {
    std::u16string wide = Wide(name);
    for (std::uint32_t v = 0; v < tvvt::VirtualCount(team); ++v)
        if (FieldText(team.virtuals[v].name) == wide) return &team.virtuals[v];
    return nullptr;
}

// Every property of the table at the team's value: the document's where it names one, else the default.
void TargetValues(const Team& target, const tvvt::PropertyTable& table, tvvt::PropertyValues& values) {
    FillDefaults(table, values);
    for (std::uint32_t i = 0; i < values.count; ++i) {
        auto it = target.properties.find(Utf8(FieldText(values.values[i].keyword)));
        if (it != target.properties.end()) values.values[i].value = it->second;
    }
}

void FillModify(const Team& target, const win::GUID& id, tvvt::TeamModifyParams& params) {
    params = {};
    params.teamId = id;
    params.type = target.type;
    params.lacpMode = target.lacp;
    win::WideCopyToField(params.name, tvvt::kTeamNameUnits, Wide(target.name));
    params.failbackType = target.failback;
    params.distributionType = target.distribution;
    params.failbackDelay = target.failbackDelay;
    if (target.primary) params.preferredPrimary = *target.primary;
    if (target.staticMac) {
        params.hasStaticMac = 1;
        win::WideCopyToField(params.staticMac, tvvt::kMacTextUnits, Wide(*target.staticMac));
    }
}

void FillCreate(const Team& target, const tvvt::PropertyTable& table, tvvt::TeamCreateParams& params) {
    params = {};
    win::WideCopyToField(params.name, tvvt::kTeamNameUnits, Wide(target.name));
    params.type = target.type;
    params.failbackType = target.failback;
    params.distributionType = target.distribution;
    params.lacpMode = target.lacp;
    params.failbackDelay = target.failbackDelay;
    if (target.primary) params.preferredPrimary = *target.primary;
    if (target.staticMac) win::WideCopyToField(params.staticMac, tvvt::kMacTextUnits, Wide(*target.staticMac));
    params.memberCount = static_cast<std::uint32_t>(std::min<std::size_t>(target.members.size(), tvvt::kMaxMembers));
    for (std::uint32_t m = 0; m < params.memberCount; ++m) params.members[m] = target.members[m];
    TargetValues(target, table, params.properties);
}

class Runner {
  public:
    Runner(const Plan& plan, const MachineState& start) : plan_(plan), start_(start) {}

    RunResult Run() {
        RunResult result;
        for (std::size_t i = 0; i < plan_.steps.size(); ++i) {
            tvvt::ResultCode r = Do(plan_.steps[i]);
            if (r == tvvt::TVVT_REBOOT_REQUIRED) {
                result.rebootRequired = true;
            } else if (r != tvvt::TVVT_SUCCESS) {
                result.code = r;
                result.failed = i;
                return result;
            }
            ++result.done;
        }
        result.code = result.rebootRequired ? tvvt::TVVT_REBOOT_REQUIRED : tvvt::TVVT_SUCCESS;
        return result;
    }

  private:
    std::optional<win::GUID> TeamId(const Step& step) const {
        if (step.present != kNoTeam) return start_.config.teams[step.present].id;
        auto it = created_.find(step.desired);
        if (it == created_.end()) return std::nullopt;
        return it->second;
    }

    tvvt::ResultCode Do(const Step& step) {
        if (step.action == Action::CreateTeam) return Create(step);
        std::optional<win::GUID> id = TeamId(step);
        if (!id) return tvvt::TVVT_E_TEAM_ID;
        switch (step.action) {
            case Action::DeleteTeam:
                return tvvt::tvvt_destroy_team(&*id, 1);
            case Action::RemoveMember:
                return tvvt::tvvt_remove_adapter(&*id, &step.adapter);
            case Action::AddMember:
                return tvvt::tvvt_add_adapter(&*id, &step.adapter);
            case Action::ModifyTeam: {
                auto params = std::make_unique<tvvt::TeamModifyParams>();
                FillModify(step.target, *id, *params);
                return tvvt::tvvt_modify_team(params.get());
            }
            case Action::AddVlan:
                return tvvt::tvvt_add_vlan(&*id, 0, step.vlan.vlanId, Wide(step.vlan.name).c_str(),
                                           step.vlan.tagged ? 0 : 1);
            default:
                break;
        }
        // The rest name a VLAN or need the team's record as it is now.
        if (tvvt::ResultCode r = live_.Read(); r != tvvt::TVVT_SUCCESS) return r;
        const tvvt::TeamRecord* team = live_.Team(*id);
        if (team == nullptr) return tvvt::TVVT_E_TEAM_ID;
        if (step.action == Action::SetProperties) {
            auto values = std::make_unique<tvvt::PropertyValues>();
            TargetValues(step.target, *start_.table, *values);
            return tvvt::tvvt_set_team_properties(team, values.get());
        }
        const tvvt::VirtualRecord* vlan = VlanNamed(*team, step.vlanName);
        if (vlan == nullptr) return tvvt::TVVT_E_VIRTUAL_NOT_IN_TEAM;
        if (step.action == Action::RemoveVlan) return tvvt::tvvt_remove_virtual(&*id, &vlan->id);
        std::u16string name = Wide(step.vlan.name);
        return tvvt::tvvt_modify_vlan(&*id, &vlan->id, name.c_str(), step.vlan.tagged ? 1 : 0, step.vlan.vlanId);
    }

    tvvt::ResultCode Create(const Step& step) {
        const Team& target = step.target;
        tvvt::ResultCode r;
        if (target.type == tvvt::kTeamVlan) {
            win::GUID adapter = target.members.at(0);
            r = tvvt::tvvt_add_vlan(&adapter, 1, step.vlan.vlanId, Wide(step.vlan.name).c_str(), 0);
        } else {
            auto params = std::make_unique<tvvt::TeamCreateParams>();
            FillCreate(target, *start_.table, *params);
            r = tvvt::tvvt_create_team(params.get());
        }
        if (r != tvvt::TVVT_SUCCESS && r != tvvt::TVVT_REBOOT_REQUIRED) return r;
        // Later steps find the new team by its id.
        if (tvvt::ResultCode read = live_.Read(); read != tvvt::TVVT_SUCCESS) return read;
        const tvvt::TeamsList& teams = live_.teams();
        for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t) {
            const tvvt::TeamRecord& team = teams.teams[t];
            bool ours = target.type == tvvt::kTeamVlan
                            ? team.type == tvvt::kTeamVlan && team.memberCount > 0 && team.members[0].id == target.members[0]
                            : Utf8(FieldText(team.name)) == target.name;
            if (ours) {
                created_[step.desired] = team.id;
                return r;
            }
        }
        return tvvt::TVVT_E_CREATE_TEAM;
    }

    const Plan& plan_;
    const MachineState& start_;
    Live live_;
    std::map<std::size_t, win::GUID> created_;
};

}  // namespace

const tvvt::AdapterRecord* MachineState::Record(const win::GUID& id) const {
    if (const tvvt::AdapterRecord* a = tvvt::FindAdapter(*unteamed, id)) return a;
    for (std::uint32_t t = 0; t < tvvt::TeamCount(*teams); ++t)
        if (const tvvt::AdapterRecord* m = tvvt::FindMember(teams->teams[t], id)) return m;
    return nullptr;
}

Team TeamFromRecord(const tvvt::TeamRecord& r, const tvvt::PropertyTable& table) {
    Team team;
    team.id = r.id;
    team.name = Utf8(FieldText(r.name));
    team.type = r.type;
    for (std::uint32_t m = 0; m < tvvt::MemberCount(r); ++m) team.members.push_back(r.members[m].id);
    if (r.hasPreferredPrimary) team.primary = r.preferredPrimary.id;
    team.failback = r.failbackType;
    team.failbackDelay = r.failbackDelay;
    team.distribution = r.distributionType;
    team.lacp = r.lacpMode;
    if (r.hasStaticMac) team.staticMac = MacText(r.staticMac);
    for (std::uint32_t v = 0; v < tvvt::VirtualCount(r); ++v)
        team.vlans.push_back({Utf8(FieldText(r.virtuals[v].name)), r.virtuals[v].vlanId, r.virtuals[v].tagged == 1});
    team.properties = ChangedProperties(r.properties, table);
    Normalize(team);
    return team;
}

tvvt::ResultCode ReadMachine(MachineState& machine) {
    *machine.teams = {};
    *machine.unteamed = {};
    if (tvvt::ResultCode r = tvvt::tvvt_get_teams_and_adapters(machine.teams.get(), machine.unteamed.get());
        r != tvvt::TVVT_SUCCESS)
        return r;
    *machine.table = {};
    if (tvvt::ResultCode r = tvvt::tvvt_get_property_table(machine.table.get()); r != tvvt::TVVT_SUCCESS) return r;
    machine.config = {};
    machine.adapters.clear();
    machine.keywordOrder.clear();
    for (std::uint32_t d = 0; d < std::min(machine.table->count, tvvt::kMaxProperties); ++d)
        if (const char16_t* k = machine.table->descriptors[d].keyword) machine.keywordOrder.push_back(Utf8(k));
    const tvvt::TeamsList& teams = *machine.teams;
    for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t) {
        machine.config.teams.push_back(TeamFromRecord(teams.teams[t], *machine.table));
        for (std::uint32_t m = 0; m < tvvt::MemberCount(teams.teams[t]); ++m)
            machine.adapters.push_back(InfoOf(teams.teams[t].members[m]));
    }
    const tvvt::AdaptersList& unteamed = *machine.unteamed;
    for (std::uint32_t a = 0; a < std::min(unteamed.count, tvvt::kMaxAdapters); ++a)
        if (!FindAdapter(machine.adapters, unteamed.adapters[a].id)) machine.adapters.push_back(InfoOf(unteamed.adapters[a]));
    return tvvt::TVVT_SUCCESS;
}

void CheckMemberRules(const Config& desired, const MachineState& machine, std::vector<Problem>& problems) {
    for (const Team& team : desired.teams) {
        if (team.type == tvvt::kTeamVlan) continue;
        std::vector<const tvvt::AdapterRecord*> members;
        for (const win::GUID& m : team.members)
            if (const tvvt::AdapterRecord* record = machine.Record(m)) members.push_back(record);
        if (members.empty()) continue;
        tvvt::ResultCode r = tvvt::tvvt_check_cna_and_partitions(members.data(),
                                                                 static_cast<std::uint32_t>(members.size()), team.type);
        if (r != tvvt::TVVT_SUCCESS) problems.push_back({"team \"" + team.name + "\"", r, ResultText(r)});
    }
}

RunResult RunPlan(const Plan& plan, const MachineState& start) {
    return Runner(plan, start).Run();
}

}  // namespace zvcli::desired
