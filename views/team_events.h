// What happened between two looks at the machine: adapters' links going up or down, a team's active
// adapter changing, an 802.3ad Dynamic team gaining or losing its aggregation, teams created,
// changed or deleted. The event monitor and the sheet's status pane both say it this way.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/guid.h"

namespace views {

struct TeamState {
    std::u16string name;
    std::string settings;                 // what a change of the team's configuration changes
    std::vector<std::u16string> members;  // names, in record order
    std::vector<win::GUID> memberIds;
    std::vector<std::u16string> active;  // the members carrying traffic (empty: none or unknown)
    bool known = false;                  // the team's status was answered
    bool aggregated = false;             // 802.3ad Dynamic: some port aggregates with its partner
    bool dynamic = false;
};

struct MachineState {
    std::map<win::GUID, TeamState> teams;  // Vlan teams of adapters in no team left out
    std::map<win::GUID, std::u16string> adapterNames;
    std::map<win::GUID, std::string> links;  // "up" or "down"; absent when not answered
};

// Reads the teams and adapters through the library, and their live state through the driver status
// queries. `ok` is false when the library could not list them.
MachineState ReadMachineState(bool& ok);

struct TeamEvent {
    std::string event;  // "link", "activeChanged", "lacp", "teamCreated", "teamChanged", "teamDeleted"
    std::u16string team;
    std::string teamId;  // braced id; empty for an adapter in no team
    std::u16string adapter;
    std::string from, to;
    std::u16string sentence;  // "Trevik Gigabit Server Adapter #1 lost its link"
    std::string adapterId;    // braced id of `adapter`, when there is one
};

std::vector<TeamEvent> DiffMachineState(const MachineState& before, const MachineState& after);

// One line for people about a round of events: a member that lost its link and the team's new
// active adapter read "Trevik Gigabit Server Adapter #1 lost its link; Office now uses #2".
std::u16string SummarizeEvents(const std::vector<TeamEvent>& events);

}  // namespace views
