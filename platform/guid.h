// GUIDs and their braced upper-case text form ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}).
#pragma once

#include <compare>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace win {

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    friend bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
    friend bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};
inline constexpr std::size_t kGuidTextLength = 38;

// Braced upper-case form, 38 characters.
std::u16string GuidToString(const GUID& id);
std::string GuidToUtf8(const GUID& id);
// Accepts the braced form (either case); nothing else.
std::optional<GUID> GuidFromString(std::u16string_view text);
std::optional<GUID> GuidFromUtf8(std::string_view text);
// A fresh random GUID (version 4).
GUID NewGuid();

// The platform's own form: writes the braced text and its terminator; returns 39, or 0 when cchMax < 39.
int StringFromGUID2(REFGUID id, char16_t* buffer, int cchMax);

bool IsEqualGUID(REFGUID a, REFGUID b);

struct GuidHash {
    std::size_t operator()(const GUID& id) const noexcept;
};

}  // namespace win
