/*
 * Applies security settings to a proxy by handing them unchanged to the proxy's own
 * IClientSecurity interface.
 */
#include "platform/wmi.h"

namespace win {

HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authnService, DWORD authzService, char16_t* serverPrincipalName,
                          DWORD authnLevel, DWORD impersonationLevel, void* authInfo, DWORD capabilities) {
    if (proxy == nullptr) return E_INVALIDARG;
    ComPtr<IClientSecurity> security;
    // An error from the query goes back to the caller as it is, and SetBlanket is not called.
    if (HRESULT hr = proxy->QueryInterface(IID_IClientSecurity, security.PutVoid()); FAILED(hr)) return hr;
    return security->SetBlanket(proxy, authnService, authzService, serverPrincipalName, authnLevel, impersonationLevel,
                                authInfo, capabilities);
}

}  // namespace win
