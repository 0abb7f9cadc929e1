// Device installation: device information sets and the class-install parameters of the add-pages request.
#pragma once

#include <string>

#include "platform/guid.h"
#include "platform/propsheet.h"
#include "platform/registry.h"
#include "platform/types.h"

namespace win {

using DI_FUNCTION = UINT;
struct DEVINFO_SET;
using HDEVINFO = DEVINFO_SET*;

inline constexpr DI_FUNCTION DIF_PROPERTYCHANGE = 0x12;
inline constexpr DI_FUNCTION DIF_ADDPROPERTYPAGE_ADVANCED = 0x23;  // 35
inline constexpr std::size_t MAX_INSTALLWIZARD_DYNAPAGES = 20;

inline constexpr DWORD DIGCF_DEFAULT = 0x1;
inline constexpr DWORD DIGCF_PRESENT = 0x2;
inline constexpr DWORD DIGCF_ALLCLASSES = 0x4;
inline constexpr DWORD DIGCF_PROFILE = 0x8;

inline constexpr DWORD SPDRP_DEVICEDESC = 0x00;
inline constexpr DWORD SPDRP_HARDWAREID = 0x01;
inline constexpr DWORD SPDRP_CONFIGFLAGS = 0x0A;
inline constexpr DWORD SPDRP_FRIENDLYNAME = 0x0C;
inline constexpr DWORD SPDRP_LOCATION_INFORMATION = 0x0D;

inline constexpr DWORD CONFIGFLAG_DISABLED = 0x1;

// The network adapter class.
inline constexpr GUID GUID_DEVCLASS_NET{0x4d36e972, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};

struct SP_CLASSINSTALL_HEADER {
    DWORD cbSize;
    DI_FUNCTION InstallFunction;
};

struct SP_ADDPROPERTYPAGE_DATA {
    SP_CLASSINSTALL_HEADER ClassInstallHeader;
    HWND hwndWizardDlg;
    DWORD NumDynamicPages;
    HPROPSHEETPAGE DynamicPages[MAX_INSTALLWIZARD_DYNAPAGES];
};

// Device registry keys.
inline constexpr DWORD DICS_FLAG_GLOBAL = 0x1;
inline constexpr DWORD DICS_FLAG_CONFIGSPECIFIC = 0x2;
inline constexpr DWORD DIREG_DEV = 0x1;
inline constexpr DWORD DIREG_DRV = 0x2;
inline constexpr DWORD ERROR_KEY_DOES_NOT_EXIST = 0xE0000204;

// A set of the devices of a class, taken from the current machine.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const char16_t* enumerator, HWND parent, DWORD flags);
HDEVINFO SetupDiCreateDeviceInfoList(const GUID* classGuid, HWND parent);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data);
// Text properties as UTF-16 (REG_SZ, or REG_MULTI_SZ for the hardware id); DWORD ones as 4 bytes.
BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property, DWORD* regType,
                                       BYTE* buffer, DWORD bufferSize, DWORD* requiredSize);
BOOL SetupDiGetDeviceInstanceIdW(HDEVINFO set, SP_DEVINFO_DATA* data, char16_t* buffer, DWORD bufferSize,
                                 DWORD* requiredSize);
// Opens the device's driver key (DIREG_DRV, which holds "NetCfgInstanceId") with the rights asked
// for; INVALID_HANDLE_VALUE (as an HKEY) on failure, with the last error set. Close with RegCloseKey.
HKEY SetupDiOpenDevRegKey(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD scope, DWORD hwProfile, DWORD keyType,
                          REGSAM desired);

// Class-install parameters: of the element when `data` is given, else of the set.
// The header's cbSize must be sizeof(SP_CLASSINSTALL_HEADER); the stored parameters of an
// add-pages request are an SP_ADDPROPERTYPAGE_DATA and need a buffer of at least that size.
BOOL SetupDiGetClassInstallParamsW(HDEVINFO set, SP_DEVINFO_DATA* data, SP_CLASSINSTALL_HEADER* params,
                                   DWORD paramsSize, DWORD* requiredSize);
BOOL SetupDiSetClassInstallParamsW(HDEVINFO set, SP_DEVINFO_DATA* data, SP_CLASSINSTALL_HEADER* params,
                                   DWORD paramsSize);

// Observation: how often parameters were written to an element (for the host and tests).
int SetupDiClassInstallParamsWriteCount(HDEVINFO set, const SP_DEVINFO_DATA* data);

}  // namespace win
