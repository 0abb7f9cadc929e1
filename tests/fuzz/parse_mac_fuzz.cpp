// tvvt_parse_mac on any UTF-16 text (the input's byte pairs, up to the first zero unit).
#include <cstring>
#include <string>

#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"
#include "tvvtapi/tvvtapi.h"

namespace {

// Puts the low byte first, so the bytes 41 00 become u'A'. The test i + 1 < size drops an odd last
// byte (size 5 reads pairs at 0 and 2) and holds for size 0, where size - 1 would wrap round.
std::u16string TextOf(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    win::UseUtf8CharacterClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text = TextOf(data, size);
    std::uint8_t mac[6];
    // The fill pattern shows whether the parser touched the buffer: after a refusal all six bytes
    // must still be 0xA5.
    std::memset(mac, 0xA5, sizeof mac);
    tvvt::ResultCode r = tvvt::tvvt_parse_mac(text.c_str(), mac);
    switch (r) {
        case tvvt::TVVT_SUCCESS:
            break;
        case tvvt::TVVT_E_INVALID_MAC:
        case tvvt::TVVT_E_MAC_BROADCAST:
        case tvvt::TVVT_E_MAC_MULTICAST:
        case tvvt::TVVT_E_MAC_CHARACTER:
            for (std::uint8_t b : mac)
                if (b != 0xA5) zvfuzz::Fail("a refused text wrote the address");
            return 0;
        default:
            zvfuzz::Fail("a code the parser does not give");
    }
    // An accepted address is unicast, not all zero, and reads back the same from its own digits.
    if (mac[0] & 1) zvfuzz::Fail("a multicast address was accepted");
    bool zero = true;
    for (std::uint8_t b : mac) zero = zero && b == 0;
    if (zero) zvfuzz::Fail("the zero address was accepted");
    // Twelve bare digits, without separators, must be accepted too: 02 00 00 00 00 0a becomes
    // 02000000000a. The low bit of the first byte, tested above, is the one that marks a group
    // address.
    std::u16string again = win::FormatWide(u"%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    std::uint8_t back[6];
    if (tvvt::tvvt_parse_mac(again.c_str(), back) != tvvt::TVVT_SUCCESS || std::memcmp(back, mac, 6) != 0)
        zvfuzz::Fail("an accepted address does not read back");
    return 0;
}
