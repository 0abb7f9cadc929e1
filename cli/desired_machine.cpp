#include "cli/desired_machine.h"

#include <algorithm>
#include <map>

#include "cli/command_support.h"
#include "cli/lookup.h"
#include "cli/records_json.h"
#include "platform/machine.h"
#include "tvvtapi/adapter_kind.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/team_params.h"
#include "tvvtapi/tvvtapi.h"

namespace zvcli::desired {

namespace {

using tvvt::FieldText;

// The present flag is not set here; ReadMachine fills it in later from the machine's device list.
AdapterInfo InfoOf(const tvvt::AdapterRecord& a) {
    AdapterInfo info;
    info.id = a.id;
    info.name = Utf8(FieldText(a.name));
    info.hardwareId = Utf8(FieldText(a.hardwareId));
    info.location = Utf8(FieldText(a.location));
    info.maker = tvvt::tvvt_is_maker_adapter(a);
    info.enabled = a.enabled != 0;
    // The driver version check takes no adapter, so its answer is the same for the whole machine;
    // the prefix test limits its effect to the adapters concerned.
    info.unsupported = tvvt::tvvt_has_maker_prefix(a) && !tvvt::tvvt_driver_version_ok();
    return info;
}

// The teams as they are now, each step reading them afresh: earlier steps changed them.
class Live {
public:
    // A read that fails once is tried again: what a step did must not go unseen for one fault.
    tvvt::ResultCode Read() {
        tvvt::ResultCode r = tvvt::TVVT_SUCCESS;
        // Up to three reads are made, and both lists are emptied before each one so that a failed
        // read leaves nothing behind in the next. If none succeeds, the code of the last attempt
        // is returned.
        for (int attempt = 0; attempt < 3; ++attempt) {
            *teams_ = {};
            *adapters_ = {};
            r = tvvt::tvvt_get_teams_and_adapters(teams_.get(), adapters_.get());
            if (r == tvvt::TVVT_SUCCESS) break;
        }
        return r;
    }
    // The pointer refers to the list that Read overwrites, so it must not be kept across a Read.
    // It is null when no team has the id.
    const tvvt::TeamRecord* Team(const win::GUID& id) const { return tvvt::FindTeam(*teams_, id); }
    const tvvt::TeamsList& teams() const { return *teams_; }

private:
    std::unique_ptr<tvvt::TeamsList> teams_ = std::make_unique<tvvt::TeamsList>();
    std::unique_ptr<tvvt::AdaptersList> adapters_ = std::make_unique<tvvt::AdaptersList>();
};

// Names are compared exactly, in UTF-16, and the first match wins. It searches a library record to
// get at the VLAN's id, which the plain Vlan type does not carry; FindVlan is its counterpart for
// that type.
const tvvt::VirtualRecord* VlanNamed(const tvvt::TeamRecord& team, const std::string& name) {
    std::u16string wide = Wide(name);
    for (std::uint32_t v = 0; v < tvvt::VirtualCount(team); ++v)
        if (FieldText(team.virtuals[v].name) == wide) return &team.virtuals[v];
    return nullptr;
}

// Every property of the table at the team's value: the document's where it names one, else the default.
void TargetValues(const Team& target, const tvvt::PropertyTable& table, tvvt::PropertyValues& values) {
    // The defaults go in first so that a property the target leaves out returns to its default
    // instead of keeping its present value. With keywords A and B in the table and only B in the
    // target, A gets the default and B the target's value.
    FillDefaults(table, values);
    for (std::uint32_t i = 0; i < values.count; ++i) {
        // The loop runs over the table's keywords, so a target property the table does not know is
        // not sent.
        auto it = target.properties.find(Utf8(FieldText(values.values[i].keyword)));
        if (it != target.properties.end()) values.values[i].value = it->second;
    }
}

// Members, VLANs and properties are not part of these parameters; other steps change them. The
// name and the rest are sent in full, including settings that stay as they are.
void FillModify(const Team& target, const win::GUID& id, tvvt::TeamModifyParams& params) {
    params = {};
    params.teamId = id;
    params.type = target.type;
    params.lacpMode = target.lacp;
    win::WideCopyToField(params.name, tvvt::kTeamNameUnits, Wide(target.name));
    params.failbackType = target.failback;
    params.distributionType = target.distribution;
    params.failbackDelay = target.failbackDelay;
    // With no primary wanted, the field keeps the cleared value from the reset above.
    if (target.primary) params.preferredPrimary = *target.primary;
    // The flag is raised only together with an address. A target without one leaves both cleared,
    // and Check afterwards expects the team to show no static address.
    if (target.staticMac) {
        params.hasStaticMac = 1;
        win::WideCopyToField(params.staticMac, tvvt::kMacTextUnits, Wide(*target.staticMac));
    }
}

// Unlike a modification, a creation sends its members and the full set of property values in the
// same call.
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
    // The count is capped so that the copy stays inside the fixed member array. Members beyond
    // kMaxMembers are not sent, and Check then reports the first of them as not having joined.
    params.memberCount = static_cast<std::uint32_t>(std::min<std::size_t>(target.members.size(), tvvt::kMaxMembers));
    for (std::uint32_t m = 0; m < params.memberCount; ++m) params.members[m] = target.members[m];
    TargetValues(target, table, params.properties);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool HasMember(const Team& team, const win::GUID& adapter) {
    return std::find(team.members.begin(), team.members.end(), adapter) != team.members.end();
}

const Vlan* FindVlan(const Team& team, const std::string& name) {
    for (const Vlan& v : team.vlans)
        if (v.name == name) return &v;
    return nullptr;
}

// One step through the library, then a look at the machine: the step stands only when the team
// holds what it meant.
class StepCall {
public:
    // The step and the start state are held by reference and must outlive this object. The id is
    // empty for a team that is still to be created.
    StepCall(const Step& step, const std::optional<win::GUID>& id, const MachineState& start)
        : step_(step), id_(id), start_(start) {}

    // Success takes two things: the library accepts the call, and a fresh read shows the wanted
    // state. On failure, why is filled only where a check found a difference; a plain library
    // error returns just its code.
    tvvt::ResultCode Run(std::optional<win::GUID>& made, std::string& why) {
        tvvt::ResultCode r = Call();
        if (r != tvvt::TVVT_SUCCESS && r != tvvt::TVVT_REBOOT_REQUIRED) {
            // A failed call may still have made its team: the caller undoes what is there.
            if (step_.action == Action::CreateTeam && live_.Read() == tvvt::TVVT_SUCCESS) made = FindMade();
            return r;
        }
        // When the result can't be seen, the step counts as failed even though the call succeeded.
        if (tvvt::ResultCode read = live_.Read(); read != tvvt::TVVT_SUCCESS) return read;
        if (step_.action == Action::CreateTeam) {
            made = FindMade();
            if (!made) {
                why = "team " + Quoted(step_.target.name) + " is not there after it was created";
                return tvvt::TVVT_E_CREATE_TEAM;
            }
        }
        // A team just created is checked under its new id; for the other actions the id given at
        // the start applies.
        std::optional<win::GUID> id = made ? made : id_;
        const tvvt::TeamRecord* record = id ? live_.Team(*id) : nullptr;
        std::optional<Team> team;
        // A missing record leaves team empty. Check turns that into success for a deletion and
        // into an error for the other actions.
        if (record != nullptr) team = TeamFromRecord(*record, *start_.table);
        if (tvvt::ResultCode bad = Check(team, why); bad != tvvt::TVVT_SUCCESS) return bad;
        // The call's own code is returned, so "reboot required" is still known after the check has
        // passed.
        return r;
    }

private:
    std::string Adapter(const win::GUID& id) const { return Quoted(AdapterName(start_.adapters, id)); }

    // What the machine shows after the call, against what the step meant.
    tvvt::ResultCode Check(const std::optional<Team>& team, std::string& why) const {
        const std::string name = Quoted(step_.team);
        // Deletion is handled before the test for a missing team, because it is the one action for
        // which a missing team is the goal.
        if (step_.action == Action::DeleteTeam) {
            if (!team) return tvvt::TVVT_SUCCESS;
            why = "team " + name + " is still there after it was deleted";
            return tvvt::TVVT_E_DELETE_TEAM;
        }
        if (!team) {
            why = "team " + name + " is not there after the step";
            return tvvt::TVVT_E_TEAM_ID;
        }
        // Gives the first wanted member the team lacks. It looks in one direction only, so extra
        // members in the team are not reported.
        auto missing = [&](const std::vector<win::GUID>& members) -> std::optional<win::GUID> {
            for (const win::GUID& m : members)
                if (!HasMember(*team, m)) return m;
            return std::nullopt;
        };
        switch (step_.action) {
            case Action::CreateTeam:
            case Action::ModifyTeam:
                if (auto m = missing(step_.target.members)) {
                    why = Adapter(*m) + " is not a member of team " + Quoted(team->name) +
                          " after the step: it did not join";
                    return tvvt::TVVT_E_ADD_REMOVE_ADAPTER;
                }
                // A Vlan team is created through tvvt_add_vlan, which gets just the adapter and
                // the VLAN's id and name. The other settings were never sent, so this branch
                // returns before they would be compared.
                if (step_.action == Action::CreateTeam && step_.target.type == tvvt::kTeamVlan) {
                    const Vlan* v = FindVlan(*team, step_.vlan.name);
                    if (v == nullptr || v->vlanId != step_.vlan.vlanId) {
                        why =
                            "VLAN " + Quoted(step_.vlan.name) + " is not on " + Quoted(team->name) + " after the step";
                        return tvvt::TVVT_E_ADD_REMOVE_VIRTUAL;
                    }
                    return tvvt::TVVT_SUCCESS;
                }
                // Optional values take part as well: a team that shows a static address when the
                // target has none counts as different. Properties are left out of this comparison.
                if (team->name != step_.target.name || team->type != step_.target.type ||
                    team->primary != step_.target.primary || team->failback != step_.target.failback ||
                    team->failbackDelay != step_.target.failbackDelay ||
                    team->distribution != step_.target.distribution || team->lacp != step_.target.lacp ||
                    team->staticMac != step_.target.staticMac) {
                    why = "team " + Quoted(team->name) + " does not have the settings the step gave it";
                    return step_.action == Action::CreateTeam ? tvvt::TVVT_E_CREATE_TEAM : tvvt::TVVT_E_MODIFY_TEAM;
                }
                return tvvt::TVVT_SUCCESS;
            case Action::AddMember:
                if (!HasMember(*team, step_.adapter)) {
                    why = Adapter(step_.adapter) + " is not a member of team " + Quoted(team->name) +
                          " after it was added: it did not join";
                    return tvvt::TVVT_E_ADD_REMOVE_ADAPTER;
                }
                return tvvt::TVVT_SUCCESS;
            case Action::RemoveMember:
                if (HasMember(*team, step_.adapter)) {
                    why = Adapter(step_.adapter) + " is still a member of team " + Quoted(team->name);
                    return tvvt::TVVT_E_ADD_REMOVE_ADAPTER;
                }
                return tvvt::TVVT_SUCCESS;
            case Action::AddVlan:
            case Action::ModifyVlan: {
                // The VLAN is looked up by the name it should have after the step. A rename that
                // did not take effect therefore shows up as a missing VLAN.
                const Vlan* v = FindVlan(*team, step_.vlan.name);
                if (v == nullptr || !(*v == step_.vlan)) {
                    why = "VLAN " + Quoted(step_.vlan.name) + " is not on team " + Quoted(team->name) +
                          " as the step made it";
                    return tvvt::TVVT_E_ADD_REMOVE_VIRTUAL;
                }
                return tvvt::TVVT_SUCCESS;
            }
            case Action::RemoveVlan:
                // Removal goes by vlanName, the name the VLAN had before the step, as Call does
                // when it looks for it.
                if (FindVlan(*team, step_.vlanName) != nullptr) {
                    why = "VLAN " + Quoted(step_.vlanName) + " is still on team " + Quoted(team->name);
                    return tvvt::TVVT_E_ADD_REMOVE_VIRTUAL;
                }
                return tvvt::TVVT_SUCCESS;
            case Action::SetProperties:
                // The team's side was reduced by ChangedProperties in TeamFromRecord, so the two
                // are equal only if the target is held in that same form.
                if (team->properties != step_.target.properties) {
                    why = "the properties of team " + Quoted(team->name) + " are not those the step set";
                    return tvvt::TVVT_E_MODIFY_TEAM_PROPERTIES;
                }
                return tvvt::TVVT_SUCCESS;
            // Already answered at the top; the case is listed so that the switch names each
            // action.
            case Action::DeleteTeam:
                break;
        }
        return tvvt::TVVT_SUCCESS;
    }

    // The team a creation made: the Vlan team of its adapter, or the team of its name.
    std::optional<win::GUID> FindMade() const {
        // A Vlan team is recognised by its first member, since its creation passes no team name.
        // Other teams are recognised by name, with Vlan teams left out so that one of the same
        // name is not picked. The first match wins, so an older team can be returned too;
        // Runner::Record guards against that.
        const Team& target = step_.target;
        const tvvt::TeamsList& teams = live_.teams();
        for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t) {
            const tvvt::TeamRecord& team = teams.teams[t];
            bool ours = target.type == tvvt::kTeamVlan
                            ? team.type == tvvt::kTeamVlan && team.memberCount > 0 && !target.members.empty() &&
                                  team.members[0].id == target.members[0]
                            : team.type != tvvt::kTeamVlan && Utf8(FieldText(team.name)) == target.name;
            if (ours) return team.id;
        }
        return std::nullopt;
    }

    // The actions fall into three groups: creation, which needs no id; those that need only the
    // team's id; and those that need the team's current record, for which the teams are read
    // first.
    tvvt::ResultCode Call() {
        const Step& step = step_;
        if (step.action == Action::CreateTeam) {
            const Team& target = step.target;
            if (target.type == tvvt::kTeamVlan) {
                // The adapter is the Vlan team's first member, and at() throws if the target has
                // none. In the call below, 1 marks the id as an adapter's and 0 makes the VLAN
                // tagged.
                win::GUID adapter = target.members.at(0);
                return tvvt::tvvt_add_vlan(&adapter, 1, step.vlan.vlanId, Wide(step.vlan.name).c_str(), 0);
            }
            auto params = std::make_unique<tvvt::TeamCreateParams>();
            FillCreate(target, *start_.table, *params);
            return tvvt::tvvt_create_team(params.get());
        }
        // Without an id there is no team to act on, for example when the step that should have
        // created it left none behind, so the library is not called.
        if (!id_) return tvvt::TVVT_E_TEAM_ID;
        win::GUID id = *id_;
        switch (step.action) {
            case Action::DeleteTeam:
                return tvvt::tvvt_destroy_team(&id, 1);
            case Action::RemoveMember:
                return tvvt::tvvt_remove_adapter(&id, &step.adapter);
            case Action::AddMember:
                return tvvt::tvvt_add_adapter(&id, &step.adapter);
            case Action::ModifyTeam: {
                auto params = std::make_unique<tvvt::TeamModifyParams>();
                FillModify(step.target, id, *params);
                return tvvt::tvvt_modify_team(params.get());
            }
            case Action::AddVlan:
                // The last argument means untagged, so a tagged VLAN passes 0. tvvt_modify_vlan
                // further down takes the opposite flag, where tagged is 1; mixing them up would
                // swap the type.
                return tvvt::tvvt_add_vlan(&id, 0, step.vlan.vlanId, Wide(step.vlan.name).c_str(),
                                           step.vlan.tagged ? 0 : 1);
            default:
                break;
        }
        // The rest name a VLAN or need the team's record as it is now.
        if (tvvt::ResultCode r = live_.Read(); r != tvvt::TVVT_SUCCESS) return r;
        const tvvt::TeamRecord* team = live_.Team(id);
        // The team may have gone since the plan was made, so this is reported as an error rather
        // than assumed away.
        if (team == nullptr) return tvvt::TVVT_E_TEAM_ID;
        if (step.action == Action::SetProperties) {
            auto values = std::make_unique<tvvt::PropertyValues>();
            // The complete set is sent, not just the differences, so properties missing from the
            // target go back to their defaults.
            TargetValues(step.target, *start_.table, *values);
            return tvvt::tvvt_set_team_properties(team, values.get());
        }
        // Steps know a VLAN by name, while the library wants its id, so the name is looked up in
        // the teams just read. For ModifyVlan this is the old name; the new one is in step.vlan.
        const tvvt::VirtualRecord* vlan = VlanNamed(*team, step.vlanName);
        if (vlan == nullptr) return tvvt::TVVT_E_VIRTUAL_NOT_IN_TEAM;
        win::GUID vlanId = vlan->id;
        if (step.action == Action::RemoveVlan) return tvvt::tvvt_remove_virtual(&id, &vlanId);
        // The converted name is kept in a local so that the pointer from c_str() stays good during
        // the call.
        std::u16string name = Wide(step.vlan.name);
        return tvvt::tvvt_modify_vlan(&id, &vlanId, name.c_str(), step.vlan.tagged ? 1 : 0, step.vlan.vlanId);
    }

    const Step& step_;
    std::optional<win::GUID> id_;
    const MachineState& start_;
    Live live_;
};

class Runner {
public:
    // All three arguments are kept by reference, so they must live as long as the Runner.
    Runner(const Plan& plan, const MachineState& start, const std::function<bool()>& stop)
        : plan_(plan), start_(start), stop_(stop) {}

    RunResult Run() {
        RunResult result;
        for (std::size_t i = 0; i < plan_.steps.size(); ++i) {
            if (stop_ && stop_()) {
                result.stopped = true;
                result.failed = i;
                result.code = tvvt::TVVT_E_LIBRARY_BUSY;
                return result;
            }
            const Step& step = plan_.steps[i];
            std::optional<win::GUID> id = TeamId(step);
            // The teams before the step: a team a creation made is the one that was not there.
            std::map<win::GUID, Team> before;
            if (step.action == Action::CreateTeam && !ReadTeams(start_, before)) {
                result.code = tvvt::TVVT_E_TEAMS_LIST;
                result.failed = i;
                return result;
            }
            std::optional<win::GUID> made;
            std::string why;
            tvvt::ResultCode r = RunStep(step, id, start_, made, why);
            FindMade(step, made, before);
            if (made) created_[step.desired] = *made;
            if (r == tvvt::TVVT_REBOOT_REQUIRED) {
                result.rebootRequired = true;
            } else if (r != tvvt::TVVT_SUCCESS) {
                result.code = r;
                result.failed = i;
                result.why = why;
                return result;
            }
            ++result.done;
        }
        result.code = result.rebootRequired ? tvvt::TVVT_REBOOT_REQUIRED : tvvt::TVVT_SUCCESS;
        return result;
    }

private:
    std::optional<win::GUID> TeamId(const Step& step) const {
        // A team that existed at the start has its id in the start configuration; one from this
        // run is found in created_. Nothing is returned when its creation left no id.
        if (step.present != kNoTeam) return start_.config.teams[step.present].id;
        auto it = created_.find(step.desired);
        if (it == created_.end()) return std::nullopt;
        return it->second;
    }

    // The team a creation made, when the library did not say: the one of the step's name (a Vlan
    // team: of its adapter) that was not there before.
    void FindMade(const Step& step, std::optional<win::GUID>& made, const std::map<win::GUID, Team>& before) const {
        std::map<win::GUID, Team> now;
        if (step.action != Action::CreateTeam || made || !ReadTeams(start_, now)) return;
        for (const auto& [teamId, team] : now)
            if (!before.contains(teamId) && team.type == step.target.type &&
                (team.type == tvvt::kTeamVlan ? team.members == step.target.members : team.name == step.target.name))
                made = teamId;
    }

    const Plan& plan_;
    const MachineState& start_;
    const std::function<bool()>& stop_;
    // Keyed by the step's desired index, not by name, so a step that renames the team does not
    // break the link.
    std::map<std::size_t, win::GUID> created_;
};
}  // namespace

// Adapters in no team are searched first, then the members of each team. The pointer refers to
// this state's own lists and is overwritten by the next ReadMachine; it is null for an unknown id.
const tvvt::AdapterRecord* MachineState::Record(const win::GUID& id) const {
    if (const tvvt::AdapterRecord* a = tvvt::FindAdapter(*unteamed, id)) return a;
    for (std::uint32_t t = 0; t < tvvt::TeamCount(*teams); ++t)
        if (const tvvt::AdapterRecord* m = tvvt::FindMember(teams->teams[t], id)) return m;
    return nullptr;
}

// The result is a copy that stays good after the library's list is read again. Reads before and
// after a step go through here, so they can be compared with ==.
Team TeamFromRecord(const tvvt::TeamRecord& r, const tvvt::PropertyTable& table) {
    Team team;
    team.id = r.id;
    team.name = Utf8(FieldText(r.name));
    team.type = r.type;
    for (std::uint32_t m = 0; m < tvvt::MemberCount(r); ++m) team.members.push_back(r.members[m].id);
    // The flag decides, not the id: without it primary stays empty, so "none" can be told from an
    // id of zeros.
    if (r.hasPreferredPrimary) team.primary = r.preferredPrimary.id;
    team.failback = r.failbackType;
    team.failbackDelay = r.failbackDelay;
    team.distribution = r.distributionType;
    team.lacp = r.lacpMode;
    if (r.hasStaticMac) team.staticMac = MacText(r.staticMac);
    for (std::uint32_t v = 0; v < tvvt::VirtualCount(r); ++v)
        team.vlans.push_back({Utf8(FieldText(r.virtuals[v].name)), r.virtuals[v].vlanId, r.virtuals[v].tagged == 1});
    // The table supplies what the values are measured against, so it must have been read before a
    // record is converted.
    team.properties = ChangedProperties(r.properties, table);
    // Runs last, when the fields are filled in, so that each Team built here has been through the
    // same step before it is compared.
    Normalize(team);
    return team;
}

// The lists and the table are read before the configuration is built from them. After a failure
// the state may be partly emptied and must not be used; only success means that its parts belong
// together.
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
    // The count is capped at the size limit, and descriptors without a keyword are skipped. The
    // keywords are kept in the table's order, which the map of a team's properties does not
    // preserve.
    for (std::uint32_t d = 0; d < std::min(machine.table->count, tvvt::kMaxProperties); ++d)
        if (const char16_t* k = machine.table->descriptors[d].keyword) machine.keywordOrder.push_back(Utf8(k));
    const tvvt::TeamsList& teams = *machine.teams;
    for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t) {
        machine.config.teams.push_back(TeamFromRecord(teams.teams[t], *machine.table));
        for (std::uint32_t m = 0; m < tvvt::MemberCount(teams.teams[t]); ++m)
            machine.adapters.push_back(InfoOf(teams.teams[t].members[m]));
    }
    const tvvt::AdaptersList& unteamed = *machine.unteamed;
    // Team members are already in the list, so an adapter reported in both places is added only
    // once and keeps the entry taken from its team.
    for (std::uint32_t a = 0; a < std::min(unteamed.count, tvvt::kMaxAdapters); ++a)
        if (!FindAdapter(machine.adapters, unteamed.adapters[a].id))
            machine.adapters.push_back(InfoOf(unteamed.adapters[a]));
    // A member whose device was taken out stays in its team, but no team takes it again.
    if (win::MachineBackend* backend = win::CurrentMachine()) {
        std::vector<win::NetDevice> devices = backend->NetDevices();
        // An adapter counts as present only if a device with its id exists and is itself marked
        // present. With no machine backend this pass is skipped and the flag keeps its initial
        // value.
        for (AdapterInfo& info : machine.adapters)
            info.present = std::any_of(devices.begin(), devices.end(), [&](const win::NetDevice& d) {
                return d.present && d.netCfgInstanceId == info.id;
            });
    }
    return tvvt::TVVT_SUCCESS;
}

// Asks the library whether each desired team's members may be teamed together, before anything is
// changed. A refused team adds one problem and the loop goes on, so the user sees them together.
void CheckMemberRules(const Config& desired, const MachineState& machine, std::vector<Problem>& problems) {
    for (const Team& team : desired.teams) {
        if (team.type == tvvt::kTeamVlan) continue;
        std::vector<const tvvt::AdapterRecord*> members;
        // Members the machine does not know are left out, so the rules are judged on the known
        // ones alone.
        for (const win::GUID& m : team.members)
            if (const tvvt::AdapterRecord* record = machine.Record(m)) members.push_back(record);
        // With no known member there is nothing to judge, and the library is not handed an empty
        // list.
        if (members.empty()) continue;
        tvvt::ResultCode r =
            tvvt::tvvt_check_cna_and_partitions(members.data(), static_cast<std::uint32_t>(members.size()), team.type);
        if (r != tvvt::TVVT_SUCCESS) problems.push_back({"team \"" + team.name + "\"", r, ResultText(r)});
    }
}

// Runs until the first failure or stop. Undoing is left to the caller, who finds the entries in
// the result in the order the steps were made.
RunResult RunPlan(const Plan& plan, const MachineState& start, const std::function<bool()>& stop) {
    return Runner(plan, start, stop).Run();
}

// Makes and checks one step without recording how to undo it. made is written only for a creation,
// and it can be set even when the step fails, so the caller should look at it in both cases.
tvvt::ResultCode RunStep(const Step& step, const std::optional<win::GUID>& id, const MachineState& start,
                         std::optional<win::GUID>& made, std::string& why) {
    return StepCall(step, id, start).Run(made, why);
}

// The map is cleared only after a good read, so on false it still holds what it had. The start
// state supplies just the property table; the teams come fresh from the machine.
bool ReadTeams(const MachineState& start, std::map<win::GUID, Team>& teams) {
    Live live;
    if (live.Read() != tvvt::TVVT_SUCCESS) return false;
    teams.clear();
    const tvvt::TeamsList& list = live.teams();
    for (std::uint32_t t = 0; t < tvvt::TeamCount(list); ++t)
        teams[list.teams[t].id] = TeamFromRecord(list.teams[t], *start.table);
    return true;
}

}  // namespace zvcli::desired
