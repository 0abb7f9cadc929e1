/*
 * Builds and frees connection property records in COM task memory, where a record and its two
 * strings are separate blocks.
 */
#include "platform/netcon.h"

#include <cstring>

namespace win {

namespace {
char16_t* CopyText(const std::u16string& text) {
    // The size includes the terminator: three characters take 8 bytes.
    auto* out = static_cast<char16_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return out;
}
}  // namespace

NETCON_PROPERTIES* NcAllocNetconProperties(const GUID& id, const std::u16string& name, const std::u16string& deviceName,
                                           NETCON_STATUS status) {
    auto* p = static_cast<NETCON_PROPERTIES*>(CoTaskMemAlloc(sizeof(NETCON_PROPERTIES)));
    // Clears the fields that are not set below.
    std::memset(p, 0, sizeof *p);
    p->guidId = id;
    p->pszwName = CopyText(name);
    p->pszwDeviceName = CopyText(deviceName);
    p->Status = status;
    p->MediaType = NCM_LAN;
    return p;
}

void NcFreeNetconPropertiesImpl(NETCON_PROPERTIES* properties) {
    if (properties == nullptr) return;
    // The strings go first, since their pointers are in the record.
    CoTaskMemFree(properties->pszwName);
    CoTaskMemFree(properties->pszwDeviceName);
    CoTaskMemFree(properties);
}

}  // namespace win
