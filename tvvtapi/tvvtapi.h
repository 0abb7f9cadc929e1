// The teaming library: every reading and changing of teams, adapters and VLANs.
// Every routine returns a ResultCode and never throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tvvtapi/records.h"
#include "tvvtapi/result_codes.h"

namespace tvvt {

// --- Results, memory, diagnostics and input checks ------------------------------------------

// The constant text of a code; "Unknown Error" outside 50000..50115.
const char16_t* tvvt_get_result_text(ResultCode code);

// A zero-filled block from the process heap; null (and `error` set to the last error) on failure.
void* tvvt_alloc(std::size_t size, std::uint32_t* error);
void tvvt_free(void* block);

// printf-style UTF-16 line to the debugger output, cut at 2,047 units.
void tvvt_debug_print(const char16_t* format, ...);

// Parses a MAC text ("00-0E-1E-AA-BB-CC", "000E1EAABBCC", ...) into 6 bytes, written only on success.
ResultCode tvvt_parse_mac(const char16_t* text, std::uint8_t mac[6]);

// True when a team or VLAN name has only letters, digits, spaces, '-' and '_' and at least one
// letter or digit.
bool tvvt_is_valid_name(const char16_t* name);

// --- Installation -----------------------------------------------------------------------------

// 50000 when the teaming protocol component is installed, 50043 otherwise.
ResultCode tvvt_is_teaming_installed();

}  // namespace tvvt
