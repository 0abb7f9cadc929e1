/*
 * Checks and converts text typed for a MAC address or for a team or VLAN name, without keeping any
 * state. The MAC parser first gathers twelve upper-case digits, then rejects reserved addresses,
 * and only then writes the bytes.
 */
#include "platform/text.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

bool IsSeparator(char16_t c) {
    return c == u':' || c == u'-' || c == u' ';
}
bool IsNameSymbol(char16_t c) {
    return c == u' ' || c == u'-' || c == u'_';
}

// Expects an upper-case hex digit: 'E' gives 69 - 65 + 10 = 14.
unsigned HexValue(char16_t c) {
    return c <= u'9' ? c - u'0' : c - u'A' + 10;
}

}  // namespace

ResultCode tvvt_parse_mac(const char16_t* text, std::uint8_t mac[6]) {
    char16_t digits[12];
    std::size_t taken = 0;
    bool skipped = false;
    for (const char16_t* p = text; *p != 0; ++p) {
        // One separator may stand before or after any digit, but a second in a row falls through
        // and fails as a bad character.
        if (!skipped && IsSeparator(*p)) {
            skipped = true;
            continue;
        }
        skipped = false;
        // Only ASCII digits can be converted; other characters that a locale calls hex digits cannot.
        if (!win::IsXDigit(*p) || *p > 0x7F || taken == 12) return TVVT_E_MAC_CHARACTER;
        digits[taken++] = win::ToUpper(*p);
    }
    if (taken != 12) return TVVT_E_INVALID_MAC;
    std::u16string_view all(digits, 12);
    // Must precede the multicast test, which an all-F address would also meet.
    if (all == u"FFFFFFFFFFFF") return TVVT_E_MAC_BROADCAST;
    if (all == u"000000000000") return TVVT_E_INVALID_MAC;
    // The lowest bit of the first byte marks a multicast address, as in "01".
    if (HexValue(digits[1]) & 1) return TVVT_E_MAC_MULTICAST;
    for (int i = 0; i < 6; ++i)
        mac[i] = static_cast<std::uint8_t>((HexValue(digits[2 * i]) << 4) | HexValue(digits[2 * i + 1]));
    return TVVT_SUCCESS;
}

bool tvvt_is_valid_name(const char16_t* name) {
    if (name == nullptr || *name == 0) return false;
    bool hasLetterOrDigit = false;
    for (const char16_t* p = name; *p != 0; ++p) {
        if (win::IsAlnum(*p)) {
            hasLetterOrDigit = true;
        } else if (!IsNameSymbol(*p)) {
            return false;
        }
    }
    return hasLetterOrDigit;
}

}  // namespace tvvt
