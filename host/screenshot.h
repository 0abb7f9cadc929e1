// Saving a picture of a window.
#pragma once

#include <string>

#include <wx/window.h>

namespace host {

// Writes a PNG of the window as it is painted now; false when it could not be written.
bool SaveWindowPng(wxWindow* window, const std::string& path);

}  // namespace host
