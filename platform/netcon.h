// Network connections: the connection manager of "netshell.dll" and its connection objects.
#pragma once

#include <string>

#include "platform/com.h"

namespace win {

enum NETCON_STATUS : std::uint32_t {
    NCS_DISCONNECTED = 0,
    NCS_CONNECTING = 1,
    NCS_CONNECTED = 2,
    NCS_DISCONNECTING = 3,
    NCS_HARDWARE_NOT_PRESENT = 4,
    NCS_HARDWARE_DISABLED = 5,
    NCS_HARDWARE_MALFUNCTION = 6,
    NCS_MEDIA_DISCONNECTED = 7,
    NCS_AUTHENTICATING = 8,
    NCS_AUTHENTICATION_SUCCEEDED = 9,
    NCS_AUTHENTICATION_FAILED = 10,
    NCS_INVALID_ADDRESS = 11,
    NCS_CREDENTIALS_REQUIRED = 12,
};

enum NETCON_MEDIATYPE : std::uint32_t { NCM_NONE = 0, NCM_LAN = 3 };

enum NETCONMGR_ENUM_FLAGS : std::uint32_t { NCME_DEFAULT = 0, NCME_HIDDEN = 1 };

struct NETCON_PROPERTIES {
    GUID guidId;
    char16_t* pszwName;
    char16_t* pszwDeviceName;
    NETCON_STATUS Status;
    NETCON_MEDIATYPE MediaType;
    DWORD dwCharacter;
    CLSID clsidThisObject;
    CLSID clsidUiObject;
};

class INetConnection : public IUnknown {
public:
    // The properties are allocated for the caller, who frees them with NcFreeNetconProperties.
    virtual HRESULT GetProperties(NETCON_PROPERTIES** properties) = 0;
};

class IEnumNetConnection : public IUnknown {
public:
    virtual HRESULT Next(ULONG count, INetConnection** connections, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

class INetConnectionManager : public IUnknown {
public:
    virtual HRESULT EnumConnections(NETCONMGR_ENUM_FLAGS flags, IEnumNetConnection** enumerator) = 0;
};

// The entry point "NcFreeNetconProperties" of "netshell.dll".
using PFN_NcFreeNetconProperties = void (*)(NETCON_PROPERTIES* properties);
// What netshell exports under that name: frees the texts and the block (all CoTaskMemAlloc'ed).
void NcFreeNetconPropertiesImpl(NETCON_PROPERTIES* properties);
// Allocates a properties block the way a connection hands it out.
NETCON_PROPERTIES* NcAllocNetconProperties(const GUID& id, const std::u16string& name, const std::u16string& deviceName,
                                           NETCON_STATUS status);

inline constexpr CLSID CLSID_ConnectionManager{
    0x86d91c4b, 0x49f0, 0x4579, {0x86, 0xb5, 0x2d, 0x80, 0x91, 0x59, 0x25, 0x8f}};
inline constexpr IID IID_INetConnectionManager{
    0xc0785970, 0x0140, 0x4a3e, {0xa2, 0xf6, 0x92, 0x13, 0x10, 0xfb, 0xb4, 0xf3}};
inline constexpr IID IID_IEnumNetConnection{
    0xced96e91, 0x3b7e, 0x4c55, {0x90, 0x6e, 0x35, 0x16, 0x47, 0x15, 0x8b, 0xbe}};
inline constexpr IID IID_INetConnection{0xecfb7b3c, 0x10f0, 0x42e3, {0xaf, 0x94, 0x21, 0xb2, 0x98, 0xb0, 0x81, 0x9a}};

template <>
struct InterfaceId<INetConnectionManager> {
    static constexpr IID value = IID_INetConnectionManager;
};
template <>
struct InterfaceId<IEnumNetConnection> {
    static constexpr IID value = IID_IEnumNetConnection;
};
template <>
struct InterfaceId<INetConnection> {
    static constexpr IID value = IID_INetConnection;
};

}  // namespace win
