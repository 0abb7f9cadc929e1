// Builds a template's controls into a window. Rectangles are in dialog units; no control is made
// smaller than its best size.
#pragma once

#include <functional>
#include <map>

#include <wx/window.h>

#include "toolkit/dialog_template.h"

namespace toolkit {

// Makes the control of one template id as a class of the caller's (a tree the page names, a list
// with its own behaviour). Gets the wx id, the rectangle in pixels and the wx style the builder
// would use; returns the new child of `parent`.
using ControlCreator = std::function<wxWindow*(wxWindow* parent, int wxId, const wxRect& rect, long style)>;
using ControlFactory = std::map<int, ControlCreator>;  // by the template's control id

// Creates every control of the template as a child of `parent`, with the template's id, and sizes
// `parent` to the template. Returns the parent's size in pixels.
// `factory` makes the controls it names; the builder makes the others.
wxSize BuildControls(wxWindow* parent, const DialogTemplate& dialog, const ControlFactory* factory = nullptr);

// Creates the template's controls as children of `dialog` (a control inside a group box of the
// layout as the box's child) and arranges them by the template's layout with sizers: every
// control at least its best size and its rectangle's size, 4 dialog units between neighbours,
// 7 around the whole. The dialog is fitted to the result.
void BuildLayout(wxWindow* dialog, const DialogTemplate& t, const ControlFactory* factory = nullptr);

// The larger of a rectangle's size in dialog units and the control's best size.
wxSize MinimumSize(wxWindow* control, const DialogRect& rect);

wxRect DialogUnitsToPixels(wxWindow* window, const DialogRect& rect);

}  // namespace toolkit
