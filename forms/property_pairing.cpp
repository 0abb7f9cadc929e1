/*
 * Builds a team's property values in table order, taking the edited line's value where a line
 * carries the descriptor's id and the current value otherwise. Range errors are reported, not
 * enforced, so a caller has to look at the returned list before it uses the values.
 */
#include "forms/property_pairing.h"

#include <algorithm>

#include "forms/team_properties.h"
#include "platform/text.h"

namespace forms {

std::vector<OutOfRange> PairPropertyValues(const tvvt::PropertyTable& table, const tvvt::PropertyValues& current,
                                           const std::vector<PropertyLineValue>& lines, tvvt::PropertyValues& out) {
    std::vector<OutOfRange> outOfRange;
    std::uint32_t descriptors = std::min(table.count, tvvt::kMaxProperties);
    for (std::uint32_t i = 0; i < descriptors && out.count < tvvt::kMaxProperties; ++i) {
        const tvvt::PropertyDescriptor& d = table.descriptors[i];
        std::uint32_t value = CurrentValue(d, current);
        // If two lines carry the same id the first one wins. A line whose id matches no descriptor
        // is ignored.
        auto line =
            std::find_if(lines.begin(), lines.end(), [&](const PropertyLineValue& l) { return l.propertyId == d.id; });
        if (line != lines.end()) {
            value = line->value;
            if (!InRange(d, value)) outOfRange.push_back({DisplayName(d), value});
        }
        // Appends after whatever the caller already has in the list. The slot is cleared first so
        // that a descriptor without a keyword leaves no old text behind.
        tvvt::PropertyValue& slot = out.values[out.count++];
        slot = tvvt::PropertyValue{};
        slot.id = d.id;
        if (d.keyword) win::WideCopyToField(slot.keyword, tvvt::kPropertyKeywordUnits, d.keyword);
        slot.value = value;
    }
    return outOfRange;
}

}  // namespace forms
