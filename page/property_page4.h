// The Team Management page.
#pragma once

#include "platform/propsheet.h"
#include "toolkit/property_page.h"

class CPropertyPage4 : public toolkit::CPropertyPage {
public:
    CPropertyPage4();
    ~CPropertyPage4() override;

    bool OnInitDialog() override;

    // The toolkit's own page callback, kept by the registration when it installs its own.
    win::LPFNPSPCALLBACKW pfnToolkitCallback = nullptr;
    // Pages alive in the process (for the sheet's bookkeeping and tests).
    static int LiveCount();
};
