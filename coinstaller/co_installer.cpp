/*
 * Adds one property page to a device's sheet when the installer asks for advanced pages. The page
 * list is read from the device's class-install parameters, extended by a new CPropertyPage4 and
 * written back. PageCallback is put in front of the toolkit's own callback, so that the
 * heap-allocated page is deleted when the sheet releases it.
 */
#include "coinstaller/co_installer.h"

#include <new>

#include "page/property_page4.h"
#include "tvvtapi/tvvtapi.h"

extern "C" __attribute__((visibility("default"))) win::DWORD tvCoTeamInstaller(win::DI_FUNCTION installFunction,
                                                                               win::HDEVINFO deviceInfoSet,
                                                                               win::SP_DEVINFO_DATA* deviceInfoData,
                                                                               void*) {
    if (installFunction != win::DIF_ADDPROPERTYPAGE_ADVANCED) return win::NO_ERROR;
    AddTeamManagementPage(deviceInfoSet, deviceInfoData);
    // Whatever happened, the sheet opens with its other pages.
    return win::NO_ERROR;
}

void AddTeamManagementPage(win::HDEVINFO deviceInfoSet, win::SP_DEVINFO_DATA* deviceInfoData) {
    if (deviceInfoData == nullptr) return;
    win::SP_ADDPROPERTYPAGE_DATA pages{};
    pages.ClassInstallHeader.cbSize = sizeof(win::SP_CLASSINSTALL_HEADER);
    if (!win::SetupDiGetClassInstallParamsW(deviceInfoSet, deviceInfoData, &pages.ClassInstallHeader, sizeof(pages),
                                            nullptr))
        return;
    if (pages.NumDynamicPages >= win::MAX_INSTALLWIZARD_DYNAPAGES) return;
    // Only this one code keeps the page out; any other answer, a different error included, goes on
    // to add it.
    if (tvvt::tvvt_is_teaming_installed() == tvvt::TVVT_E_NOT_INSTALLED) {
        if (pages.NumDynamicPages > 0)
            win::SetupDiSetClassInstallParamsW(deviceInfoSet, deviceInfoData, &pages.ClassInstallHeader, sizeof(pages));
        return;
    }
    auto* page = new (std::nothrow) CPropertyPage4();
    if (page == nullptr) return;
    page->pfnToolkitCallback = page->m_psp.pfnCallback;
    page->m_psp.pfnCallback = &PageCallback;
    page->m_psp.dwFlags |= win::PSP_USECALLBACK;
    // The way back from the description to the object in PageCallback; set before the call below,
    // which copies the structure.
    page->m_psp.lParam = reinterpret_cast<win::LPARAM>(page);
    win::HPROPSHEETPAGE handle = win::CreatePropertySheetPageW(&page->m_psp);
    if (handle == nullptr) {
        delete page;
        return;
    }
    // The old count is the free slot: with 2 pages present the handle goes to index 2 and the
    // count becomes 3.
    pages.DynamicPages[pages.NumDynamicPages++] = handle;
    win::SetupDiSetClassInstallParamsW(deviceInfoSet, deviceInfoData, &pages.ClassInstallHeader, sizeof(pages));
}

win::UINT PageCallback(win::HWND hwnd, win::UINT msg, win::PROPSHEETPAGEW* description) {
    auto* page = reinterpret_cast<CPropertyPage4*>(description->lParam);
    if (page == nullptr) return 1;
    // Read out before the delete, since the call below still needs the pointer when the page is
    // gone.
    win::LPFNPSPCALLBACKW toolkitCallback = page->pfnToolkitCallback;
    if (msg == win::PSPCB_RELEASE) delete page;
    return toolkitCallback(hwnd, msg, description);
}
