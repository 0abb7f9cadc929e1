#include "dialogs/settings_dialog.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "forms/custom_settings_form.h"
#include "page/zv_config_app.h"
#include "resources/resource_ids.h"
#include "toolkit/interaction.h"
#include "toolkit/wx_text.h"

CSettings::CSettings(wxWindow* parent) : TemplateDialog(parent, res::IDD_CUSTOM_SETTINGS) {
    retries_ = wxStaticCast(GetDlgItem(res::IDC_LOCK_RETRY_COUNT), wxTextCtrl);
    allowCna_ = wxStaticCast(GetDlgItem(res::IDC_ALLOW_8023AD_OVER_CNA), wxCheckBox);
}

bool CSettings::OnInitDialog() {
    // Defaults are filled in where nothing is stored, so the result needs no look.
    tvvt::tvvt_get_custom_settings(&m_settings);
    allowCna_->SetValue(m_settings.allow8023adOverCna == 1);
    m_retryCount = m_settings.lockRetryCount;
    retries_->ChangeValue(wxString::Format("%u", m_retryCount));
    retries_->SetFocus();
    return true;
}

void CSettings::OnOK() {
    forms::RetryCountCheck check = forms::CheckLockRetryCountText(toolkit::FromWx(retries_->GetValue()));
    if (check.error != forms::RetryCountError::None) {
        toolkit::GetInteraction().ShowMessage({this, forms::RetryCountErrorText(check.error), g_TheApp.AppName(),
                                               toolkit::MessageIcon::Error, toolkit::MessageButtons::Ok});
        retries_->SetFocus();
        retries_->SelectAll();
        return;
    }
    m_retryCount = check.count;
    m_settings.lockRetryCount = m_retryCount;
    m_settings.allow8023adOverCna = allowCna_->GetValue() ? 1 : 0;
    EndDialog(res::IDOK);
}
