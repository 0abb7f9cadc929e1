// WMI event notification: the locator, the services proxy and its security blanket, event sinks and
// the unsecured apartment that delivers events to a sink through an object stub.
//
// The classes are the machine's: with no machine installed CoCreateInstance answers
// REGDB_E_CLASSNOTREG, as on a machine where WMI is unavailable.
#pragma once

#include "platform/com.h"

namespace win {

inline constexpr HRESULT WBEM_S_NO_ERROR = 0;
inline constexpr HRESULT WBEM_E_FAILED = static_cast<HRESULT>(0x80041001);
inline constexpr HRESULT WBEM_E_NOT_FOUND = static_cast<HRESULT>(0x80041002);
inline constexpr HRESULT WBEM_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80041008);
inline constexpr HRESULT WBEM_E_INVALID_NAMESPACE = static_cast<HRESULT>(0x8004100E);
inline constexpr HRESULT WBEM_E_INVALID_CLASS = static_cast<HRESULT>(0x80041010);
inline constexpr HRESULT WBEM_E_TRANSPORT_FAILURE = static_cast<HRESULT>(0x80041015);
inline constexpr HRESULT WBEM_E_INVALID_QUERY = static_cast<HRESULT>(0x80041017);
inline constexpr HRESULT WBEM_E_INVALID_QUERY_TYPE = static_cast<HRESULT>(0x80041018);
inline constexpr HRESULT WBEM_E_CALL_CANCELLED = static_cast<HRESULT>(0x80041032);

inline constexpr LONG WBEM_FLAG_SEND_STATUS = 0x80;
inline constexpr LONG WBEM_STATUS_COMPLETE = 0;

// Proxy security.
inline constexpr DWORD RPC_C_AUTHN_NONE = 0;
inline constexpr DWORD RPC_C_AUTHN_WINNT = 10;
inline constexpr DWORD RPC_C_AUTHN_DEFAULT = 0xFFFFFFFF;
inline constexpr DWORD RPC_C_AUTHZ_NONE = 0;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_NONE = 1;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_CONNECT = 2;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_CALL = 3;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_PKT_PRIVACY = 6;
inline constexpr DWORD RPC_C_IMP_LEVEL_DEFAULT = 0;
inline constexpr DWORD RPC_C_IMP_LEVEL_ANONYMOUS = 1;
inline constexpr DWORD RPC_C_IMP_LEVEL_IDENTIFY = 2;
inline constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
inline constexpr DWORD RPC_C_IMP_LEVEL_DELEGATE = 4;
inline constexpr DWORD EOAC_NONE = 0;

inline constexpr CLSID CLSID_WbemLocator{0x3234d0a8, 0xa451, 0x47a4, {0x8a, 0x0e, 0x90, 0x8f, 0xa3, 0x5e, 0x5f, 0xe5}};
inline constexpr CLSID CLSID_UnsecuredApartment{
    0x0516ceb2, 0xbbd9, 0x441b, {0x9f, 0x17, 0xcb, 0xd3, 0xb2, 0xfe, 0xcc, 0x8e}};
inline constexpr IID IID_IWbemLocator{0xefbbd8e8, 0xe3bc, 0x46ca, {0x8e, 0xca, 0xcc, 0xd8, 0x2e, 0x70, 0x09, 0x39}};
inline constexpr IID IID_IWbemServices{0xd085ef1c, 0x34e3, 0x4d4c, {0xb1, 0x54, 0xb4, 0x53, 0x80, 0xa3, 0x4f, 0x2a}};
inline constexpr IID IID_IWbemObjectSink{0x664423aa, 0xb81c, 0x48bc, {0x84, 0x79, 0xc4, 0xe1, 0xb5, 0xff, 0x35, 0x3e}};
inline constexpr IID IID_IWbemClassObject{0xb6f1a6dc, 0x16e0, 0x4a33, {0xb7, 0x26, 0xd9, 0x11, 0xb6, 0x91, 0xdd, 0x50}};
inline constexpr IID IID_IUnsecuredApartment{
    0x03a94651, 0x73f4, 0x4dde, {0x8e, 0x8c, 0x94, 0x1b, 0xb4, 0x1e, 0x60, 0x91}};
inline constexpr IID IID_IClientSecurity{0x824d8865, 0x7055, 0x4c51, {0xaf, 0xb9, 0x3d, 0x57, 0xcb, 0xd1, 0x64, 0xb1}};

using BSTR = char16_t*;

class IWbemContext;

// An event object. Event consumers here look at no property, so it offers none.
class IWbemClassObject : public IUnknown {};

class IWbemObjectSink : public IUnknown {
public:
    // The objects belong to the caller; a sink that keeps one takes a reference.
    virtual HRESULT Indicate(LONG objectCount, IWbemClassObject** objects) = 0;
    virtual HRESULT SetStatus(LONG flags, HRESULT result, const char16_t* param, IWbemClassObject* object) = 0;
};

class IWbemServices : public IUnknown {
public:
    // Events matching `query` go to `sink` on a delivery thread until CancelAsyncCall(sink).
    virtual HRESULT ExecNotificationQueryAsync(const char16_t* queryLanguage, const char16_t* query, LONG flags,
                                               IWbemContext* context, IWbemObjectSink* sink) = 0;
    // After it returns, the sink is given no more events.
    virtual HRESULT CancelAsyncCall(IWbemObjectSink* sink) = 0;
};

class IWbemLocator : public IUnknown {
public:
    virtual HRESULT ConnectServer(const char16_t* networkResource, const char16_t* user, const char16_t* password,
                                  const char16_t* locale, LONG securityFlags, const char16_t* authority,
                                  IWbemContext* context, IWbemServices** services) = 0;
};

class IUnsecuredApartment : public IUnknown {
public:
    // A stub through which calls reach `object` from the event delivery threads.
    virtual HRESULT CreateObjectStub(IUnknown* object, IUnknown** stub) = 0;
};

class IClientSecurity : public IUnknown {
public:
    virtual HRESULT SetBlanket(IUnknown* proxy, DWORD authnService, DWORD authzService, char16_t* serverPrincipalName,
                               DWORD authnLevel, DWORD impersonationLevel, void* authInfo, DWORD capabilities) = 0;
};

// Sets the security of a proxy through its IClientSecurity; E_NOINTERFACE for an object that is no proxy.
HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authnService, DWORD authzService, char16_t* serverPrincipalName,
                          DWORD authnLevel, DWORD impersonationLevel, void* authInfo, DWORD capabilities);

template <>
struct InterfaceId<IWbemClassObject> {
    static constexpr IID value = IID_IWbemClassObject;
};
template <>
struct InterfaceId<IWbemObjectSink> {
    static constexpr IID value = IID_IWbemObjectSink;
};
template <>
struct InterfaceId<IWbemServices> {
    static constexpr IID value = IID_IWbemServices;
};
template <>
struct InterfaceId<IWbemLocator> {
    static constexpr IID value = IID_IWbemLocator;
};
template <>
struct InterfaceId<IUnsecuredApartment> {
    static constexpr IID value = IID_IUnsecuredApartment;
};
template <>
struct InterfaceId<IClientSecurity> {
    static constexpr IID value = IID_IClientSecurity;
};

}  // namespace win
