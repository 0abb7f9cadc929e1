// MAC addresses as the dialogs write and compare them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tvvtapi/mac_text.h"
#include "tvvtapi/records.h"

namespace forms {

// "00-0E-1E-AA-BB-CC", and the bytes a text of 12 hex digits names (tvvtapi/mac_text.h). Unlike
// the library's parser ReadMacDigits judges no address: it only tells whether a text names bytes.
using tvvt::MacText;
using tvvt::ReadMacDigits;
// The adapter's permanent address as MacText writes it, or nothing when the driver does not tell.
std::optional<std::u16string> PermanentMacText(const tvvt::AdapterRecord& adapter);

}  // namespace forms
