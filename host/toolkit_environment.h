// What the window toolkit is told before it starts.
#pragma once

namespace host {

// Call before wxEntry. Keeps GDK from loading a GL stack: nothing here draws with GL, and under a
// virtual display GDK would load a software one (some 50 MB) only to choose its visuals. A value
// the user set is kept.
void PrepareToolkitEnvironment();

}  // namespace host
