// MAC addresses as the dialogs write and compare them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tvvtapi/records.h"

namespace forms {

// "00-0E-1E-AA-BB-CC" (or in lower case).
std::u16string MacText(const std::uint8_t (&mac)[6], bool upper = true);
// The 6 bytes of a text of exactly 12 hex digits once every '-' and ':' is removed; nothing otherwise.
// (Unlike the library's parser it judges no address: it only tells whether a text names these bytes.)
std::optional<std::array<std::uint8_t, 6>> ReadMacDigits(std::u16string_view text);
// The adapter's permanent address as MacText writes it, or nothing when the driver does not tell.
std::optional<std::u16string> PermanentMacText(const tvvt::AdapterRecord& adapter);

}  // namespace forms
