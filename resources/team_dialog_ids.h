// Ids of the team dialogs and their controls: Create Team (108), Modify Team Properties (302),
// Advanced Team Properties (137) and its value editor (140). Controls the system leaves without an
// id of their own (labels, some group boxes) have one from 30001 up, so that code and scripts can
// name them.
#pragma once

namespace res {

inline constexpr int IDD_CREATE_TEAM = 108;
inline constexpr int IDD_MODIFY_TEAM = 302;
inline constexpr int IDD_TEAM_PROPERTIES = 137;
inline constexpr int IDD_EDIT_PROPERTY = 140;

// Create Team.
inline constexpr int IDC_CT_ADAPTERS = 1002;
inline constexpr int IDC_CT_ADVANCED = 1015;
inline constexpr int IDC_CT_NAME = 1017;
inline constexpr int IDC_CT_FAILSAFE = 1025;  // the type buttons: 1024 + type
inline constexpr int IDC_CT_STATIC = 1026;
inline constexpr int IDC_CT_DYNAMIC = 1027;
inline constexpr int IDC_CT_SLB = 1029;
inline constexpr int IDC_CT_DEFAULT_MAC = 1030;
inline constexpr int IDC_CT_MAC = 1031;
inline constexpr int IDC_CT_PRIMARY = 1032;
inline constexpr int IDC_CT_CHOICE_1 = 1033;  // failback or distribution, three buttons
inline constexpr int IDC_CT_CHOICE_2 = 1034;
inline constexpr int IDC_CT_CHOICE_3 = 1035;
inline constexpr int IDC_CT_HELP = 1036;
inline constexpr int IDC_CT_TYPE_GROUP = 1051;
inline constexpr int IDC_CT_CHOICE_GROUP = 1053;
inline constexpr int IDC_CT_LACP_ACTIVE = 1054;
inline constexpr int IDC_CT_LACP_PASSIVE = 1055;
inline constexpr int IDC_CT_DELAY = 1080;
inline constexpr int IDC_CT_NAME_LABEL = 30001;
inline constexpr int IDC_CT_LACP_GROUP = 30002;
inline constexpr int IDC_CT_ADAPTERS_GROUP = 30003;
inline constexpr int IDC_CT_MAC_GROUP = 30004;
inline constexpr int IDC_CT_DELAY_GROUP = 30005;
inline constexpr int IDC_CT_PRIMARY_GROUP = 30006;
inline constexpr int kCreateTypeIdBase = 1024;

// Modify Team Properties.
inline constexpr int IDC_MT_PRIMARY = 1018;
inline constexpr int IDC_MT_NAME = 1036;
inline constexpr int IDC_MT_CHOICE_1 = 1056;
inline constexpr int IDC_MT_CHOICE_2 = 1057;
inline constexpr int IDC_MT_CHOICE_3 = 1058;
inline constexpr int IDC_MT_CHOICE_GROUP = 1061;
inline constexpr int IDC_MT_DEFAULT_MAC = 1062;
inline constexpr int IDC_MT_MAC = 1063;
inline constexpr int IDC_MT_OK = 1064;
inline constexpr int IDC_MT_CANCEL = 1065;
inline constexpr int IDC_MT_TYPE_GROUP = 1071;
inline constexpr int IDC_MT_FAILSAFE = 1072;  // the type buttons: 1071 + type
inline constexpr int IDC_MT_STATIC = 1073;
inline constexpr int IDC_MT_DYNAMIC = 1074;
inline constexpr int IDC_MT_SLB = 1076;
inline constexpr int IDC_MT_LACP_ACTIVE = 1078;
inline constexpr int IDC_MT_LACP_PASSIVE = 1079;
inline constexpr int IDC_MT_DELAY = 1081;
inline constexpr int IDC_MT_NAME_GROUP = 30011;
inline constexpr int IDC_MT_LACP_GROUP = 30012;
inline constexpr int IDC_MT_MAC_GROUP = 30013;
inline constexpr int IDC_MT_DELAY_GROUP = 30014;
inline constexpr int IDC_MT_PRIMARY_GROUP = 30015;
inline constexpr int kModifyTypeIdBase = 1071;

// Advanced Team Properties.
inline constexpr int IDC_TP_LIST = 1002;
inline constexpr int IDC_TP_RESET = 1015;
inline constexpr int IDC_TP_HINT = 30021;
inline constexpr int IDC_TP_GROUP = 30022;

// The value editor.
inline constexpr int IDC_EP_VALUE = 1018;
inline constexpr int IDC_EP_CANCEL = 1037;
inline constexpr int IDC_EP_OK = 1038;
inline constexpr int IDC_EP_NAME = 1041;
inline constexpr int IDC_EP_MIN = 1043;
inline constexpr int IDC_EP_DEFAULT = 1044;
inline constexpr int IDC_EP_MAX = 1045;
inline constexpr int IDC_EP_MIN_LABEL = 1069;
inline constexpr int IDC_EP_MAX_LABEL = 1070;
inline constexpr int IDC_EP_NAME_LABEL = 30031;
inline constexpr int IDC_EP_VALUE_LABEL = 30032;
inline constexpr int IDC_EP_DEFAULT_LABEL = 30033;

}  // namespace res
