// The temporary copy of a configuration image that its digest is computed over.
#pragma once

#include "tvvtapi/config_file.h"
#include "tvvtapi/result_codes.h"

namespace tvvt {

// Writes `image` to a fresh temporary file (name beginning with `prefix`), hashes it and deletes it
// again. On success `digest` holds the 32 digits and the terminator.
// Codes: 50034 (copy not written), 50001 (reader not available), `notDone` (digest not computed).
ResultCode DigestThroughTempCopy(const ConfigFileImage& image, const char16_t* prefix, ResultCode notOpen,
                                 ResultCode notDone, char16_t (&digest)[kDigestTextUnits]);

}  // namespace tvvt
