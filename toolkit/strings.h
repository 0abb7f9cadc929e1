// String resources: the module registers its table; the toolkit looks texts up by id.
#pragma once

#include <map>
#include <string>

namespace toolkit {

// The application's title (used as the caption of its message boxes when it has no name of its own).
inline constexpr int AFX_IDS_APP_TITLE = 0xE000;

void RegisterStringTable(const std::map<int, std::u16string>& table);
// The text with that id, or an empty text.
std::u16string LoadString(int id);

}  // namespace toolkit
