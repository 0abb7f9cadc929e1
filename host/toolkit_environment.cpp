#include "host/toolkit_environment.h"

#include <cstdlib>

namespace host {

void PrepareToolkitEnvironment() { ::setenv("GDK_GL", "disable", 0); }

}  // namespace host
