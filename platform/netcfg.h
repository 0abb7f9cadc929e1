// Network configuration: INetCfg, its write lock and its components.
#pragma once

#include "platform/com.h"

namespace win {

inline constexpr HRESULT NETCFG_S_REBOOT = 0x0004A020;
inline constexpr HRESULT NETCFG_E_ALREADY_INITIALIZED = static_cast<HRESULT>(0x8004A020);
inline constexpr HRESULT NETCFG_E_NOT_INITIALIZED = static_cast<HRESULT>(0x8004A021);
inline constexpr HRESULT NETCFG_E_IN_USE = static_cast<HRESULT>(0x8004A022);
inline constexpr HRESULT NETCFG_E_NO_WRITE_LOCK = static_cast<HRESULT>(0x8004A024);

class INetCfgComponent : public IUnknown {
public:
    // Strings handed out are CoTaskMemAlloc'ed; the caller frees them.
    virtual HRESULT GetDisplayName(char16_t** name) = 0;
    virtual HRESULT GetId(char16_t** id) = 0;
    virtual HRESULT GetInstanceGuid(GUID* id) = 0;
};

class INetCfg : public IUnknown {
public:
    virtual HRESULT Initialize(void* reserved) = 0;
    virtual HRESULT Uninitialize() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Cancel() = 0;
    // S_OK and the component when it is installed, S_FALSE when it is not.
    virtual HRESULT FindComponent(const char16_t* componentId, INetCfgComponent** component) = 0;
};

class INetCfgLock : public IUnknown {
public:
    // S_OK when the lock is taken; S_FALSE when another client holds it (its description is returned,
    // CoTaskMemAlloc'ed, when `holder` is given).
    virtual HRESULT AcquireWriteLock(DWORD timeoutMs, const char16_t* clientDescription, char16_t** holder) = 0;
    virtual HRESULT ReleaseWriteLock() = 0;
    virtual HRESULT IsWriteLocked(char16_t** holder) = 0;
};

inline constexpr CLSID CLSID_CNetCfg{0xd55b8fee, 0x9d45, 0x47b4, {0xb0, 0x8a, 0x59, 0xe3, 0x07, 0xbf, 0x82, 0x04}};
inline constexpr IID IID_INetCfg{0xace205c9, 0x7dc2, 0x424b, {0x91, 0x0f, 0xdc, 0xf5, 0x23, 0x6f, 0x13, 0x4b}};
inline constexpr IID IID_INetCfgLock{0x2319fdbc, 0x88a6, 0x4afc, {0x80, 0xd2, 0x34, 0x02, 0x8e, 0xa4, 0xba, 0x4d}};
inline constexpr IID IID_INetCfgComponent{0x95ee9190, 0x5a5f, 0x4b6e, {0x81, 0x9b, 0x03, 0x34, 0xf4, 0x7e, 0x48, 0xa0}};

template <>
struct InterfaceId<INetCfg> {
    static constexpr IID value = IID_INetCfg;
};
template <>
struct InterfaceId<INetCfgLock> {
    static constexpr IID value = IID_INetCfgLock;
};
template <>
struct InterfaceId<INetCfgComponent> {
    static constexpr IID value = IID_INetCfgComponent;
};

}  // namespace win
