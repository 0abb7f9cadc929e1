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
