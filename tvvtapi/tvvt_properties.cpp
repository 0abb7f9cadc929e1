/*
 * Reads, writes, looks up and formats the properties of teams and adapters. Most calls run a short
 * lambda in a teaming context and turn the notify object's HRESULT into a result code.
 * tvvt_find_property opens and closes its own context, while tvvt_fill_default_properties works in
 * one that the caller has already opened. The property table is held in a heap block, which both
 * of these free before they return.
 */
#include <cstring>

#include "platform/text.h"
#include "tvvtapi/teaming_context.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

// Capacity in UTF-16 units that callers of tvvt_property_value_text must provide, terminator
// included.
constexpr std::size_t kValueTextUnits = 30;

// Only S_OK counts as success; other success codes are turned into the query error too.
ResultCode Query(win::HRESULT hr) {
    return hr == win::S_OK ? TVVT_SUCCESS : TVVT_E_QUERY_TEAM_PROPERTIES;
}

}  // namespace

ResultCode tvvt_get_property_table(PropertyTable* table) {
    return RunInContext(false, [&](TeamingContext& c) { return Query(c.notify->ZvUiGetPropertyTable(table)); });
}

// Either output may be null to skip it. The values are read first, and if that fails the table is
// not asked for, so its contents are then not to be relied on.
ResultCode tvvt_get_team_properties(const TeamRecord* team, PropertyValues* values, PropertyTable* table) {
    return RunInContext(false, [&](TeamingContext& c) {
        NotifyObject& notify = *c.notify;
        if (values != nullptr) {
            // The cast only fits the notify object's non-const parameter.
            if (ResultCode r = Query(notify.ZvUiGetTeamProperties(const_cast<TeamRecord*>(team), values));
                r != TVVT_SUCCESS)
                return r;
        }
        if (table != nullptr) return Query(notify.ZvUiGetPropertyTable(table));
        return TVVT_SUCCESS;
    });
}

ResultCode tvvt_get_adapter_properties(const AdapterRecord* adapter, PropertyValues* values) {
    return RunInContext(false, [&](TeamingContext& c) {
        NotifyObject& notify = *c.notify;
        return Query(notify.ZvUiGetAdapterProperties(const_cast<AdapterRecord*>(adapter), values));
    });
}

// The team must not be null, because the address of its id is taken before the change starts.
ResultCode tvvt_set_team_properties(const TeamRecord* team, const PropertyValues* values) {
    return RunChange({"set-properties", &team->id}, TVVT_E_MODIFY_TEAM_PROPERTIES, [&](TeamingContext& c) {
        NotifyObject& notify = *c.notify;
        win::HRESULT hr =
            notify.ZvUiSetTeamProperties(const_cast<TeamRecord*>(team), const_cast<PropertyValues*>(values));
        // A pending reboot means the change was accepted, so it must be told apart before the S_OK
        // test would count it as a failure.
        if (hr == win::NETCFG_S_REBOOT) return TVVT_REBOOT_REQUIRED;
        return hr == win::S_OK ? TVVT_SUCCESS : TVVT_E_QUERY_TEAM_PROPERTIES;
    });
}

// Copies the first descriptor with the given id. When the result is not success, out is left
// untouched.
ResultCode tvvt_find_property(std::uint32_t id, PropertyDescriptor* out) {
    TeamingContext context;
    if (ResultCode open = tvvt_open_context(&context, false); open != TVVT_SUCCESS) return open;
    std::uint32_t error = 0;
    auto* table = static_cast<PropertyTable*>(tvvt_alloc(sizeof(PropertyTable), &error));
    // The result is set ahead to the failure that applies if the next step does not happen: no
    // memory, then no such id, then success on a match. All paths past the open thus reach the
    // single close at the end.
    ResultCode result = TVVT_E_ALLOC_FAILED;
    if (table != nullptr) {
        result = Query(context.notify->ZvUiGetPropertyTable(table));
        if (result == TVVT_SUCCESS) {
            result = TVVT_E_PROPERTY_ID;
            // The second bound keeps the search inside the descriptor array even if the table
            // reports a larger count.
            for (std::uint32_t i = 0; i < table->count && i < kMaxProperties; ++i) {
                if (table->descriptors[i].id == id) {
                    std::memcpy(out, &table->descriptors[i], sizeof *out);
                    result = TVVT_SUCCESS;
                    break;
                }
            }
        }
        tvvt_free(table);
    }
    tvvt_close_context(&context);
    return result;
}

// Builds the team's property values from the defaults in the table, one value per descriptor and
// in the same order. If the allocation or the query fails, the team record has not been changed.
ResultCode tvvt_fill_default_properties(TeamingContext* context, TeamRecord* team) {
    std::uint32_t error = 0;
    auto* table = static_cast<PropertyTable*>(tvvt_alloc(sizeof(PropertyTable), &error));
    if (table == nullptr) return TVVT_E_ALLOC_FAILED;
    if (context->notify->ZvUiGetPropertyTable(table) != win::S_OK) {
        tvvt_free(table);
        return TVVT_E_QUERY_TEAM_PROPERTIES;
    }
    PropertyValues& values = team->properties;
    values.count = 0;
    // Limits the count to the array size; the same limited number is stored in the record, so its
    // count covers just the entries filled here.
    std::uint32_t count = table->count < kMaxProperties ? table->count : kMaxProperties;
    for (std::uint32_t i = 0; i < count; ++i) {
        const PropertyDescriptor& d = table->descriptors[i];
        PropertyValue& v = values.values[i];
        v.id = d.id;
        v.value = d.defaultValue;
        v.reserved = 0;
        // The length is measured with a bound because the keyword may fill its field without a
        // terminator. A null keyword becomes empty text.
        std::u16string_view keyword =
            d.keyword ? std::u16string_view(d.keyword, win::WideLengthBounded(d.keyword, kPropertyKeywordUnits)) : u"";
        win::WideCopyToField(v.keyword, kPropertyKeywordUnits, keyword);
    }
    values.count = count;
    tvvt_free(table);
    return TVVT_SUCCESS;
}

// Writes the display text of a value. An id outside the groups below gives empty text and an
// error, so the buffer is terminated in every case.
ResultCode tvvt_property_value_text(std::int32_t id, std::uint32_t value, char16_t* text) {
    // Values 2 and 3 have entries of their own but read the same as anything from 4 up, which the
    // range test below turns into "Invalid".
    static constexpr const char16_t* kOnOff[] = {u"Disabled", u"Enabled", u"Invalid", u"Invalid"};
    // The index works as two bits: 1 is transmit, 2 is receive, and 3 is both.
    static constexpr const char16_t* kTxRx[] = {u"Disabled", u"TX Enabled", u"RX Enabled", u"RX and TX Enabled"};
    switch (id) {
        case 5:
            // Shown as signed, so a stored 4294967295 prints as -1.
            win::FormatWideInto(text, kValueTextUnits, u"%d", static_cast<std::int32_t>(value));
            return TVVT_SUCCESS;
        case 0:
        case 10:
        case 11:
        case 26:
        case 34:
            win::WideCopyToField(text, kValueTextUnits, value < 4 ? kOnOff[value] : u"Invalid");
            return TVVT_SUCCESS;
        case 6:
        case 7:
        case 8:
        case 12:
        case 13:
            win::WideCopyToField(text, kValueTextUnits, value < 4 ? kTxRx[value] : u"Invalid");
            return TVVT_SUCCESS;
        default:
            text[0] = 0;
            return TVVT_E_PROPERTY_ID;
    }
}

}  // namespace tvvt
