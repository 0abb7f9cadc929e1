/*
 * Talks to an adapter's driver through a device handle named after the adapter's GUID. The queries
 * open the device, send one OID request and close it again, so no handle outlives a call.
 * Low-level functions return a Windows error with 0 for success; the outer ones turn that into a
 * ResultCode.
 */
#include <cstring>

#include "platform/devio.h"
#include "platform/fileio.h"
#include "platform/text.h"
#include "tvvtapi/adapter_kind.h"
#include "tvvtapi/driver_device.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

win::DWORD tvvt_open_device(const win::GUID& adapterId, win::HANDLE* handle) {
    char16_t id[260];
    win::StringFromGUID2(adapterId, id, 260);
    char16_t name[260];
    // StringFromGUID2 supplies the braces, so the name has the form \\.\{GUID}.
    win::FormatWideInto(name, 260, u"\\\\.\\%s", id);
    *handle = win::CreateFileW(name, win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                               win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (*handle == win::INVALID_HANDLE_VALUE) {
        win::DWORD error = win::GetLastError();
        tvvt_debug_print(u"CreateFile failed for %s \n --error = %d\n", name, error);
        *handle = nullptr;
        // A failure must not return 0, which callers take as success.
        return error == 0 ? win::ERROR_GEN_FAILURE : error;
    }
    return 0;
}

void tvvt_close_device(win::HANDLE* handle) {
    // Resetting the handle afterwards makes a second close do nothing.
    if (*handle == nullptr || *handle == win::INVALID_HANDLE_VALUE) return;
    win::CloseHandle(*handle);
    *handle = nullptr;
}

win::DWORD tvvt_query_oid(win::HANDLE handle, std::uint32_t oid, void* output, win::DWORD outputLength) {
    win::DWORD returned = 0;
    if (!win::DeviceIoControl(handle, IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, sizeof oid, output, outputLength, &returned,
                              nullptr)) {
        win::DWORD error = win::GetLastError();
        return error == 0 ? win::ERROR_GEN_FAILURE : error;
    }
    return 0;
}

ResultCode tvvt_query_permanent_mac(const win::GUID& adapterId, std::uint8_t* output, win::DWORD outputLength) {
    // A MAC address takes six bytes; a smaller buffer is refused before the device is opened.
    if (outputLength < 6) return TVVT_E_CONFIG_PARAMETERS;
    win::HANDLE device = nullptr;
    if (tvvt_open_device(adapterId, &device) != 0) return TVVT_E_OPEN_DEVICE;
    win::DWORD error = tvvt_query_oid(device, OID_802_3_PERMANENT_ADDRESS, output, outputLength);
    tvvt_close_device(&device);
    return error == 0 ? TVVT_SUCCESS : TVVT_E_OID_QUERY;
}

win::DWORD get_adpter_capabilities(const win::GUID& adapterId, CapabilityRequest* block) {
    win::HANDLE device = nullptr;
    if (win::DWORD error = tvvt_open_device(adapterId, &device); error != 0) return error;
    // Happens only after the device was opened: if opening fails, the block keeps what the caller
    // put there, so callers that read it regardless must zero it first.
    std::memset(block, 0, sizeof *block);
    block->header.command = kCommandAdapterCapabilities;
    block->header.totalLength = sizeof(CapabilityRequest);
    block->header.signature = kDriverRequestSignature;
    block->header.payloadLength = sizeof(CapabilityPayload);
    // The same block carries the request to the driver and receives its answer.
    win::DWORD error = tvvt_query_oid(device, OID_VENDOR_REQUEST, block, sizeof(CapabilityRequest));
    if (error != 0) tvvt_debug_print(u"get_adpter_capabilities: cmd=0 Error=%d\n", error);
    tvvt_close_device(&device);
    return error;
}

ResultCode tvvt_query_adapter_caps(const AdapterRecord& adapter, AdapterCapabilities* caps) {
    caps->cnaEnabled = 0;
    caps->nparEnabled = 0;
    // Other adapters are not asked at all and count as having neither flag.
    if (!tvvt_is_converged_adapter(adapter)) return TVVT_SUCCESS;
    std::uint32_t allocError = 0;
    auto* block = static_cast<CapabilityRequest*>(tvvt_alloc(sizeof(CapabilityRequest), &allocError));
    if (block == nullptr) return TVVT_E_ALLOC_FAILED;
    ResultCode result = TVVT_E_OID_QUERY;
    // The flags are copied only from a successful answer, so on failure both remain 0 beside the
    // error code.
    if (get_adpter_capabilities(adapter.id, block) == 0) {
        caps->cnaEnabled = block->payload.cnaEnabled;
        caps->nparEnabled = block->payload.nparEnabled;
        result = TVVT_SUCCESS;
    }
    tvvt_free(block);
    return result;
}

}  // namespace tvvt
