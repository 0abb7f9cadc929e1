/*
 * Pairs property descriptors with stored values and applies the rules that decide which values may
 * be offered, shown or kept. The table supplies ids, keywords, ranges and defaults, while the
 * value block holds one record per property, found again by id. Readers go through the two count
 * functions, so a stored count beyond the array capacity is cut off before it can index anything.
 * A block starts out either filled from the defaults or collected from editor rows, and single
 * values can then be changed in place or appended.
 */
#include "forms/team_properties.h"

#include <new>

#include <string>

#include "platform/text.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

namespace forms {

namespace {

// Folds A to Z only, so other letters must match exactly.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The record is emptied first, so no tail of an earlier, longer keyword survives. A null keyword
// is stored as an empty text.
void PutRecord(tvvt::PropertyValue& record, const tvvt::PropertyDescriptor& d, std::uint32_t value) {
    record = {};
    record.id = d.id;
    record.value = value;
    win::WideCopyToField(record.keyword, tvvt::kPropertyKeywordUnits, d.keyword ? std::u16string_view(d.keyword) : u"");
}

}  // namespace

// Loops over descriptors must use this count instead of the raw field, which may exceed the array.
std::uint32_t DescriptorCount(const tvvt::PropertyTable& table) {
    return table.count < tvvt::kMaxProperties ? table.count : tvvt::kMaxProperties;
}

std::uint32_t ValueCount(const tvvt::PropertyValues& values) {
    return values.count < tvvt::kMaxProperties ? values.count : tvvt::kMaxProperties;
}

std::u16string Keyword(const tvvt::PropertyDescriptor& d) {
    return d.keyword ? d.keyword : u"";
}
std::u16string DisplayName(const tvvt::PropertyDescriptor& d) {
    return d.displayName ? d.displayName : u"";
}

std::u16string ValueText(std::uint32_t id, std::uint32_t value) {
    char16_t text[30] = {};
    // The number is the fallback when the library reports anything but success, so 1500 becomes
    // "1500".
    if (tvvt::tvvt_property_value_text(static_cast<std::int32_t>(id), value, text) != tvvt::TVVT_SUCCESS) {
        std::string number = std::to_string(value);
        return std::u16string(number.begin(), number.end());
    }
    // The length is bounded by the buffer, so a text that fills all 30 units without a terminator
    // is not read past its end.
    return std::u16string(text, win::WideLengthBounded(text, 30));
}

const tvvt::PropertyDescriptor* FindDescriptor(const tvvt::PropertyTable& table, std::uint32_t id) {
    for (std::uint32_t i = 0; i < DescriptorCount(table); ++i)
        if (table.descriptors[i].id == id) return &table.descriptors[i];
    return nullptr;
}

const tvvt::PropertyDescriptor* FindDescriptorByKeyword(const tvvt::PropertyTable& table, std::u16string_view keyword) {
    for (std::uint32_t i = 0; i < DescriptorCount(table); ++i)
        if (SameNoCase(Keyword(table.descriptors[i]), keyword)) return &table.descriptors[i];
    return nullptr;
}

const tvvt::PropertyDescriptor* FindDescriptorByName(const tvvt::PropertyTable& table, std::u16string_view name) {
    for (std::uint32_t i = 0; i < DescriptorCount(table); ++i)
        if (DisplayName(table.descriptors[i]) == name) return &table.descriptors[i];
    return nullptr;
}

const tvvt::PropertyValue* FindValue(const tvvt::PropertyValues& values, std::uint32_t id) {
    for (std::uint32_t i = 0; i < ValueCount(values); ++i)
        if (values.values[i].id == id) return &values.values[i];
    return nullptr;
}

bool InRange(const tvvt::PropertyDescriptor& d, std::uint32_t value) {
    // Both ends belong to the range. A descriptor whose minimum exceeds its maximum accepts no
    // value.
    return value >= d.minimum && value <= d.maximum;
}

bool TcpOffloadRefused(std::uint32_t id, std::uint32_t teamType, std::uint32_t value) {
    // Just the value 1 is refused; other values pass for every team type.
    return id == kTcpConnectionOffloadId && teamType != tvvt::kTeamFailsafe && value == 1;
}

std::uint32_t AllowedValue(const tvvt::PropertyDescriptor& d, std::uint32_t teamType, std::uint32_t value) {
    return TcpOffloadRefused(d.id, teamType, value) ? d.defaultValue : value;
}

std::uint32_t CurrentValue(const tvvt::PropertyDescriptor& d, const tvvt::PropertyValues& values) {
    const tvvt::PropertyValue* v = FindValue(values, d.id);
    // A property without a record shows its default, so a partly filled block can still be
    // displayed in full.
    return v ? v->value : d.defaultValue;
}

void FillDefaults(const tvvt::PropertyTable& table, tvvt::PropertyValues& values) {
    values = {};
    for (std::uint32_t i = 0; i < DescriptorCount(table); ++i)
        PutRecord(values.values[i], table.descriptors[i], table.descriptors[i].defaultValue);
    // The count is set from the table, matching the records written in the loop, so value i
    // belongs to descriptor i here.
    values.count = DescriptorCount(table);
}

bool SetValue(tvvt::PropertyValues& values, const tvvt::PropertyDescriptor& d, std::uint32_t value) {
    std::uint32_t count = ValueCount(values);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (values.values[i].id == d.id) {
            values.values[i].value = value;
            return true;
        }
    }
    // Capacity is tested after the search, so a property that already has a record can still be
    // changed in a full block.
    if (count == tvvt::kMaxProperties) return false;
    PutRecord(values.values[count], d, value);
    values.count = count + 1;
    return true;
}

std::vector<std::size_t> CollectValues(const tvvt::PropertyTable& table, const std::vector<std::uint32_t>& rows,
                                       tvvt::PropertyValues& out) {
    out = {};
    std::vector<std::size_t> outOfRange;
    std::uint32_t count = DescriptorCount(table);
    // The shorter side ends the loop: three descriptors with two rows give two records, and
    // surplus rows are ignored.
    for (std::uint32_t i = 0; i < count && i < rows.size(); ++i) {
        const tvvt::PropertyDescriptor& d = table.descriptors[i];
        if (!InRange(d, rows[i])) outOfRange.push_back(i);
        PutRecord(out.values[out.count++], d, rows[i]);
    }
    return outOfRange;
}

bool ClearTcpOffloadForType(tvvt::PropertyValues& values, std::uint32_t teamType) {
    if (teamType == tvvt::kTeamFailsafe) return false;
    bool cleared = false;
    for (std::uint32_t i = 0; i < ValueCount(values); ++i) {
        tvvt::PropertyValue& v = values.values[i];
        // The record is recognised by its keyword in exact case, not by its id, and is set to 0
        // instead of the descriptor's default.
        if (tvvt::FieldText(v.keyword) == kTcpConnectionOffloadKeyword && v.value == 1) {
            v.value = 0;
            cleared = true;
        }
    }
    return cleared;
}

// The inverted-range test must precede the subtraction, which is unsigned and would wrap. A range
// of 0 to 255 differs by 255 and is listed with 256 choices; 0 to 256 is typed.
bool ValueIsTyped(const tvvt::PropertyDescriptor& d) {
    return d.id == kJumboPacketId || Keyword(d) == kJumboPacketKeyword || d.maximum < d.minimum ||
           d.maximum - d.minimum >= kMaxListedValues;
}

std::vector<ValueChoice> ValueChoices(const tvvt::PropertyDescriptor& d) {
    std::vector<ValueChoice> choices;
    if (ValueIsTyped(d)) return choices;
    // The end is tested after the push, so the maximum is included and a maximum of 0xFFFFFFFF
    // ends the loop instead of wrapping to 0.
    for (std::uint32_t v = d.minimum;; ++v) {
        choices.push_back({v, ValueText(d.id, v)});
        if (v == d.maximum) break;
    }
    return choices;
}

// An existing block is kept with its values. A failed allocation returns null instead of throwing,
// so the caller has to test the result.
tvvt::PropertyValues* EnsureTeamProperties(tvvt::PropertyValues*& values) {
    if (values == nullptr) values = new (std::nothrow) tvvt::PropertyValues{};
    return values;
}

void ReleaseTeamProperties(tvvt::PropertyValues*& values) {
    delete values;
    // Clearing the caller's pointer makes a repeated release harmless and lets the next ensure
    // call allocate a new block.
    values = nullptr;
}

}  // namespace forms
