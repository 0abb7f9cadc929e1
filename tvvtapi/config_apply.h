// Making a configuration image (a teams list as a save writes it) the machine's, the way restore
// does, on a context that holds the write lock. Restore reads and checks a file, then runs the two
// steps below; another caller with an image of its own does the same.
#pragma once

#include "tvvtapi/records.h"
#include "tvvtapi/result_codes.h"
#include "tvvtapi/teaming_context.h"

namespace tvvt {

// The checks of an image that need the machine, run before anything is changed: every member (and
// preferred primary) is matched to exactly one present adapter by hardware id and location, and
// takes that adapter's record; each present adapter is claimed once (else 50018); every property
// value is one the present table holds within its range (else 50035); and an 802.3ad team over a
// converged function needs the setting that allows it (else 50063). Also 50001, 50003, 50012.
// `teams` must have passed tvvt_check_config_teams.
ResultCode tvvt_prepare_config_teams(TeamingContext* context, TeamsList* teams);

// Recreates this configuration image the way restore does: keeps the present configuration (the
// image a save would write), deletes every present team and creates the image's teams in order,
// with their members, preferred primary, static MAC, properties and VLANs. All or nothing: when a
// step fails, what was made is deleted and the kept configuration is recreated the same way, and
// the failure's own code is returned; when that rollback fails too, 50033 (logged). 50000 when
// done, 50044 when done and a reboot is needed. `wanted` must have been prepared by
// tvvt_prepare_config_teams on this context. Close the context with 50033 as its Apply failure
// (a failing Apply loses the whole change and leaves the configuration as it was).
ResultCode tvvt_replace_teams_on_context(TeamingContext* context, const TeamsList* wanted);

}  // namespace tvvt
