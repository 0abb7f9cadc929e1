// Undoing an apply that failed part of the way: the machine's teams back to those read before it
// began.
#pragma once

#include <string>
#include <vector>

#include "cli/desired_machine.h"

namespace zvcli::desired {

struct RollbackResult {
    tvvt::ResultCode code = tvvt::TVVT_SUCCESS;  // 50000 / 50044, or why the teams are not as they were
    std::vector<std::string> notRestored;        // teams not made again as they were
};

// Makes the teams read before the apply the machine's again, as restore makes a file's: every
// present team is deleted and those of `start` are made again, with their members, settings,
// VLANs and properties, all or nothing within the library. Teams made again get new ids (the
// library gives a team its id when it creates it). The teams are read afterwards: a team of
// `start` that is not there as it was is named in `notRestored`.
RollbackResult RollBack(const MachineState& start);

}  // namespace zvcli::desired
