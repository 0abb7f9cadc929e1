#include "forms/mac_text.h"

#include "tvvtapi/tvvtapi.h"

namespace forms {

namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

std::u16string MacText(const std::uint8_t (&mac)[6], bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string text;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) text += u'-';
        text += static_cast<char16_t>(digits[mac[i] >> 4]);
        text += static_cast<char16_t>(digits[mac[i] & 0xF]);
    }
    return text;
}

std::optional<std::array<std::uint8_t, 6>> ReadMacDigits(std::u16string_view text) {
    std::u16string digits;
    for (char16_t c : text)
        if (c != u'-' && c != u':') digits += c;
    if (digits.size() != 12) return std::nullopt;
    std::array<std::uint8_t, 6> mac{};
    for (int i = 0; i < 6; ++i) {
        int high = HexDigit(digits[2 * i]), low = HexDigit(digits[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return mac;
}

std::optional<std::u16string> PermanentMacText(const tvvt::AdapterRecord& adapter) {
    std::uint8_t mac[6] = {};
    if (tvvt::tvvt_query_permanent_mac(adapter.id, mac, sizeof mac) != tvvt::TVVT_SUCCESS) return std::nullopt;
    return MacText(mac);
}

}  // namespace forms
