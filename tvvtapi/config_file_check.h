// Reading and checking a configuration file, without touching the machine's teams: restore runs it
// before it changes anything, and the command line's verify runs it alone.
#pragma once

#include "tvvtapi/config_file.h"
#include "tvvtapi/result_codes.h"

namespace tvvt {

// Which check a file failed.
enum class ConfigFileFault { None, Unreadable, NotAFile, Size, Signature, Digest, Counts, DigestNotComputed };

// Reads the file at `path` into `image` and checks its size, signature, digest and counts.
// 50000: every count is within its record's limits and the teams can be trusted (the digest field
// is left zero). 50034: the file cannot be read, or is not a regular file (a folder, device node,
// FIFO or socket is looked at, never opened). 50035: it is damaged or of another format.
// 50001 or 50033: the digest could not be computed. `fault`, when given, says which check failed.
ResultCode tvvt_read_config_file(const char16_t* path, ConfigFileImage* image,
                                 ConfigFileFault* fault = nullptr);

}  // namespace tvvt
