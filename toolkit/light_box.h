// The light yellow of the how-to box, which the trees and the help boxes share. Text on it is
// dark whatever the theme: a dark theme's light text would not show on it.
#pragma once

#include <wx/colour.h>
#include <wx/window.h>

namespace toolkit {

// 0xEBFFFF as a COLORREF (0x00BBGGRR).
inline const wxColour kHowToColour(255, 255, 235);

inline void PaintLight(wxWindow& window) {
    window.SetBackgroundColour(kHowToColour);
    window.SetForegroundColour(*wxBLACK);
}

}  // namespace toolkit
