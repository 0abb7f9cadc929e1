/*
 * Turns the machine's interface list into one array of records in the caller's buffer, linked by
 * pointers into that same buffer. Callers can ask for the size first, then call again with enough
 * room.
 */
#include "platform/iphlp.h"

#include <cstring>
#include <vector>

#include "platform/machine.h"

namespace win {

namespace {
// Cuts text that is too long and terminates the result: a 16-byte field holds at most 15
// characters, just enough for 255.255.255.255.
void CopyText(char* field, std::size_t capacity, const std::string& text) {
    std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}
}  // namespace

DWORD GetAdaptersInfo(IP_ADAPTER_INFO* info, ULONG* size) {
    if (size == nullptr) return ERROR_INVALID_PARAMETER;
    if (DWORD fault = InjectedError("GetAdaptersInfo")) return fault;
    MachineBackend* machine = CurrentMachine();
    std::vector<MachineBackend::IpInterface> interfaces = machine ? machine->IpInterfaces() : decltype(interfaces){};
    if (interfaces.empty()) return ERROR_NO_DATA;
    ULONG needed = static_cast<ULONG>(interfaces.size() * sizeof(IP_ADAPTER_INFO));
    // Two interfaces need 2 * 704 = 1408 bytes; nothing is written to info when the buffer is
    // smaller.
    if (info == nullptr || *size < needed) {
        *size = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    // Clearing first leaves the fields not set below, such as the gateway and DHCP entries, empty.
    std::memset(info, 0, needed);
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        IP_ADAPTER_INFO& entry = info[i];
        const auto& from = interfaces[i];
        entry.Next = i + 1 < interfaces.size() ? &info[i + 1] : nullptr;
        entry.ComboIndex = entry.Index = static_cast<DWORD>(i + 1);
        CopyText(entry.AdapterName, sizeof entry.AdapterName, from.adapterName);
        CopyText(entry.Description, sizeof entry.Description, from.description);
        entry.AddressLength = 6;
        std::memcpy(entry.Address, from.mac, 6);
        entry.Type = 6;  // Ethernet
        // An interface without an IPv4 address lists an empty one.
        CopyText(entry.IpAddressList.IpAddress, sizeof entry.IpAddressList.IpAddress, from.ipAddress);
        CopyText(entry.IpAddressList.IpMask, sizeof entry.IpAddressList.IpMask, from.ipMask);
        entry.CurrentIpAddress = &entry.IpAddressList;
    }
    *size = needed;
    return ERROR_SUCCESS;
}

}  // namespace win
