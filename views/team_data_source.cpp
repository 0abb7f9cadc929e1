// Gathering a node's Team Data inputs from the library and the driver status queries.
#include <vector>

#include "platform/guid.h"
#include "platform/text.h"
#include "tvvtapi/tvvtapi.h"
#include "views/driver_status.h"
#include "views/team_data_lines.h"

namespace views {

namespace {

// The team's status through its team device, with the adapter's bind information when one is given.
void QueryTeamDevice(const tvvt::TeamRecord& team, const tvvt::AdapterRecord* adapter, TeamDataInputs& in) {
    // A nonzero result means the device did not open. teamStatus and bindInfo then stay absent and
    // both failure flags stay false, which keeps "not opened" distinct from "query failed".
    if (OpenTeamDevice(team) != 0) return;
    auto request = std::make_unique<tvvt::TeamStatusRequest>();
    // The status is stored even when the query fails. Its presence says only that the device
    // opened, so teamStatusFailed has to be checked before its fields are used.
    in.teamStatusFailed = !QueryTeamStatus(request.get());
    in.teamStatus = std::make_unique<tvvt::TeamStatus>(request->status);
    if (adapter != nullptr) {
        std::u16string id = win::GuidToString(adapter->id);
        auto bind = std::make_unique<tvvt::BindInfoRequest>();
        // Must run before CloseStatusDevice: the query takes no device argument and relies on the
        // team device opened above. The adapter is picked by its GUID in text form.
        in.bindInfoFailed = !QueryBindInfo(id.c_str(), bind.get());
        in.bindInfo = bind->info;
    }
    CloseStatusDevice();
}

// Serves adapters and virtual adapters alike, with the matching open function passed in. A failed
// open leaves adapterStatus empty, which GatherAdapterData tests later.
template <class Record>
void QueryOwnDevice(const Record& record, int (*open)(const Record&), TeamDataInputs& in) {
    if (open(record) != 0) return;
    tvvt::AdapterStatus status{};
    QueryAdapterStatus(&status);
    in.adapterStatus = status;
    CloseStatusDevice();
}

std::u16string IpAddressOf(const win::GUID& id) {
    char16_t text[kIpAddressUnits] = {};
    GetAdapterIpAddress(id, text);
    // The length search stops at kIpAddressUnits, so a full buffer without a terminator is not
    // read past its end. An untouched buffer gives an empty string.
    return std::u16string(text, win::WideLengthBounded(text, kIpAddressUnits));
}

}  // namespace

TeamDataInputs GatherTeamData(const tvvt::TeamRecord* team) {
    TeamDataInputs in;
    in.team = team;
    if (team == nullptr) return in;
    QueryTeamDevice(*team, nullptr, in);
    auto values = std::make_unique<tvvt::PropertyValues>();
    auto table = std::make_unique<tvvt::PropertyTable>();
    // Values and table are handed over together and only after success, so a failure leaves both
    // pointers null rather than values without descriptors.
    if (tvvt::tvvt_get_team_properties(team, values.get(), table.get()) == tvvt::TVVT_SUCCESS) {
        in.propertyValues = std::move(values);
        in.propertyTable = std::move(table);
    }
    return in;
}

TeamDataInputs GatherAdapterData(const tvvt::TeamRecord* team, const tvvt::AdapterRecord* adapter) {
    TeamDataInputs in;
    in.team = team;
    in.adapter = adapter;
    if (adapter == nullptr) return in;
    QueryOwnDevice<tvvt::AdapterRecord>(*adapter, &OpenAdapterDevice, in);
    if (team != nullptr) QueryTeamDevice(*team, adapter, in);
    auto values = std::make_unique<tvvt::PropertyValues>();
    auto table = std::make_unique<tvvt::PropertyTable>();
    // One table names every value, as a descriptor lookup per value would.
    if (tvvt::tvvt_get_adapter_properties(adapter, values.get()) == tvvt::TVVT_SUCCESS &&
        tvvt::tvvt_get_property_table(table.get()) == tvvt::TVVT_SUCCESS) {
        in.propertyValues = std::move(values);
        in.propertyTable = std::move(table);
    }
    // The address line follows the status lines' condition, so ask only then.
    if (in.adapterStatus) in.ipAddress = IpAddressOf(adapter->id);
    return in;
}

TeamDataInputs GatherVirtualData(const tvvt::TeamRecord* team, const tvvt::VirtualRecord* virtualAdapter) {
    TeamDataInputs in;
    in.team = team;
    in.virtualAdapter = virtualAdapter;
    if (virtualAdapter == nullptr) return in;
    QueryOwnDevice<tvvt::VirtualRecord>(*virtualAdapter, &OpenVirtualDevice, in);
    // Asked whether or not the device opened, unlike the adapter's address.
    in.ipAddress = IpAddressOf(virtualAdapter->id);
    return in;
}

}  // namespace views
