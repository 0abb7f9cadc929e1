// Builds a template's controls into a window. Rectangles are in dialog units; no control is made
// smaller than its best size.
#pragma once

#include <wx/window.h>

#include "toolkit/dialog_template.h"

namespace toolkit {

// Creates every control of the template as a child of `parent`, with the template's id, and sizes
// `parent` to the template. Returns the parent's size in pixels.
wxSize BuildControls(wxWindow* parent, const DialogTemplate& dialog);

wxRect DialogUnitsToPixels(wxWindow* window, const DialogRect& rect);

}  // namespace toolkit
