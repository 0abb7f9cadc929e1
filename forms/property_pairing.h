// Reading a team's edited property lines back into values: each line carries its property's id,
// so values are paired by id, never by position (the lines leave out property 9 and values the
// table does not describe).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tvvtapi/records.h"

namespace forms {

struct PropertyLineValue {
    std::uint32_t propertyId;
    std::uint32_t value;
};

struct OutOfRange {
    std::u16string displayName;
    std::uint32_t value;
};

// Appends to `out` one value per descriptor of `table`, in table order: the line's value for a
// property that has a line, else the team's current value from `current` (else the default).
// Returns the values (from lines) that lie outside their descriptor's range; they are appended
// all the same. Stops when `out` is full.
std::vector<OutOfRange> PairPropertyValues(const tvvt::PropertyTable& table, const tvvt::PropertyValues& current,
                                           const std::vector<PropertyLineValue>& lines, tvvt::PropertyValues& out);

}  // namespace forms
