#include "platform/htmlhelp.h"

#include <mutex>

namespace win {

namespace {
std::mutex g_mutex;
std::vector<HtmlHelpRequest> g_requests;
int g_desktop;
}  // namespace

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(&g_desktop); }

HWND HtmlHelpW(HWND caller, const char16_t* file, UINT command, ULONG_PTR) {
    std::lock_guard lock(g_mutex);
    g_requests.push_back({caller, file ? file : u"", command});
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

std::vector<HtmlHelpRequest> HtmlHelpRequests() {
    std::lock_guard lock(g_mutex);
    return g_requests;
}

}  // namespace win
