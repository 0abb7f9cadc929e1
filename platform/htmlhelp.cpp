/*
 * Answers help requests without showing anything: each one is checked against the current
 * machine's files, logged under a mutex and answered with a window handle or null.
 */
#include "platform/htmlhelp.h"

#include <mutex>

#include "platform/machine.h"

namespace win {

namespace {
std::mutex g_mutex;
std::vector<HtmlHelpRequest> g_requests;
// Only the addresses of these two matter: they give distinct, non-null window handles.
int g_desktop;
int g_viewer;
}  // namespace

HWND GetDesktopWindow() {
    return reinterpret_cast<HWND>(&g_desktop);
}

HWND HtmlHelpW(HWND caller, const char16_t* file, UINT command, ULONG_PTR) {
    std::u16string path = file ? file : u"";
    MachineBackend* machine = CurrentMachine();
    bool known = command == HH_DISPLAY_TOC || command == HH_DISPLAY_TOPIC;
    HWND window =
        known && !path.empty() && machine && machine->FileExists(path) ? reinterpret_cast<HWND>(&g_viewer) : nullptr;
    {
        // Failed requests are logged too, with a null window.
        std::lock_guard lock(g_mutex);
        g_requests.push_back({caller, path, command, window});
    }
    SetLastError(window ? NO_ERROR : ERROR_FILE_NOT_FOUND);
    return window;
}

std::vector<HtmlHelpRequest> HtmlHelpRequests() {
    std::lock_guard lock(g_mutex);
    return g_requests;
}

}  // namespace win
