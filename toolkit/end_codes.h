// The system's end codes of a dialog, which are also the ids of its OK and Cancel buttons.
#pragma once

namespace toolkit {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

}  // namespace toolkit
