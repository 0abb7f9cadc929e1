// A sunken (inset) edge around a control, drawn by its parent in the ring just outside the
// control: the GTK theme draws no edge of its own for a wx window's sunken border.
#pragma once

#include <wx/window.h>

namespace toolkit {

inline constexpr int kSunkenEdgeWidth = 2;

// From now on the control's parent draws the edge around it (while the control is shown) and
// redraws it when the control moves, grows or shows.
void DrawSunkenEdge(wxWindow& control);
bool HasSunkenEdge(const wxWindow& control);
// The control's place with its edge around it (its own place when it has none).
wxRect EdgeRect(const wxWindow& control);
// Places the control so that it and its edge take `outer`.
void SetEdgeRect(wxWindow& control, const wxRect& outer);

}  // namespace toolkit
