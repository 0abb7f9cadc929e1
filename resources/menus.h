// The module's menus.
#pragma once

#include "toolkit/menu_template.h"

namespace res {

// The menu with the given id, or null.
const toolkit::MenuTemplate* FindMenu(int id);

}  // namespace res
