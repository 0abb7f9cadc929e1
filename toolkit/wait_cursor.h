// The wait cursor for a scope, through the interaction in force: every path ends it.
#pragma once

#include "toolkit/interaction.h"

namespace toolkit {

class WaitCursor {
public:
    WaitCursor() { GetInteraction().BeginWaitCursor(); }
    ~WaitCursor() { GetInteraction().EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace toolkit
