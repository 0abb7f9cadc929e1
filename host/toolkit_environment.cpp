#include "host/toolkit_environment.h"

#include <cstdlib>

namespace host {

void PrepareToolkitEnvironment() {
    ::setenv("GDK_GL", "disable", 0);
    // Scroll bars that show their thumb, not ones that appear only under the pointer: a list with
    // more rows than it shows says so.
    ::setenv("GTK_OVERLAY_SCROLLING", "0", 0);
}

}  // namespace host
