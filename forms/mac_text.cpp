/*
 * Asks the library for an adapter's permanent address by id and writes the six bytes as text.
 */
#include "forms/mac_text.h"

#include "tvvtapi/tvvtapi.h"

namespace forms {

std::optional<std::u16string> PermanentMacText(const tvvt::AdapterRecord& adapter) {
    std::uint8_t mac[6] = {};
    if (tvvt::tvvt_query_permanent_mac(adapter.id, mac, sizeof mac) != tvvt::TVVT_SUCCESS) return std::nullopt;
    return MacText(mac);
}

}  // namespace forms
