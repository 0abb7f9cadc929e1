// Numeric ids of dialogs and controls.
#pragma once

namespace res {

inline constexpr int IDD_TEAM_MANAGEMENT = 111;

inline constexpr int IDC_TEAMS_TREE = 1001;
inline constexpr int IDC_HOWTO = 1004;
inline constexpr int IDC_TEAM_DATA_TREE = 1044;
inline constexpr int IDC_TEAM_DATA_GROUP = 1050;
inline constexpr int IDC_TEAMS_GROUP = 1066;
inline constexpr int IDC_HOWTO_GROUP = 1067;
inline constexpr int IDC_MESSAGE_AREA = 1068;
inline constexpr int IDC_BRANDING = 1069;

}  // namespace res

namespace res {

// Configure Vlan.
inline constexpr int IDD_CONFIG_VLAN = 133;
inline constexpr int IDC_VLAN_ID = 1018;
inline constexpr int IDC_VLAN_UNTAGGED = 1022;
inline constexpr int IDC_VLAN_TAGGED = 1023;
inline constexpr int IDC_VLAN_NAME = 1024;

// Teaming custom settings.
inline constexpr int IDD_CUSTOM_SETTINGS = 314;
inline constexpr int IDC_ALLOW_8023AD_OVER_CNA = 1096;
inline constexpr int IDC_LOCK_RETRY_COUNT = 1098;

// Frames and labels without an id of the system's: ours, out of the way of the system's ids.
inline constexpr int IDC_VLAN_NAME_GROUP = 13301;
inline constexpr int IDC_VLAN_ID_GROUP = 13302;
inline constexpr int IDC_VLAN_TYPE_GROUP = 13303;
inline constexpr int IDC_RETRY_GROUP = 31401;
inline constexpr int IDC_RETRY_LABEL = 31402;
inline constexpr int IDC_CNA_GROUP = 31403;

}  // namespace res
