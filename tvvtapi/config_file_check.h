// Reading and checking a configuration file, without touching the machine's teams: restore runs it
// before it changes anything, and the command line's verify runs it alone.
#pragma once

#include "tvvtapi/config_file.h"
#include "tvvtapi/result_codes.h"

namespace tvvt {

// Which check a file failed.
enum class ConfigFileFault {
    None,
    Unreadable,
    NotAFile,  // a folder, device node, FIFO or socket (looked at, never opened)
    Size,
    Signature,
    Digest,
    Counts,
    DigestNotComputed,
    TeamSettings,       // a type, failback, distribution, LACP or delay value creation refuses
    TeamName,           // a team name that is empty, unterminated within 259 units or not valid
    DuplicateTeamName,  // two teams of one name
    NoMembers,          // a team without members
    AdapterTwice,       // one adapter in two teams, or twice in one
    StaticMac,          // a static MAC address that is not a valid unicast address
    PreferredPrimary,   // a preferred primary that is not one of the team's members
    Vlans,              // a VLAN id above 4094, an empty or unterminated name, a repeated id or
                        // name, or two untagged VLANs
};

// Reads the file at `path` into `image` and checks its size, signature, digest and counts, and
// then every team as creation would take it (`tvvt_check_config_teams`).
// 50000: the teams can be trusted (the digest field is left zero). 50034: the file cannot be read,
// or is not a regular file.
// 50035: it is damaged, of another format, shorter than an image, or holds a team restore would
// not recreate. 50001 or 50033: the digest could not be computed. A longer file is read only as
// far as an image goes; `extraBytes`, when given, says whether it had more. `fault`, when given,
// says which check failed.
ResultCode tvvt_read_config_file(const char16_t* path, ConfigFileImage* image, ConfigFileFault* fault = nullptr,
                                 bool* extraBytes = nullptr);

// The same checks on an image already in memory, its digest computed over the image itself rather
// than a temporary copy (for callers that hold the bytes, not the restore): 50000, 50035, or 50033
// when the digest could not be computed. The digest field is left zero.
ResultCode tvvt_check_config_image(ConfigFileImage* image, ConfigFileFault* fault = nullptr);

// The checks of an image's teams that need no machine: the counts within their records, and every
// team's values, name, members, static MAC, preferred primary and VLANs as creation takes them.
// 50000, or 50035 with `fault` (when given) saying which.
ResultCode tvvt_check_config_teams(const TeamsList* teams, ConfigFileFault* fault = nullptr);

}  // namespace tvvt
