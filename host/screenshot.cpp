#include "host/screenshot.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

namespace host {

wxImage CaptureWindow(wxWindow* window) {
    wxSize size = window->GetClientSize();
    if (size.x <= 0 || size.y <= 0) return wxImage();
    wxClientDC source(window);
    wxBitmap bitmap(size.x, size.y);
    wxMemoryDC target(bitmap);
    target.Blit(0, 0, size.x, size.y, &source, 0, 0);
    target.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

void AddPngHandler() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
}

bool SavePng(wxImage& image, const std::string& path) {
    if (!image.IsOk()) return false;
    AddPngHandler();
    // A picture of a window: the fastest compression costs a few kilobytes, not a third of the run.
    image.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, 1);
    // Rows as they are: a window's flat areas compress as well, at half the time of the adaptive
    // filters.
    constexpr int kPngFilterNone = 0x08;  // libpng's PNG_FILTER_NONE
    image.SetOption(wxIMAGE_OPTION_PNG_FILTER, kPngFilterNone);
    return image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

bool SaveWindowPng(wxWindow* window, const std::string& path) {
    wxImage image = CaptureWindow(window);
    return SavePng(image, path);
}

}  // namespace host
