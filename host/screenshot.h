// Saving a picture of a window.
#pragma once

#include <string>

#include <wx/image.h>
#include <wx/window.h>

namespace host {

// The window as it is painted now; not IsOk() for a window without an area.
wxImage CaptureWindow(wxWindow* window);
// Writes a PNG of the window as it is painted now; false when it could not be written.
bool SaveWindowPng(wxWindow* window, const std::string& path);
// Safe on another thread once the PNG handler is added (AddPngHandler, on the first thread), with
// the image used there only.
bool SavePng(wxImage& image, const std::string& path);
void AddPngHandler();

}  // namespace host
