#include "cli/command_support.h"

#include <algorithm>
#include <cctype>

#include "cli/lookup.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"
#include "views/connection_state.h"

namespace zvcli {

namespace {

constexpr std::uint32_t kTcpConnectionOffload = 9;

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::uint32_t DescriptorCount(const tvvt::PropertyTable& table) {
    return table.count < tvvt::kMaxProperties ? table.count : tvvt::kMaxProperties;
}

std::string Keyword(const tvvt::PropertyDescriptor& d) {
    return d.keyword ? Utf8(d.keyword) : std::string();
}

std::uint32_t ParseValue(const tvvt::PropertyDescriptor& d, const std::string& text) {
    for (std::uint32_t v = 0; v < 4; ++v) {
        std::string shown = PropertyValueText(d.id, v);
        if (!shown.empty() && shown != "Invalid" && SameNoCase(shown, text)) return v;
    }
    return ParseUnsigned(Keyword(d), text);
}

}  // namespace

void CheckName(const std::string& name) {
    if (!tvvt::tvvt_is_valid_name(Wide(name).c_str()))
        throw UsageError(
            "Not a valid name. Team or Virtual name must have atleast one alpha numeric character. "
            "Only alpha "
            "numeric, space '-' and '_' are valid characters.");
}

void CheckVlanId(bool tagged, std::uint32_t id) {
    constexpr std::uint32_t kMaxTaggedVlanId = 4094;
    if (tagged && id > kMaxTaggedVlanId)
        throw UsageError(
            "Invalid VLAN Id. Tagged VLAN Id must be in the range 1 to 4094 (both inclusive)");
    if (tagged && id == 0) throw UsageError("VLAN Id 0 is not allowed for a tagged VLAN type");
    if (!tagged && id != 0)
        throw UsageError("A non-zero VLAN Id is not allowed for an untagged VLAN type");
}

std::string PropertyValueText(std::uint32_t id, std::uint32_t value) {
    char16_t text[30];
    tvvt::tvvt_property_value_text(static_cast<std::int32_t>(id), value, text);
    return Utf8(std::u16string_view(text, win::WideLengthBounded(text, 30)));
}

void FillDefaults(const tvvt::PropertyTable& table, tvvt::PropertyValues& values) {
    values = {};
    for (std::uint32_t i = 0; i < DescriptorCount(table); ++i) {
        const tvvt::PropertyDescriptor& d = table.descriptors[i];
        tvvt::PropertyValue& v = values.values[i];
        v.id = d.id;
        v.value = d.defaultValue;
        win::WideCopyToField(v.keyword, tvvt::kPropertyKeywordUnits,
                             d.keyword ? std::u16string_view(d.keyword) : u"");
    }
    values.count = DescriptorCount(table);
}

void ApplyPropertyAssignments(const std::vector<std::string>& assignments,
                              const tvvt::PropertyTable& table, std::uint32_t teamType,
                              tvvt::PropertyValues& values) {
    for (const std::string& assignment : assignments) {
        std::size_t eq = assignment.find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError("a property is set as KEYWORD=VALUE, not '" + assignment + "'");
        std::string keyword = assignment.substr(0, eq);
        const tvvt::PropertyDescriptor* d = nullptr;
        for (std::uint32_t i = 0; i < DescriptorCount(table) && d == nullptr; ++i)
            if (SameNoCase(Keyword(table.descriptors[i]), keyword)) d = &table.descriptors[i];
        if (d == nullptr) {
            std::string known;
            for (std::uint32_t i = 0; i < DescriptorCount(table); ++i)
                known += "\n  " + Keyword(table.descriptors[i]);
            throw UsageError("no team property has the keyword '" + keyword +
                             "'; keywords:" + known);
        }
        std::uint32_t value = ParseValue(*d, assignment.substr(eq + 1));
        if (value < d->minimum || value > d->maximum)
            throw UsageError(Keyword(*d) + ": " + std::to_string(value) + " is out of range (" +
                             std::to_string(d->minimum) + " to " + std::to_string(d->maximum) +
                             ")");
        if (d->id == kTcpConnectionOffload && teamType != tvvt::kTeamFailsafe && value == 1)
            throw UsageError("Enabling TCP Connection Offload on 802.3ad teams is not supported.");
        std::uint32_t count =
            values.count < tvvt::kMaxProperties ? values.count : tvvt::kMaxProperties;
        tvvt::PropertyValue* slot = nullptr;
        for (std::uint32_t i = 0; i < count && slot == nullptr; ++i)
            if (values.values[i].id == d->id) slot = &values.values[i];
        if (slot == nullptr) {
            if (count == tvvt::kMaxProperties)
                throw UsageError("the team holds no more property values");
            slot = &values.values[count];
            *slot = {};
            slot->id = d->id;
            win::WideCopyToField(slot->keyword, tvvt::kPropertyKeywordUnits,
                                 d->keyword ? std::u16string_view(d->keyword) : u"");
            values.count = count + 1;
        }
        slot->value = value;
    }
}

AdapterFacts LiveFacts(const Session& session, const tvvt::AdapterRecord& adapter) {
    return {tvvt::tvvt_is_maker_adapter(adapter), views::GetAdapterConnectionState(session.netshell(), adapter.id)};
}

}  // namespace zvcli
