// Compiled HTML help.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace win {

inline constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
inline constexpr UINT HH_DISPLAY_TOC = 0x0001;

HWND GetDesktopWindow();

// Opens the help file at the command: the viewer's window when the machine has the file, else null
// with ERROR_FILE_NOT_FOUND. Nothing is shown on this machine; every request is kept, so that what
// would have been shown can be seen.
HWND HtmlHelpW(HWND caller, const char16_t* file, UINT command, ULONG_PTR data);

struct HtmlHelpRequest {
    HWND caller;
    std::u16string file;
    UINT command;
    HWND window;  // what the call answered
};
// The requests made in this process, oldest first.
std::vector<HtmlHelpRequest> HtmlHelpRequests();

}  // namespace win
