// What several commands need: texts into record fields, the tab's input checks, property values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/records_json.h"
#include "cli/session.h"
#include "platform/text.h"
#include "tvvtapi/records.h"

namespace zvcli {

inline std::u16string Wide(const std::string& text) {
    return win::Utf8ToUtf16(text);
}

// Copies a text into a record field; longer than the field holds is a UsageError.
template <std::size_t N>
void PutText(char16_t (&field)[N], const std::string& text, const std::string& what) {
    std::u16string wide = Wide(text);
    if (wide.size() >= N) throw UsageError(what + " is longer than " + std::to_string(N - 1) + " characters");
    win::WideCopyToField(field, N, wide);
}

// What the command line says a value must be, in its own words (the dialogs have theirs).
// Why save and export refuse a symbolic link where another user could have put or changed it.
inline constexpr char kUntrustedLinkText[] =
    "a symbolic link on the way is in a folder another user can change, so it is not followed";
inline constexpr char kDelayRange[] = "a whole number of seconds from 0 to 299";
inline constexpr char kNameRule[] = "1 to 259 letters, digits, spaces, '-' and '_', with at least one letter or digit";

// The tab's name check for teams and VLANs; `option` names what gave the name ("--name").
void CheckName(const std::string& option, const std::string& name);

// The Configure Vlan dialog's id checks: a tagged VLAN has an id from 1 to 4094, an untagged one 0.
void CheckVlanId(bool tagged, std::uint32_t id);

// The team's property values with each descriptor's default, in table order.
void FillDefaults(const tvvt::PropertyTable& table, tvvt::PropertyValues& values);

// Applies KEYWORD=VALUE assignments to `values`. VALUE is a number or the value's text
// ("Enabled", "RX and TX Enabled", ...); it must lie in the descriptor's range, and TCP
// Connection Offload may be enabled on Failsafe teams only, as in the tab.
void ApplyPropertyAssignments(const std::vector<std::string>& assignments, const tvvt::PropertyTable& table,
                              std::uint32_t teamType, tvvt::PropertyValues& values);

// The text of a value as the tab shows it; empty for properties without value texts.
std::string PropertyValueText(std::uint32_t id, std::uint32_t value);

// What only the machine can tell about an adapter now: maker adapter and connection state.
AdapterFacts LiveFacts(const Session& session, const tvvt::AdapterRecord& adapter);

}  // namespace zvcli
