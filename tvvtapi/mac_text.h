// MAC address text, written and read in one place for the library, the machine, the views, the
// dialogs and zvteam. (tvvt_parse_mac is the library's check of an address the user gives; this
// only writes bytes and reads them back.)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvvt {

// "00-0E-1E-AA-BB-CC", in lower case when `upper` is false; no separator when `separator` is 0.
inline std::u16string MacText(const std::uint8_t (&mac)[6], bool upper = true, char16_t separator = u'-') {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string text;
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && separator != 0) text += separator;
        text += static_cast<char16_t>(digits[mac[i] >> 4]);
        text += static_cast<char16_t>(digits[mac[i] & 0xF]);
    }
    return text;
}

// The 6 bytes of a text of exactly 12 hex digits once every '-' and ':' is removed; nothing
// otherwise.
inline std::optional<std::array<std::uint8_t, 6>> ReadMacDigits(std::u16string_view text) {
    auto hex = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    std::u16string digits;
    for (char16_t c : text)
        if (c != u'-' && c != u':') digits += c;
    if (digits.size() != 12) return std::nullopt;
    std::array<std::uint8_t, 6> mac{};
    for (int i = 0; i < 6; ++i) {
        int high = hex(digits[2 * i]), low = hex(digits[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return mac;
}

}  // namespace tvvt
