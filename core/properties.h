// The advanced team properties the teaming service publishes, and their values.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>

namespace core {

struct PropertyInfo {
    std::uint32_t id;
    const char16_t* keyword;      // static storage: callers keep the pointers for the process's life
    const char16_t* displayName;  // static storage
    std::uint32_t defaultValue;
    std::uint32_t minimum;
    std::uint32_t maximum;
};

// In the order the service publishes them.
std::span<const PropertyInfo> TeamPropertyTable();
const PropertyInfo* FindProperty(std::uint32_t id);
const PropertyInfo* FindPropertyByKeyword(std::u16string_view keyword);

// Property id -> value.
using PropertySettings = std::map<std::uint32_t, std::uint32_t>;
PropertySettings DefaultPropertySettings();

}  // namespace core
