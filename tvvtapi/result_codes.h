// Result codes of the teaming library. Plain numbers: success is exactly TVVT_SUCCESS.
#pragma once

#include <cstdint>

namespace tvvt {

using ResultCode = std::uint32_t;

// Success is not zero, so test for equality with this value: a plain truth test treats every code
// as the same. Functions that return a Windows error use 0 for success, and their result must be
// translated before it is returned as a ResultCode.
inline constexpr ResultCode TVVT_SUCCESS = 50000;
// The numbers are consecutive and each is tied to its meaning by value, so renumbering one changes
// what existing callers see.
inline constexpr ResultCode TVVT_E_ALLOC_FAILED = 50001;
inline constexpr ResultCode TVVT_E_FREE_FAILED = 50002;
inline constexpr ResultCode TVVT_E_ADAPTERS_LIST = 50003;
inline constexpr ResultCode TVVT_E_TEAM_TYPE = 50004;
inline constexpr ResultCode TVVT_E_FAILBACK_TYPE = 50005;
inline constexpr ResultCode TVVT_E_DISTRIBUTION_TYPE = 50006;
inline constexpr ResultCode TVVT_E_NO_MAKER_ADAPTERS = 50007;
inline constexpr ResultCode TVVT_E_PRIMARY_ADAPTER = 50008;
inline constexpr ResultCode TVVT_E_TEAMS_LIST = 50009;
inline constexpr ResultCode TVVT_E_TEAM_NAME_EXISTS = 50010;
inline constexpr ResultCode TVVT_E_INVALID_MAC = 50011;
inline constexpr ResultCode TVVT_E_QUERY_TEAM_PROPERTIES = 50012;
inline constexpr ResultCode TVVT_E_CREATE_TEAM = 50013;
inline constexpr ResultCode TVVT_E_COM_INIT = 50014;
inline constexpr ResultCode TVVT_E_TEAM_ID = 50015;
inline constexpr ResultCode TVVT_E_ADD_REMOVE_ADAPTER = 50016;
inline constexpr ResultCode TVVT_E_ADAPTER_IN_TEAM = 50017;
inline constexpr ResultCode TVVT_E_ADAPTER_NOT_IN_TEAM = 50018;
inline constexpr ResultCode TVVT_E_OID_QUERY = 50019;
inline constexpr ResultCode TVVT_E_VIRTUAL_NOT_IN_TEAM = 50020;
inline constexpr ResultCode TVVT_E_ADD_REMOVE_VIRTUAL = 50021;
inline constexpr ResultCode TVVT_E_VLAN_ID = 50022;
inline constexpr ResultCode TVVT_E_VLAN_NOT_SUPPORTED = 50023;
inline constexpr ResultCode TVVT_E_VLAN_ID_EXISTS = 50024;
inline constexpr ResultCode TVVT_E_VLAN_NAME_EXISTS = 50025;
inline constexpr ResultCode TVVT_E_UNTAGGED_EXISTS = 50026;
inline constexpr ResultCode TVVT_E_MODIFY_TEAM_PROPERTIES = 50027;
inline constexpr ResultCode TVVT_E_MODIFY_TEAM = 50028;
inline constexpr ResultCode TVVT_E_ENUM_DEVICES = 50029;
inline constexpr ResultCode TVVT_E_ENABLE_DISABLE_TEAM = 50030;
inline constexpr ResultCode TVVT_E_MAX_VLANS = 50031;
inline constexpr ResultCode TVVT_E_SAVE_CONFIG = 50032;
inline constexpr ResultCode TVVT_E_RESTORE_CONFIG = 50033;
inline constexpr ResultCode TVVT_E_FILE_OPERATION = 50034;
inline constexpr ResultCode TVVT_E_FILE_CORRUPTED = 50035;
inline constexpr ResultCode TVVT_E_DELETE_TEAM = 50036;
inline constexpr ResultCode TVVT_E_PROPERTY_ID = 50037;
inline constexpr ResultCode TVVT_E_DRIVER_VERSION = 50038;
inline constexpr ResultCode TVVT_E_NETCFG_LOCK = 50039;
inline constexpr ResultCode TVVT_E_LIBRARY_BUSY = 50040;
inline constexpr ResultCode TVVT_E_NOT_INITIALIZED = 50041;
inline constexpr ResultCode TVVT_E_ALREADY_INITIALIZED = 50042;
inline constexpr ResultCode TVVT_E_NOT_INSTALLED = 50043;
// Has no E in its name, yet it differs from TVVT_SUCCESS. A caller that only compares with success
// takes it for a failure, so handle it separately.
inline constexpr ResultCode TVVT_REBOOT_REQUIRED = 50044;
inline constexpr ResultCode TVVT_E_LACP_MODE = 50045;
inline constexpr ResultCode TVVT_E_LACP_OVER_CNA = 50046;
inline constexpr ResultCode TVVT_E_LACP_OVER_PARTITIONS = 50047;
inline constexpr ResultCode TVVT_E_FAILBACK_DELAY = 50048;
inline constexpr ResultCode TVVT_E_MANAGEMENT_MODE = 50049;
inline constexpr ResultCode TVVT_E_NIC_PARTITION = 50050;
inline constexpr ResultCode TVVT_E_NPAR_NOT_SUPPORTED = 50051;
inline constexpr ResultCode TVVT_E_FLASH_READ = 50052;
inline constexpr ResultCode TVVT_E_FLASH_WRITE = 50053;
inline constexpr ResultCode TVVT_E_ESWITCH_STATS = 50054;
inline constexpr ResultCode TVVT_E_PRIVILEGED = 50055;
// The device functions return the Windows error itself, with 0 for success. This code is the
// library's own number for a failed open and does not carry that error.
inline constexpr ResultCode TVVT_E_OPEN_DEVICE = 50056;
inline constexpr ResultCode TVVT_E_TEAM_FULL = 50057;
inline constexpr ResultCode TVVT_E_CONFIG_PARAMETERS = 50058;
inline constexpr ResultCode TVVT_E_MAC_CHARACTER = 50059;
inline constexpr ResultCode TVVT_E_MAC_MULTICAST = 50060;
// The broadcast address FF-FF-FF-FF-FF-FF also has the multicast bit set, as 0xFF & 1 is 1. A
// check must therefore look for broadcast first, or it would report the multicast code.
inline constexpr ResultCode TVVT_E_MAC_BROADCAST = 50061;
inline constexpr ResultCode TVVT_E_CUSTOM_SETTINGS = 50062;
// The last free-standing code: the next number, 50064, already belongs to bind error 0. A new code
// cannot follow here without colliding with that block.
inline constexpr ResultCode TVVT_E_8023AD_TEAM_EXISTS = 50063;
// 50064 + e is the text of the driver's member bind error e (0 to 51).
inline constexpr ResultCode TVVT_BIND_STATE_BASE = 50064;
// Equals 50064 + 51, the highest bind error. With 50000 as the first code, the range covers 116
// numbers; an extra bind error would need this limit raised as well.
inline constexpr ResultCode TVVT_LAST_CODE = 50115;

}  // namespace tvvt
