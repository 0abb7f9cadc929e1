// What `zvteam apply` does to make the present teams the document's: the plan, computed from the
// two configurations alone, before anything is changed.
#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/desired_state.h"

namespace zvcli::desired {

inline constexpr std::size_t kNoTeam = static_cast<std::size_t>(-1);

enum class Action {
    DeleteTeam,
    RemoveMember,
    ModifyTeam,
    CreateTeam,
    AddMember,
    RemoveVlan,
    ModifyVlan,
    AddVlan,
    SetProperties,
};

struct Step {
    Action action;
    std::size_t present = kNoTeam;  // the present team the step works on
    std::size_t desired = kNoTeam;  // the document's team it works towards
    std::string team;               // the team's name when the step runs
    Team target;                    // CreateTeam, ModifyTeam, SetProperties: the team as the step leaves it
    win::GUID adapter{};            // RemoveMember, AddMember
    std::string vlanName;           // ModifyVlan, RemoveVlan: the VLAN's name when the step runs
    Vlan vlan;                      // AddVlan, ModifyVlan; CreateTeam of a Vlan team: its first VLAN
    std::string text;               // what it does, for people
    nlohmann::ordered_json json;    // the same for programs
};

struct Plan {
    std::vector<Step> steps;
    std::vector<Problem> problems;  // reasons the document cannot be applied; then no step runs
};

// Matches the document's teams to the present ones (a Vlan team by its adapter, another by name,
// else a present team the document does not name that has exactly its members, which is renamed)
// and orders the steps so that each one finds what it needs: deletions, member removals, team
// changes, creations, member additions, VLANs, properties. Present teams the document does not
// name stay, unless `prune`.
Plan ComputePlan(const Config& present, const Config& desired, const std::vector<AdapterInfo>& adapters, bool prune);

// The steps that make the present team `now` what `want` says, the two taken as one team whatever
// their names: how a step is undone.
Plan ComputeTeamChange(const Team& now, const Team& want, const std::vector<AdapterInfo>& adapters);

const char* ActionWord(Action action);  // "delete-team", "add-vlan", ...

// What a team of this type has when it is created, before its own VLANs are added.
std::vector<Vlan> NewTeamVlans(const Team& team);

}  // namespace zvcli::desired
