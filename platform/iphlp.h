// The IP Helper's adapter information list.
#pragma once

#include <ctime>

#include "platform/types.h"

namespace win {

inline constexpr DWORD MAX_ADAPTER_NAME_LENGTH = 256;
inline constexpr DWORD MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
inline constexpr DWORD MAX_ADAPTER_ADDRESS_LENGTH = 8;

struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    char IpAddress[16];
    char IpMask[16];
    DWORD Context;
};
static_assert(sizeof(IP_ADDR_STRING) == 48);

struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    IP_ADDR_STRING* CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
    BOOL HaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    std::int64_t LeaseObtained;
    std::int64_t LeaseExpires;
};
static_assert(sizeof(IP_ADAPTER_INFO) == 704);

inline constexpr DWORD ERROR_NO_DATA = 232;

// The list of the machine's network interfaces. A buffer too small (or null) answers
// ERROR_BUFFER_OVERFLOW with the size needed in *size; no interfaces answers ERROR_NO_DATA.
DWORD GetAdaptersInfo(IP_ADAPTER_INFO* info, ULONG* size);

}  // namespace win
