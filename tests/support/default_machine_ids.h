// The ids of the default machine's adapters, as its profile gives them.
#pragma once

#include "platform/guid.h"

namespace zvtest::ids {

// The adapter's number appears twice, in the first field and in the last byte. Written out, this
// one is {7E5A0001-F00D-4C0D-8E00-000000000001}: the bytes 8E and 0 form the fourth group.
constexpr win::GUID kServer1{0x7E5A0001, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr win::GUID kServer2{0x7E5A0002, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr win::GUID k10G{0x7E5A0003, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x03}};
constexpr win::GUID kCna{0x7E5A0004, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x04}};
constexpr win::GUID kPartition1{0x7E5A0005, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x05}};
constexpr win::GUID kPartition2{0x7E5A0006, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x06}};
constexpr win::GUID kDisabled{0x7E5A0007, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x07}};
constexpr win::GUID kUnplugged{0x7E5A0008, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x08}};
// The second field differs here too, so this id cannot be derived from the others by changing the
// number.
constexpr win::GUID kOtherVendor{0x7E5A0009, 0x0BE0, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x09}};

}  // namespace zvtest::ids
