// Undoing an apply that failed part of the way: each step's own change taken back, the last first.
#pragma once

#include <string>
#include <vector>

#include "cli/desired_machine.h"

namespace zvcli::desired {

struct RollbackResult {
    tvvt::ResultCode code = tvvt::TVVT_SUCCESS;  // 50000, or the first failure while undoing
    std::vector<std::string> undone;             // what was taken back, for people
    std::vector<std::string> notRestored;        // teams that are not as they were
    std::vector<std::string> recreated;          // teams made again (with a new id)
};

// Runs the undo records in reverse order through the library: a team the apply made is deleted,
// one it deleted is made again with its settings, members, VLANs and properties, one it changed
// is given back what it had. Nothing else is touched. The teams are read afterwards: a team that
// is not as it was is named in `notRestored`.
RollbackResult RollBack(const std::vector<Undo>& undo, const MachineState& start);

}  // namespace zvcli::desired
