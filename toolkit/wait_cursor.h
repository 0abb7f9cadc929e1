// The wait cursor for a scope, through the interaction seam: ended on every path.
#pragma once

#include "toolkit/interaction.h"

namespace toolkit {

class WaitCursorScope {
public:
    WaitCursorScope() { GetInteraction().BeginWaitCursor(); }
    ~WaitCursorScope() { End(); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
    // Ends it early; the scope's end then does nothing.
    void End() {
        if (active_) GetInteraction().EndWaitCursor();
        active_ = false;
    }

private:
    bool active_ = true;
};

}  // namespace toolkit
