/*
 * Turns what the user typed into values the forms and records accept, and throws UsageError with a
 * readable message when a form rule refuses it. The rules and limits come from forms, so this code
 * mainly converts between UTF-8 and UTF-16 and words the refusals. ApplyPropertyAssignments does
 * the most: it finds the descriptor for a keyword, parses the value, checks it and then stores it
 * in the caller's values.
 */
#include "cli/command_support.h"

#include <algorithm>
#include <cctype>

#include "cli/lookup.h"
#include "forms/team_name.h"
#include "forms/team_properties.h"
#include "forms/vlan_form.h"
#include "platform/safe_open.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

namespace zvcli {

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Keyword(const tvvt::PropertyDescriptor& d) {
    return Utf8(forms::Keyword(d));
}

// Tries the value texts of 0 to 3 first, ignoring case, and reads the text as an unsigned number
// when none matches. A value above 3 can therefore be given only as a number.
std::uint32_t ParseValue(const tvvt::PropertyDescriptor& d, const std::string& text) {
    for (std::uint32_t v = 0; v < 4; ++v) {
        std::u16string shown = forms::ValueText(d.id, v);
        // The text "Invalid" is passed over, so typing it cannot select a value.
        if (shown != u"Invalid" && SameNoCase(Utf8(shown), text)) return v;
    }
    return ParseUnsigned(Keyword(d), text);
}

}  // namespace

void CheckName(const std::string& option, const std::string& name) {
    if (!forms::IsValidName(Wide(name)))
        throw UsageError(option + " takes " + kNameRule + ", not '" + win::EscapeControls(name) + "'");
}

void CheckVlanId(bool tagged, std::uint32_t id) {
    if (forms::VlanIdError error = forms::CheckVlanId(tagged, id); error != forms::VlanIdError::None)
        throw UsageError(Utf8(forms::VlanIdErrorText(error)));
}

std::string PropertyValueText(std::uint32_t id, std::uint32_t value) {
    return Utf8(forms::ValueText(id, value));
}

void FillDefaults(const tvvt::PropertyTable& table, tvvt::PropertyValues& values) {
    forms::FillDefaults(table, values);
}

void ApplyPropertyAssignments(const std::vector<std::string>& assignments, const tvvt::PropertyTable& table,
                              std::uint32_t teamType, tvvt::PropertyValues& values) {
    // Assignments take effect one by one. When a later one throws, those before it are already in
    // `values`, so a caller should not use `values` after a UsageError.
    for (const std::string& assignment : assignments) {
        // The split is at the first '=', so a further '=' belongs to the value. "=5" is refused
        // because its keyword would be empty.
        std::size_t eq = assignment.find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError("a property is set as KEYWORD=VALUE, not '" + assignment + "'");
        std::string keyword = assignment.substr(0, eq);
        const tvvt::PropertyDescriptor* d = forms::FindDescriptorByKeyword(table, Wide(keyword));
        if (d == nullptr) {
            std::string known;
            for (std::uint32_t i = 0; i < forms::DescriptorCount(table); ++i)
                known += "\n  " + Keyword(table.descriptors[i]);
            throw UsageError("no team property has the keyword '" + keyword + "'; keywords:" + known);
        }
        std::uint32_t value = ParseValue(*d, assignment.substr(eq + 1));
        if (!forms::InRange(*d, value))
            throw UsageError(Keyword(*d) + ": " + std::to_string(value) + " is out of range (" +
                             std::to_string(d->minimum) + " to " + std::to_string(d->maximum) + ")");
        // This depends on the team type as well as the value, so a value within the descriptor's
        // range can still be refused here.
        if (forms::TcpOffloadRefused(d->id, teamType, value)) throw UsageError(Utf8(forms::kTcpOffloadRefusedText));
        if (!forms::SetValue(values, *d, value)) throw UsageError("the team holds no more property values");
    }
}

AdapterFacts LiveFacts(const Session& session, const tvvt::AdapterRecord& adapter) {
    return {tvvt::tvvt_is_maker_adapter(adapter), session.ConnectionState(adapter.id), session.InterfaceOf(adapter.id)};
}

}  // namespace zvcli
