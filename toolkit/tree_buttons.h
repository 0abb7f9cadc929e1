// Expand and collapse buttons for the generic tree, drawn here: GTK's own come from the icon
// theme's scalable images, whose loader alone costs the process several megabytes.
#pragma once

#include <memory>

#include <wx/imaglist.h>

namespace toolkit {

// The four images the generic tree takes for its buttons (collapsed, collapsed and selected,
// expanded, expanded and selected), at `size` pixels square.
std::unique_ptr<wxImageList> MakeTreeButtonImages(int size = 16);

}  // namespace toolkit
