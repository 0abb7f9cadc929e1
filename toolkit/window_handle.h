// A platform window handle is the toolkit's window object.
#pragma once

#include <wx/window.h>

#include "platform/types.h"

namespace toolkit {

inline win::HWND HandleOf(wxWindow* window) {
    return reinterpret_cast<win::HWND>(window);
}
inline wxWindow* WindowOf(win::HWND handle) {
    return reinterpret_cast<wxWindow*>(handle);
}

}  // namespace toolkit
