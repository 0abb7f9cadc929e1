#include "host/screenshot.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace host {

bool SaveWindowPng(wxWindow* window, const std::string& path) {
    wxSize size = window->GetClientSize();
    if (size.x <= 0 || size.y <= 0) return false;
    wxClientDC source(window);
    wxBitmap bitmap(size.x, size.y);
    wxMemoryDC target(bitmap);
    target.Blit(0, 0, size.x, size.y, &source, 0, 0);
    target.SelectObject(wxNullBitmap);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image = bitmap.ConvertToImage();
    // A picture of a window: the fastest compression costs a few kilobytes, not a third of the run.
    image.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, 1);
    return image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

}  // namespace host
