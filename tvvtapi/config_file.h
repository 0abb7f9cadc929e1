// The configuration file: one teams list behind a format signature, closed by an MD5 digest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tvvtapi/records.h"

namespace tvvt {

inline constexpr std::uint32_t kConfigHeaderLength = 64;
inline constexpr std::uint32_t kConfigSignature[16] = {123, 423, 176, 567, 1,  9,  132, 687,
                                                       12,  65,  12,  61,  99, 19, 32,  4};
inline constexpr std::size_t kDigestTextUnits = 33;  // 32 lower-case hex digits and the terminator

struct ConfigFileImage {
    std::uint32_t headerLength;  // 64
    std::uint32_t signature[16];
    std::uint32_t bodyLength;  // sizeof(TeamsList)
    TeamsList teams;
    char16_t digest[kDigestTextUnits];
    std::uint16_t padding;
};
static_assert(sizeof(ConfigFileImage) == 1005520);
static_assert(offsetof(ConfigFileImage, signature) == 4);
static_assert(offsetof(ConfigFileImage, bodyLength) == 68);
static_assert(offsetof(ConfigFileImage, teams) == 72);
static_assert(offsetof(ConfigFileImage, digest) == 1005452);
static_assert(offsetof(ConfigFileImage, padding) == 1005518);

}  // namespace tvvt
