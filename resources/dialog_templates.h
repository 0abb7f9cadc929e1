// The dialog templates of the module.
#pragma once

#include "toolkit/dialog_template.h"

namespace res {

// The template with the given id, or null.
const toolkit::DialogTemplate* FindDialogTemplate(int id);

}  // namespace res
