// Teaming custom settings (template 314): the lock retry count and the 802.3ad-over-CNA permission.
// It writes nothing: after OK the caller stores m_settings.
#pragma once

#include <cstdint>

#include "toolkit/dialog.h"
#include "tvvtapi/custom_settings.h"

class wxCheckBox;
class wxTextCtrl;

class CSettings : public toolkit::CDialog {
public:
    explicit CSettings(wxWindow* parent);

    // Read when the dialog opens; after OK, the values chosen.
    tvvt::CustomSettings m_settings{};
    std::uint32_t m_retryCount = 0;

protected:
    bool TransferDataToWindow() override;
    // The checked count and the check box into m_settings; false (the error shown) keeps it open.
    bool TransferDataFromWindow() override;

private:
    wxTextCtrl* retries_;
    wxCheckBox* allowCna_;
};
