// Undoing an apply that failed part of the way: the machine's teams back to those read before it
// began. One function, so that it can give way to a restore the library makes itself.
#pragma once

#include <string>
#include <vector>

#include "cli/desired_machine.h"

namespace zvcli::desired {

struct RollbackResult {
    tvvt::ResultCode code = tvvt::TVVT_SUCCESS;  // the first failure, or 50000 / 50044
    std::vector<std::string> notRestored;        // teams not made again as they were
};

// Teams that are still exactly as they were (same id, settings, members, VLANs and properties)
// are left alone; every other present team is deleted and every other team of `start` is made
// again through the public library calls, with its members, VLANs and properties. Teams made
// again get new ids: the library gives a team its id when it creates it.
RollbackResult RollBack(const MachineState& start);

}  // namespace zvcli::desired
