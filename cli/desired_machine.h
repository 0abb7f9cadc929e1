// The machine's side of export and apply: its teams in the document's form, the checks only the
// library and the drivers can make, and running a plan through the library.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/apply_plan.h"
#include "cli/desired_state.h"
#include "tvvtapi/records.h"
#include "tvvtapi/result_codes.h"

namespace zvcli::desired {

// The machine's teams and adapters as the library reports them now.
struct MachineState {
    std::unique_ptr<tvvt::TeamsList> teams = std::make_unique<tvvt::TeamsList>();
    std::unique_ptr<tvvt::AdaptersList> unteamed = std::make_unique<tvvt::AdaptersList>();
    std::unique_ptr<tvvt::PropertyTable> table = std::make_unique<tvvt::PropertyTable>();
    Config config;
    std::vector<AdapterInfo> adapters;      // every adapter, in teams or not
    std::vector<std::string> keywordOrder;  // the property table's keywords
    const tvvt::AdapterRecord* Record(const win::GUID& id) const;
};

// Reads the lists and the property table; the library's code on failure.
tvvt::ResultCode ReadMachine(MachineState& machine);

Team TeamFromRecord(const tvvt::TeamRecord& record, const tvvt::PropertyTable& table);

// The link-aggregation and partition rules the library applies to a team's members.
void CheckMemberRules(const Config& desired, const MachineState& machine, std::vector<Problem>& problems);

// What running a plan came to.
struct RunResult {
    tvvt::ResultCode code = tvvt::TVVT_SUCCESS;  // the failing step's code, or 50000 / 50044
    std::size_t done = 0;                        // steps that succeeded
    std::optional<std::size_t> failed;           // the step that failed (or was not run: `stopped`)
    bool rebootRequired = false;
    bool stopped = false;  // `stop` said so before step `failed`
    std::string why;       // what the failed step left missing, when it is known
};

// Runs the steps through the library, one call each, and checks after each one that the machine
// holds what the step meant (a member that did not join, a VLAN that is not there, is a failure
// that names it). Stops at the first step that fails, or when `stop` answers true between steps.
RunResult RunPlan(const Plan& plan, const MachineState& start, const std::function<bool()>& stop = nullptr);

// Runs one step and checks it. `id` is the team's (none for a creation); `made` gets the id of a
// team the step made.
tvvt::ResultCode RunStep(const Step& step, const std::optional<win::GUID>& id, const MachineState& start,
                         std::optional<win::GUID>& made, std::string& why);

// The teams as the library reports them now, by id; false when they cannot be read.
bool ReadTeams(const MachineState& start, std::map<win::GUID, Team>& teams);

}  // namespace zvcli::desired
