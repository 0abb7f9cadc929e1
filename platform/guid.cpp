/*
 * Turns GUIDs into braced hex text and back, makes random ones, and compares and hashes them. One
 * formatter and one parser do the text work: the UTF-16 output and the UTF-8 input convert their
 * text and hand over to them. Nothing is kept between calls.
 */
#include "platform/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/text.h"

namespace win {

std::string GuidToUtf8(const GUID& id) {
    // Two braces, 32 digits and 4 dashes make 38 characters, so 40 bytes also hold the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1, id.Data2, id.Data3,
                  id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                  id.Data4[7]);
    return text;
}

std::u16string GuidToString(const GUID& id) {
    return Utf8ToUtf16(GuidToUtf8(id));
}

std::optional<GUID> GuidFromString(std::u16string_view text) {
    // The length is tested first, so front() and back() are not reached on an empty view.
    if (text.size() != kGuidTextLength || text.front() != u'{' || text.back() != u'}') return std::nullopt;
    // Positions of the dashes inside the braces.
    constexpr std::size_t dashes[] = {9, 14, 19, 24};
    unsigned digits[32];
    std::size_t n = 0;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        char16_t c = text[i];
        bool isDash = i == dashes[0] || i == dashes[1] || i == dashes[2] || i == dashes[3];
        if (isDash) {
            if (c != u'-') return std::nullopt;
            continue;
        }
        unsigned v;
        if (c >= u'0' && c <= u'9') {
            v = c - u'0';
        } else if (c >= u'A' && c <= u'F') {
            v = c - u'A' + 10;
        } else if (c >= u'a' && c <= u'f') {
            v = c - u'a' + 10;
        } else {
            return std::nullopt;
        }
        digits[n++] = v;
    }
    // Joins digits with the highest first: 1, A, 2, B give 0x1A2B. Eight digits are the most a
    // 32-bit result can hold.
    auto take = [&](std::size_t from, std::size_t count) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < count; ++i) v = (v << 4) | digits[from + i];
        return v;
    };
    GUID id{};
    id.Data1 = take(0, 8);
    id.Data2 = static_cast<std::uint16_t>(take(8, 4));
    id.Data3 = static_cast<std::uint16_t>(take(12, 4));
    // Two digits per byte, from digit 16 on: byte 3 comes from digits 22 and 23.
    for (std::size_t i = 0; i < 8; ++i) id.Data4[i] = static_cast<std::uint8_t>(take(16 + 2 * i, 2));
    return id;
}

std::optional<GUID> GuidFromUtf8(std::string_view text) {
    return GuidFromString(Utf8ToUtf16(text));
}

GUID NewGuid() {
    // Straight from the system for every id: an engine kept in the process would hand a forked
    // child the parent's next ids, and a 32-bit seed repeats across many processes.
    GUID id;
    auto* bytes = reinterpret_cast<unsigned char*>(&id);
    std::size_t got = 0;
    // getrandom may deliver only part or be interrupted, so the loop asks for the rest; on other
    // errors random_device fills what is left.
    while (got < sizeof id) {
        ssize_t n = ::getrandom(bytes + got, sizeof id - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            std::random_device device;
            for (; got < sizeof id; ++got) bytes[got] = static_cast<unsigned char>(device());
        }
    }
    // Marks the id as version 4 with the standard variant, leaving 122 random bits.
    id.Data3 = static_cast<std::uint16_t>((id.Data3 & 0x0FFF) | 0x4000);
    id.Data4[0] = static_cast<std::uint8_t>((id.Data4[0] & 0x3F) | 0x80);
    return id;
}

int StringFromGUID2(REFGUID id, char16_t* buffer, int cchMax) {
    // The buffer stays untouched when too small; the count returned on success includes the
    // terminator.
    if (cchMax < static_cast<int>(kGuidTextLength) + 1) return 0;
    std::u16string text = GuidToString(id);
    for (std::size_t i = 0; i < text.size(); ++i) buffer[i] = text[i];
    buffer[text.size()] = 0;
    return static_cast<int>(kGuidTextLength) + 1;
}

bool IsEqualGUID(REFGUID a, REFGUID b) {
    return a == b;
}

std::size_t GuidHash::operator()(const GUID& id) const noexcept {
    std::uint64_t a, b;
    std::memcpy(&a, &id, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&id) + 8, 8);
    // Multiplying one half first keeps ids with two equal halves from all cancelling to zero.
    return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
}

}  // namespace win
