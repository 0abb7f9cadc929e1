#include "toolkit/sunken_edge.h"

#include <wx/dcclient.h>
#include <wx/weakref.h>

namespace toolkit {

namespace {

constexpr char kEdgeName[] = "zv-sunken-edge";  // the window's name marks the edge as the parent's

// Two rings, as a sunken client edge looks: grey above and left, white below and right, the
// inner ring darker above and light grey below. Fixed colours: the theme's own give a black
// inner line and an outer one the colour of the frames' lines.
void Paint(wxDC& dc, const wxRect& control) {
    const wxColour shadow(160, 160, 160), dark(105, 105, 105), light(227, 227, 227), highlight(255, 255, 255);
    auto ring = [&dc](const wxRect& r, const wxColour& topLeft, const wxColour& bottomRight) {
        const int l = r.x, t = r.y, ri = r.GetRight(), b = r.GetBottom();
        dc.SetPen(wxPen(topLeft));
        dc.DrawLine(l, b, l, t);       // left, upwards
        dc.DrawLine(l, t, ri + 1, t);  // top
        dc.SetPen(wxPen(bottomRight));
        dc.DrawLine(l + 1, b, ri + 1, b);  // bottom
        dc.DrawLine(ri, t + 1, ri, b);     // right
    };
    ring(wxRect(control).Inflate(2), shadow, highlight);
    ring(wxRect(control).Inflate(1), dark, light);
}

}  // namespace

void DrawSunkenEdge(wxWindow& control) {
    static_assert(kSunkenEdgeWidth == 2, "Paint draws two rings");
    wxWindow* parent = control.GetParent();
    if (parent == nullptr || HasSunkenEdge(control)) return;
    control.SetName(kEdgeName);
    wxWeakRef<wxWindow> edged(&control);
    parent->Bind(wxEVT_PAINT, [parent, edged](wxPaintEvent& event) {
        event.Skip();
        if (!edged || !edged->IsShown()) return;
        wxPaintDC dc(parent);
        Paint(dc, edged->GetRect());
    });
    // The ring lies outside the control, on its parent: redrawn there when the control changes.
    auto redraw = [parent](wxEvent& event) {
        event.Skip();
        parent->Refresh();
    };
    control.Bind(wxEVT_SIZE, redraw);
    control.Bind(wxEVT_MOVE, redraw);
    control.Bind(wxEVT_SHOW, redraw);
}

bool HasSunkenEdge(const wxWindow& control) {
    return control.GetName() == kEdgeName;
}

wxRect EdgeRect(const wxWindow& control) {
    wxRect r = control.GetRect();
    return HasSunkenEdge(control) ? r.Inflate(kSunkenEdgeWidth) : r;
}

void SetEdgeRect(wxWindow& control, const wxRect& outer) {
    wxRect r = outer;
    if (HasSunkenEdge(control)) r.Deflate(kSunkenEdgeWidth);
    if (control.GetRect() != r) control.SetSize(r);
}

}  // namespace toolkit
