/*
 * Draws a triangle pointing down for expanded and right for collapsed, turns it into a grey shape
 * with transparency, and fills an image list with the results in the order the tree indexes them.
 */
#include "toolkit/tree_buttons.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace toolkit {

namespace {

wxBitmap Triangle(int size, bool expanded) {
    // Drawn black on white; the darkness becomes the alpha of one grey, so the smoothed edges
    // blend with whatever background the tree has.
    wxBitmap bitmap(size, size, 24);
    {
        // The inner scope releases the bitmap from the drawing context before it is converted to
        // an image.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxBLACK_BRUSH);
        // At size 16, c is 8 and r is 4: expanded gives (4,6), (12,6), (8,11), collapsed (6,4),
        // (6,12), (11,8).
        int c = size / 2, r = size / 4;
        wxPoint points[3];
        if (expanded) {
            points[0] = wxPoint(c - r, c - r / 2);
            points[1] = wxPoint(c + r, c - r / 2);
            points[2] = wxPoint(c, c + r / 2 + 1);
        } else {
            points[0] = wxPoint(c - r / 2, c - r);
            points[1] = wxPoint(c - r / 2, c + r);
            points[2] = wxPoint(c + r / 2 + 1, c);
        }
        dc.DrawPolygon(3, points);
    }
    wxImage image = bitmap.ConvertToImage();
    image.InitAlpha();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Read red before SetRGB overwrites it: white 255 gives alpha 0, black 0 gives 255.
            image.SetAlpha(x, y, static_cast<unsigned char>(255 - image.GetRed(x, y)));
            image.SetRGB(x, y, 64, 64, 64);
        }
    return wxBitmap(image);
}

}  // namespace

std::unique_ptr<wxImageList> MakeTreeButtonImages(int size) {
    auto list = std::make_unique<wxImageList>(size, size, true, 4);
    wxBitmap collapsed = Triangle(size, false), expanded = Triangle(size, true);
    // Selected and unselected states share one picture, so each is added twice.
    list->Add(collapsed);
    list->Add(collapsed);
    list->Add(expanded);
    list->Add(expanded);
    return list;
}

}  // namespace toolkit
