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
inline constexpr int IDC_LOGO = 30040;  // the logo beside the branding label; no behaviour

}  // namespace res

namespace res {

// Menus.
inline constexpr int IDR_TEAM_MENU = 134;

// Commands of the Teams and Adapters tree's context menu.
inline constexpr int ID_CREATE_TEAM = 32795;
inline constexpr int ID_DELETE_TEAM = 32797;
inline constexpr int ID_REMOVE_FROM_TEAM = 32801;
inline constexpr int ID_SELECT_TEAM = 32804;
inline constexpr int ID_ADD_TO_TEAM_FIRST = 32805;  // "Team 1" ... "Team 16": 32805 + slot
inline constexpr int ID_ADD_TO_TEAM_LAST = 32820;
inline constexpr int ID_ADD_VLAN = 32822;
inline constexpr int ID_SAVE_TO_FILE = 32825;
inline constexpr int ID_RESTORE_FROM_FILE = 32828;
inline constexpr int ID_MODIFY_TEAM = 32831;
inline constexpr int ID_REFRESH = 32832;
inline constexpr int ID_MODIFY_VLAN = 32858;
inline constexpr int ID_RELOAD_TEAM = 32869;
inline constexpr int ID_CUSTOM_SETTINGS = 32871;

// The toolkit's standard status bar.
inline constexpr int AFX_IDW_STATUS_BAR = 0xE801;

// Strings.
inline constexpr int IDS_STATUS_BAR = 103;
inline constexpr int IDS_STATUS_BAR_TEXT = 105;
inline constexpr int IDS_EMPTY = 106;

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
