/*
 * Turns page descriptions into heap-allocated handles. The description is copied shallowly, so the
 * caller's struct may go away after creation, but the title and other data it points to must
 * outlive the page. An atomic counter follows creation and destruction, so it shows how many
 * handles are still undestroyed.
 */
#include "platform/propsheet.h"

#include <atomic>

#include "platform/machine.h"

namespace win {

struct PSP_HANDLE {
    PROPSHEETPAGEW description;
};

namespace {
std::atomic<int> g_livePages{0};
}

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* description) {
    if (DWORD fault = InjectedFault("CreatePropertySheetPageW")) {
        SetLastError(fault);
        return nullptr;
    }
    if (description == nullptr || description->dwSize < sizeof(PROPSHEETPAGEW) || description->pfnDlgProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* page = new PSP_HANDLE{*description};
    ++g_livePages;
    return page;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    if (page == nullptr) return 0;
    // The callback receives the stored copy, so it has to run before the delete frees it.
    if ((page->description.dwFlags & PSP_USECALLBACK) && page->description.pfnCallback != nullptr) {
        page->description.pfnCallback(nullptr, PSPCB_RELEASE, &page->description);
    }
    delete page;
    --g_livePages;
    return 1;
}

PROPSHEETPAGEW* PropertySheetPageDescription(HPROPSHEETPAGE page) {
    return page == nullptr ? nullptr : &page->description;
}

int LivePropertySheetPages() {
    return g_livePages.load();
}

}  // namespace win
