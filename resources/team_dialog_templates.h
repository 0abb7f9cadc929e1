// The templates of the team dialogs (108, 302, 137, 140).
#pragma once

#include "toolkit/dialog_template.h"

namespace res {

const toolkit::DialogTemplate* const* TeamDialogTemplates(int* count);

}  // namespace res
