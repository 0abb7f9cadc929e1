// The views' access to the teaming driver's live status, and an adapter's IPv4 address.
//
// One status device is open at a time in the process: open, query, close, within one fill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"
#include "tvvtapi/driver_records.h"
#include "tvvtapi/records.h"

namespace views {

using tvvt::AdapterRecord;
using tvvt::AdapterStatus;
using tvvt::TeamRecord;
using tvvt::VirtualRecord;

inline constexpr std::uint64_t kNotAvailable64 = ~std::uint64_t{0};
inline constexpr std::uint32_t kNotAvailable32 = ~std::uint32_t{0};
inline constexpr std::size_t kIpAddressUnits = 16;

// 0 with the device as the current status device, or -2.
int OpenVirtualDevice(const VirtualRecord& virtualAdapter);
int OpenAdapterDevice(const AdapterRecord& adapter);
// Through the first of the team's virtual adapters whose device opens.
int OpenTeamDevice(const TeamRecord& team);
// -1 when no device was open.
int CloseStatusDevice();
// Whether a status device is open now.
bool StatusDeviceOpen();

bool ZvDeviceIoControl(win::HANDLE device, std::uint32_t oid, void* output, win::DWORD outputLength);
// Every field, each from its own query; a failed one is all bits set (the address zero).
bool QueryAdapterStatus(AdapterStatus* status);
// The team's status into a 13,336-byte buffer (header and payload); zero payload and false when
// the driver fails.
bool QueryTeamStatus(tvvt::TeamStatusRequest* buffer);
// One member's bind information into a 728-byte buffer; false when the driver fails.
bool QueryBindInfo(const char16_t* memberId, tvvt::BindInfoRequest* buffer);
// The first IPv4 address of the interface with that id; `text` (16 units) is left alone when there is none.
void GetAdapterIpAddress(const win::GUID& deviceId, char16_t* text);
// 1 when the driver lists the adapter among the team's bound members.
int IsAdapterInTeamStatus(const win::GUID& adapterId, const TeamRecord& team);
// The braced ids of the members the driver lists for the team (one status query), empty when the
// team's device does not open.
std::vector<std::u16string> TeamStatusMemberIds(const TeamRecord& team);

}  // namespace views
