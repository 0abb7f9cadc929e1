// The adapter driver's side: device objects, OID queries and the vendor requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/guid.h"
#include "platform/types.h"
#include "tvvtapi/driver_records.h"
#include "tvvtapi/records.h"
#include "tvvtapi/result_codes.h"

namespace tvvt {

// The library's summary of a capability query.
struct AdapterCapabilities {
    std::uint32_t cnaEnabled;
    std::uint32_t nparEnabled;
};

// 0 and the handle, or the Windows error of the open.
win::DWORD tvvt_open_device(const win::GUID& adapterId, win::HANDLE* handle);
void tvvt_close_device(win::HANDLE* handle);
win::DWORD tvvt_query_oid(win::HANDLE handle, std::uint32_t oid, void* output, win::DWORD outputLength);
ResultCode tvvt_query_permanent_mac(const win::GUID& adapterId, std::uint8_t* output, win::DWORD outputLength);
// Fills the 88-byte capability block; 0 or the Windows error.
win::DWORD get_adpter_capabilities(const win::GUID& adapterId, CapabilityRequest* block);
ResultCode tvvt_query_adapter_caps(const AdapterRecord& adapter, AdapterCapabilities* caps);

}  // namespace tvvt
