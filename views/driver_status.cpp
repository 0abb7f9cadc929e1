/*
 * Opens a network device by its id as the process's current status device, sends it queries and
 * closes it again. The open functions store the handle in g_statusDevice, the query functions read
 * it there and CloseStatusDevice clears it, so callers must open, query and close in that order.
 * Adapter figures are fetched one OID at a time; team status and bind information use one buffer
 * for request and answer. GetAdapterIpAddress stands apart: it asks the IP helper library and
 * needs no open device.
 */
#include "views/driver_status.h"

#include <cstring>
#include <vector>

#include "platform/devio.h"
#include "platform/fileio.h"
#include "platform/guid.h"
#include "platform/heap.h"
#include "platform/iphlp.h"
#include "platform/text.h"
#include "views/ui_trace.h"

namespace views {

namespace {

using views::UiTrace;

// Null means no device is open. No lock guards it, so two threads must not overlap their open,
// query and close sequences. Close before opening the next: OpenDevice overwrites the handle
// without closing the earlier one.
win::HANDLE g_statusDevice = nullptr;

// Opens "\\.\{id}" as the current status device; the texts say what kind of device it is.
int OpenDevice(const win::GUID& id, const char16_t* kind, const char16_t* name) {
    // A braced id is 38 characters, 39 units with its terminator, so 40 are enough; with the
    // four-character prefix the path needs 43 of its 264.
    char16_t idText[40];
    win::StringFromGUID2(id, idText, 40);
    char16_t path[264];
    win::FormatWideInto(path, 264, u"\\\\.\\%s", idText);
    win::HANDLE device = win::CreateFileW(path, win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                          win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == win::INVALID_HANDLE_VALUE) {
        UiTrace(u"CreateFile failed for %s \n --error = %d\n", path, win::GetLastError());
        return -2;
    }
    // Stored on success only, so a failed open leaves g_statusDevice as it was and OpenTeamDevice
    // can go on to the next virtual adapter.
    g_statusDevice = device;
    UiTrace(u"%s opened successfully:\n %s name = %s\n", path, kind, name);
    return 0;
}

void SetHeader(tvvt::DriverRequestHeader& header, std::uint32_t command, std::uint32_t total, std::uint32_t payload) {
    header.command = command;
    header.totalLength = total;
    header.signature = tvvt::kDriverRequestSignature;
    header.payloadLength = payload;
}

void TraceAddress(const char16_t* name, const std::uint8_t* a) {
    UiTrace(u"%s = %02X-%02X-%02X-%02X-%02X-%02X\n", name, a[0], a[1], a[2], a[3], a[4], a[5]);
}

// Traces the LACP block whatever its valid field says; JudgeMember, by contrast, ignores the block
// when that field is 0.
void TraceBindInfo(const tvvt::MemberBindInfo& b) {
    UiTrace(u"\t|--------------- Bind Info ----------------|\n");
    UiTrace(u"binding index = %u\n", b.bindingIndex);
    UiTrace(u"NDIS state = %u\n", b.ndisState);
    UiTrace(u"status = 0x%x\n", b.status);
    UiTrace(u"is direct = %u\n", b.isDirect);
    UiTrace(u"transmit open = %u\n", b.transmitOpen);
    UiTrace(u"receive open = %u\n", b.receiveOpen);
    UiTrace(u"receiving LACP PDUs = %u\n", b.receivingLacpPdus);
    UiTrace(u"received LACP PDU count = %u\n", b.receivedLacpPduCount);
    UiTrace(u"transmit NBLs pending with the binding = %u\n", b.transmitNblsPending);
    UiTrace(u"receive NBLs pending with NDIS = %u\n", b.receiveNblsPending);
    UiTrace(u"OID count = %u\n", b.oidCount);
    UiTrace(u"link state = %u\n", b.linkState);
    UiTrace(u"link speed = %llu\n", static_cast<unsigned long long>(b.linkSpeed));
    UiTrace(u"transmitted packet count = %llu\n", static_cast<unsigned long long>(b.transmittedPackets));
    UiTrace(u"received packet count = %llu\n", static_cast<unsigned long long>(b.receivedPackets));
    TraceAddress(u"current MAC address", b.currentAddress);
    TraceAddress(u"permanent MAC address", b.permanentAddress);
    const tvvt::LacpPortInfo& l = b.lacp;
    UiTrace(u"valid = %u\n", l.valid);
    UiTrace(u"LACP enabled = %u\n", l.lacpEnabled);
    UiTrace(u"actor administrative port state = 0x%x\n", l.actorAdminState);
    UiTrace(u"actor operational port state = 0x%x\n", l.actorOperState);
    UiTrace(u"actor port number = %u\n", l.actorPortNumber);
    UiTrace(u"actor port priority = %u\n", l.actorPortPriority);
    UiTrace(u"actor administrative key = %u\n", l.actorAdminKey);
    UiTrace(u"actor operational key = %u\n", l.actorOperKey);
    UiTrace(u"aggregator id = %u\n", l.aggregatorId);
    UiTrace(u"partner administrative port state = 0x%x\n", l.partnerAdminState);
    UiTrace(u"partner operational port state = 0x%x\n", l.partnerOperState);
    UiTrace(u"partner port number = %u\n", l.partnerPortNumber);
    UiTrace(u"partner port priority = %u\n", l.partnerPortPriority);
    UiTrace(u"partner administrative key = %u\n", l.partnerAdminKey);
    UiTrace(u"partner operational key = %u\n", l.partnerOperKey);
    TraceAddress(u"partner system address", l.partnerSystem);
    UiTrace(u"NTT = %u\n", l.ntt);
    UiTrace(u"ready_n = %u\n", l.readyN);
    UiTrace(u"selected = %u\n", l.selected);
    UiTrace(u"bind error code = %u\n", b.bindErrorCode);
    UiTrace(u"member id text = %s\n", b.memberId);
}

}  // namespace

int OpenVirtualDevice(const VirtualRecord& v) {
    return OpenDevice(v.id, u"virtual", v.name);
}

int OpenAdapterDevice(const AdapterRecord& a) {
    return OpenDevice(a.id, u"adapter", a.name);
}

// Tries the virtual adapters in record order, so one whose device cannot be opened does not hide
// the team. The count is capped at the record's slots; with 0 nothing is tried and the answer is
// -2.
int OpenTeamDevice(const TeamRecord& team) {
    std::uint32_t count = team.virtualCount < tvvt::kMaxVirtuals ? team.virtualCount : tvvt::kMaxVirtuals;
    for (std::uint32_t i = 0; i < count; ++i)
        if (OpenDevice(team.virtuals[i].id, u"team", team.name) == 0) return 0;
    UiTrace(u"Failed to open team = %s\n", team.name);
    return -2;
}

// Passes on CloseHandle's result, so success is nonzero here while the open functions answer 0 for
// it. The handle is cleared even when closing fails, which keeps a later call from closing the
// same value twice.
int CloseStatusDevice() {
    if (g_statusDevice == nullptr) return -1;
    UiTrace(u"Closing open device \n");
    win::BOOL closed = win::CloseHandle(g_statusDevice);
    g_statusDevice = nullptr;
    return closed;
}

bool StatusDeviceOpen() {
    return g_statusDevice != nullptr;
}

// The OID is the four-byte input and the answer lands straight in the caller's buffer. Without an
// OVERLAPPED the call must be given a place for the byte count, which is not passed on.
bool ZvDeviceIoControl(win::HANDLE device, std::uint32_t oid, void* output, win::DWORD outputLength) {
    win::DWORD returned = 0;
    if (win::DeviceIoControl(device, tvvt::IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, sizeof oid, output, outputLength,
                             &returned, nullptr))
        return true;
    UiTrace(u"ZV_FAILURE: ZvDeviceIoControl Oid=0x%0x Error=%d\n", oid, win::GetLastError());
    return false;
}

// A failed query does not stop the later ones. The return value is that of the last query, the
// received bytes, so callers that need another field must test it against its not-available mark.
bool QueryAdapterStatus(AdapterStatus* s) {
    auto query64 = [](std::uint32_t oid, std::uint64_t& field) {
        bool ok = ZvDeviceIoControl(g_statusDevice, oid, &field, sizeof field);
        // Marked after the call, whatever the driver left there. All bits set is used because 0 is
        // a real answer: a media state of 0 means connected.
        if (!ok) field = kNotAvailable64;
        return ok;
    };
    auto query32 = [](std::uint32_t oid, std::uint32_t& field) {
        bool ok = ZvDeviceIoControl(g_statusDevice, oid, &field, sizeof field);
        if (!ok) field = kNotAvailable32;
        return ok;
    };
    query64(tvvt::OID_GEN_LINK_SPEED, s->linkSpeed);
    query32(tvvt::OID_VENDOR_DUPLEX, s->duplex);
    query32(tvvt::OID_VENDOR_PCI_GENERATION, s->pciGeneration);
    query32(tvvt::OID_VENDOR_PCI_LANES, s->pciLanes);
    query32(tvvt::OID_GEN_MEDIA_CONNECT_STATUS, s->mediaState);
    if (!ZvDeviceIoControl(g_statusDevice, tvvt::OID_802_3_PERMANENT_ADDRESS, s->permanentAddress, 6))
        std::memset(s->permanentAddress, 0, 6);
    query64(tvvt::OID_GEN_BYTES_XMIT, s->bytesSent);
    return query64(tvvt::OID_GEN_BYTES_RCV, s->bytesReceived);
}

bool QueryTeamStatus(tvvt::TeamStatusRequest* buffer) {
    std::memset(buffer, 0, sizeof *buffer);
    SetHeader(buffer->header, tvvt::kCommandTeamStatus, sizeof *buffer, sizeof buffer->status);
    if (!ZvDeviceIoControl(g_statusDevice, tvvt::OID_VENDOR_REQUEST, buffer, sizeof *buffer)) {
        UiTrace(u"IOCTL FAILED = 0x%x\n", tvvt::kCommandTeamStatus);
        // The driver may have written part of an answer: a failed query shows as zero.
        std::memset(&buffer->status, 0, sizeof buffer->status);
        return false;
    }
    return true;
}

// The id in the payload tells the driver which member is meant. Clearing first lets GatherTeamLive
// reuse one buffer for several members. On failure the payload is not cleared, so read it only
// after true.
bool QueryBindInfo(const char16_t* memberId, tvvt::BindInfoRequest* buffer) {
    std::memset(buffer, 0, sizeof *buffer);
    SetHeader(buffer->header, tvvt::kCommandMemberBindInfo, sizeof *buffer, sizeof buffer->info);
    win::WideCopyToField(buffer->info.memberId, tvvt::kMemberIdUnits,
                         std::u16string_view(memberId, win::WideLengthBounded(memberId, tvvt::kMemberIdUnits)));
    if (!ZvDeviceIoControl(g_statusDevice, tvvt::OID_VENDOR_REQUEST, buffer, sizeof *buffer)) {
        UiTrace(u"IOCTL FAILED = 0x%x\n", tvvt::kCommandMemberBindInfo);
        return false;
    }
    TraceBindInfo(buffer->info);
    return true;
}

// The first try has room for one adapter. When more are installed, GetAdaptersInfo answers
// ERROR_BUFFER_OVERFLOW and puts the needed size in `size` for the second try. If that fails too,
// the text stays untouched and the block is still freed.
void GetAdapterIpAddress(const win::GUID& deviceId, char16_t* text) {
    std::string id = win::GuidToUtf8(deviceId);
    win::ULONG size = sizeof(win::IP_ADAPTER_INFO);
    auto* info = static_cast<win::IP_ADAPTER_INFO*>(win::HeapAlloc(win::GetProcessHeap(), 0, size));
    if (info == nullptr) {
        UiTrace(u"Error allocating memory needed to call GetAdaptersinfo\n");
        return;
    }
    win::DWORD answer = win::GetAdaptersInfo(info, &size);
    if (answer == win::ERROR_BUFFER_OVERFLOW) {
        win::HeapFree(win::GetProcessHeap(), 0, info);
        info = static_cast<win::IP_ADAPTER_INFO*>(win::HeapAlloc(win::GetProcessHeap(), 0, size));
        if (info == nullptr) {
            UiTrace(u"Error allocating memory needed to call GetAdaptersinfo\n");
            return;
        }
        answer = win::GetAdaptersInfo(info, &size);
    }
    if (answer == win::ERROR_SUCCESS) {
        for (const win::IP_ADAPTER_INFO* entry = info; entry != nullptr; entry = entry->Next) {
            std::size_t nameLength = strnlen(entry->AdapterName, sizeof entry->AdapterName);
            if (std::string_view(entry->AdapterName, nameLength) != id) continue;
            std::size_t ipLength = strnlen(entry->IpAddressList.IpAddress, sizeof entry->IpAddressList.IpAddress - 1);
            std::u16string address = win::Utf8ToUtf16(std::string_view(entry->IpAddressList.IpAddress, ipLength));
            win::WideCopyToField(text, kIpAddressUnits, address);
            break;
        }
    }
    win::HeapFree(win::GetProcessHeap(), 0, info);
}

std::vector<std::u16string> TeamStatusMemberIds(const TeamRecord& team) {
    std::vector<std::u16string> ids;
    if (OpenTeamDevice(team) != 0) return ids;
    std::vector<std::uint8_t> storage(sizeof(tvvt::TeamStatusRequest));
    auto* request = reinterpret_cast<tvvt::TeamStatusRequest*>(storage.data());
    // The result can be ignored: a failed query zeroes the status, so the count below is 0 and the
    // list comes back empty.
    QueryTeamStatus(request);
    CloseStatusDevice();
    // The driver's count is not trusted past the entries the record holds.
    std::uint32_t count =
        request->status.memberCount < tvvt::kMaxStatusMembers ? request->status.memberCount : tvvt::kMaxStatusMembers;
    for (std::uint32_t i = 0; i < count; ++i) {
        const char16_t* memberId = request->status.members[i].memberId;
        ids.emplace_back(memberId, win::WideLengthBounded(memberId, tvvt::kMemberIdUnits));
    }
    return ids;
}

// Opens and queries the team's device on each call; for many adapters call TeamStatusMemberIds
// once and compare. A device that does not open also gives 0, the same as an adapter that is not
// listed.
int IsAdapterInTeamStatus(const win::GUID& adapterId, const TeamRecord& team) {
    std::u16string id = win::GuidToString(adapterId);
    for (const std::u16string& member : TeamStatusMemberIds(team))
        if (member == id) return 1;
    return 0;
}

}  // namespace views
