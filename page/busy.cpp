#include "page/busy.h"

#include "page/property_page4.h"
#include "page/zv_config_app.h"

BusyScope::BusyScope() {
    std::uint32_t clear = 0;
    acquired_ = g_TheApp.dwIsBusy.compare_exchange_strong(clear, 1);
    if (acquired_) command_.emplace();
}

BusyScope::~BusyScope() {
    command_.reset();
    if (acquired_) ReleaseBusy();
}

void ReleaseBusy() {
    g_TheApp.dwIsBusy = 0;
    if (CPropertyPage4* page = CPropertyPage4::ActivePage()) page->RunDeferredRefresh();
}
