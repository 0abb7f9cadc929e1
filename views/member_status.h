// A team's live state as the drivers report it now: the team's status, and for every member its own
// link, speed and counters, its bind information and why it carries no traffic. zvteam's structured
// status and its event monitor read teams through this.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tvvtapi/driver_records.h"
#include "tvvtapi/records.h"
#include "views/member_why.h"

namespace views {

struct MemberLive {
    const tvvt::AdapterRecord* adapter = nullptr;
    std::optional<tvvt::AdapterStatus> status;  // its own device's answers; absent when it did not open
    std::optional<tvvt::MemberBindInfo> bind;   // absent when the team device did not answer
    std::optional<MemberVerdict> verdict;       // absent without a team status
    // "up", "down", or empty when neither its device nor the teaming driver said.
    std::string Link() const;
};

struct TeamLive {
    const tvvt::TeamRecord* team = nullptr;
    std::unique_ptr<tvvt::TeamStatus> status;  // absent when no virtual adapter's device opened
    std::vector<MemberLive> members;           // in record order
    // The members that carry traffic now; empty without a team status.
    std::vector<const tvvt::AdapterRecord*> Active() const;
};

// Each device is opened, queried and closed before the next.
TeamLive GatherTeamLive(const tvvt::TeamRecord& team);

}  // namespace views
