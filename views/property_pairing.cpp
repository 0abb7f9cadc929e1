/*
 * Builds one property value for each descriptor, in table order, until the output is full. A value
 * starts as the descriptor's default, gives way to the current one and then to that of a line with
 * the same id; the first match counts in both lists. New values go behind those already in `out`,
 * whose count must be set.
 */
#include "views/property_pairing.h"

#include <algorithm>

#include "platform/text.h"

namespace views {

std::vector<OutOfRange> PairPropertyValues(const tvvt::PropertyTable& table, const tvvt::PropertyValues& current,
                                           const std::vector<PropertyLineValue>& lines, tvvt::PropertyValues& out) {
    std::vector<OutOfRange> outOfRange;
    std::uint32_t descriptors = std::min(table.count, tvvt::kMaxProperties);
    std::uint32_t currentCount = std::min(current.count, tvvt::kMaxProperties);
    for (std::uint32_t i = 0; i < descriptors && out.count < tvvt::kMaxProperties; ++i) {
        const tvvt::PropertyDescriptor& d = table.descriptors[i];
        std::uint32_t value = d.defaultValue;
        for (std::uint32_t v = 0; v < currentCount; ++v)
            if (current.values[v].id == d.id) {
                value = current.values[v].value;
                break;
            }
        auto line = std::find_if(lines.begin(), lines.end(), [&](const PropertyLineValue& l) { return l.propertyId == d.id; });
        if (line != lines.end()) {
            value = line->value;
            // The value is kept in the output even so: with a maximum of 5, a line of 9 is stored
            // and reported.
            if (value < d.minimum || value > d.maximum)
                outOfRange.push_back({d.displayName ? std::u16string(d.displayName) : std::u16string(), value});
        }
        tvvt::PropertyValue& slot = out.values[out.count++];
        slot = tvvt::PropertyValue{};
        slot.id = d.id;
        if (d.keyword) win::WideCopyToField(slot.keyword, tvvt::kPropertyKeywordUnits, d.keyword);
        slot.value = value;
    }
    return outOfRange;
}

}  // namespace views
