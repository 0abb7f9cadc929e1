/*
 * Builds a fixed Profile from constants, four files and one registry key with two DWORD values, so
 * each call returns a fresh, equal copy.
 */
#include <cstring>

#include "core/profile.h"
#include "platform/registry.h"

namespace core {

namespace {

RegistryValueProfile Dword(std::u16string name, std::uint32_t value) {
    RegistryValueProfile v{std::move(name), win::REG_DWORD, std::vector<std::uint8_t>(4)};
    // Copies the value in host byte order into the four bytes sized above: on a little-endian
    // machine 60 becomes 3C 00 00 00.
    std::memcpy(v.data.data(), &value, 4);
    return v;
}

}  // namespace

Profile ServiceProfile() {
    Profile profile;
    // The .chm entry holds nullopt where the others carry four numbers.
    profile.files = {{u"tolvex.dll", std::array<std::uint16_t, 4>{4, 7, 16, 0}},
                     {u"drivers\\tvge.sys", std::array<std::uint16_t, 4>{1, 0, 1, 0}},
                     {u"drivers\\tolvex.sys", std::array<std::uint16_t, 4>{4, 7, 16, 0}},
                     {u"ZvTeamingUiCHM.chm", std::nullopt}};
    profile.registry = {{u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tolvex\\Parameters",
                         false,
                         {Dword(u"NetConfLockWait", 60), Dword(u"8023adOverCNA", 0)}}};
    return profile;
}

}  // namespace core
