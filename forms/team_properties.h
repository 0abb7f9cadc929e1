// A team's advanced property values against the descriptors of the property table: defaults,
// ranges, the TCP Connection Offload rule and the pairing of values with descriptors by id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tvvtapi/records.h"

namespace forms {

inline constexpr std::uint32_t kJumboPacketId = 5;
inline constexpr std::uint32_t kTcpConnectionOffloadId = 9;
inline constexpr char16_t kJumboPacketKeyword[] = u"*JumboPacket";
inline constexpr char16_t kTcpConnectionOffloadKeyword[] = u"*TCPConnectionOffloadIPv4";

inline constexpr char16_t kTcpOffloadRefusedText[] =
    u"Enabling TCP Connection Offload on 802.3ad teams is not supported. The change made to this property will not "
    u"be applied to the team.";
inline constexpr char16_t kTcpOffloadCreateQuestion[] =
    u"Enabling TCP Connection Offload on 802.3ad teams is not supported. The change made to this property will not "
    u"be applied to the team.Click OK to continue with team creation without this property. Click Cancel to abort.";
inline constexpr char16_t kValueOutOfRangeText[] = u"Property value is out of range.\n Please select correct value.";

// The advanced values chosen before a team exists, by the place of their block (the page's
// pTeamProperties): made empty when there are none yet, and released.
tvvt::PropertyValues* EnsureTeamProperties(tvvt::PropertyValues*& values);
void ReleaseTeamProperties(tvvt::PropertyValues*& values);

// The counted descriptors and values, never more than the records hold.
std::uint32_t DescriptorCount(const tvvt::PropertyTable& table);
std::uint32_t ValueCount(const tvvt::PropertyValues& values);

std::u16string Keyword(const tvvt::PropertyDescriptor& d);
std::u16string DisplayName(const tvvt::PropertyDescriptor& d);
// The library's text of a value; the number itself for a property that has no value texts.
std::u16string ValueText(std::uint32_t id, std::uint32_t value);

const tvvt::PropertyDescriptor* FindDescriptor(const tvvt::PropertyTable& table, std::uint32_t id);
// By keyword, ignoring ASCII case.
const tvvt::PropertyDescriptor* FindDescriptorByKeyword(const tvvt::PropertyTable& table, std::u16string_view keyword);
// By display name, exactly.
const tvvt::PropertyDescriptor* FindDescriptorByName(const tvvt::PropertyTable& table, std::u16string_view name);
const tvvt::PropertyValue* FindValue(const tvvt::PropertyValues& values, std::uint32_t id);

bool InRange(const tvvt::PropertyDescriptor& d, std::uint32_t value);
// TCP Connection Offload may be enabled on Failsafe teams only.
bool TcpOffloadRefused(std::uint32_t id, std::uint32_t teamType, std::uint32_t value);
// The value the editor's choice becomes for a team of this type: the default when refused.
std::uint32_t AllowedValue(const tvvt::PropertyDescriptor& d, std::uint32_t teamType, std::uint32_t value);

// The value of the descriptor's property in `values` (paired by id), else the default.
std::uint32_t CurrentValue(const tvvt::PropertyDescriptor& d, const tvvt::PropertyValues& values);
// One record per descriptor in table order, each with its default.
void FillDefaults(const tvvt::PropertyTable& table, tvvt::PropertyValues& values);
// Sets the value of the descriptor's property, appending a record when there is none; false when
// the values are full.
bool SetValue(tvvt::PropertyValues& values, const tvvt::PropertyDescriptor& d, std::uint32_t value);
// One record per descriptor in table order from the rows' values (row i is descriptor i); returns
// the rows whose value lies outside its range, which are still written.
std::vector<std::size_t> CollectValues(const tvvt::PropertyTable& table, const std::vector<std::uint32_t>& rows,
                                       tvvt::PropertyValues& out);
// Before a team that is not Failsafe is created: an enabled TCP Connection Offload is turned off;
// true when one was.
bool ClearTcpOffloadForType(tvvt::PropertyValues& values, std::uint32_t teamType);

// The value editor's choices for a property whose value is picked from a list: each value of the
// range with its text, at most `limit` of them. Empty when the value is typed instead.
struct ValueChoice {
    std::uint32_t value;
    std::u16string text;
};
inline constexpr std::uint32_t kMaxListedValues = 256;
bool ValueIsTyped(const tvvt::PropertyDescriptor& d);
std::vector<ValueChoice> ValueChoices(const tvvt::PropertyDescriptor& d);

}  // namespace forms
