// The registry of a machine: the keys its profile keeps, and the driver keys of its adapters.
#pragma once

#include <string>
#include <string_view>

#include "core/profile.h"
#include "platform/machine.h"

namespace core {

// The driver key of the adapter at `index`, below HKLM.
std::u16string DriverKeyPath(std::size_t index);

// Each answers 0 or a Windows error; `changed` tells whether `state` was changed.
win::DWORD RegistryOpen(Profile& state, std::u16string_view path, bool create, bool forWrite, bool* created,
                        bool& changed);
win::DWORD RegistryQuery(const Profile& state, std::u16string_view path, std::u16string_view name,
                         win::RegistryValue& value);
win::DWORD RegistrySet(Profile& state, std::u16string_view path, std::u16string_view name,
                       const win::RegistryValue& value);
win::DWORD RegistryDelete(Profile& state, std::u16string_view path, std::u16string_view name);

}  // namespace core
