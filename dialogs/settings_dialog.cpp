/*
 * Shows the stored custom settings in two controls and takes them back when the user confirms.
 * Loading fills m_settings from the library and copies it to the retry box and the check box.
 * Confirming goes the other way, and the retry text must pass the check in forms before either
 * value is taken over.
 */
#include "dialogs/settings_dialog.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "forms/custom_settings_form.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "toolkit/message.h"
#include "toolkit/wx_text.h"

CSettings::CSettings(wxWindow* parent) : CDialog(parent, *res::FindDialogTemplate(res::IDD_CUSTOM_SETTINGS)) {
    retries_ = Item<wxTextCtrl>(res::IDC_LOCK_RETRY_COUNT);
    allowCna_ = Item<wxCheckBox>(res::IDC_ALLOW_8023AD_OVER_CNA);
}

bool CSettings::TransferDataToWindow() {
    // Defaults are filled in where nothing is stored, so the result needs no look.
    tvvt::tvvt_get_custom_settings(&m_settings);
    // Any stored value other than 1 shows as unchecked, and confirming then puts 0 in its place.
    allowCna_->SetValue(m_settings.allow8023adOverCna == 1);
    m_retryCount = m_settings.lockRetryCount;
    retries_->ChangeValue(wxString::Format("%u", m_retryCount));
    FocusItem(res::IDC_LOCK_RETRY_COUNT);
    return true;
}

bool CSettings::TransferDataFromWindow() {
    forms::RetryCountCheck check = forms::CheckLockRetryCountText(toolkit::FromWx(retries_->GetValue()));
    if (check.error != forms::RetryCountError::None) {
        toolkit::ShowError(this, forms::RetryCountErrorText(check.error));
        FocusItem(res::IDC_LOCK_RETRY_COUNT);
        retries_->SelectAll();
        return false;
    }
    // Reached only with a valid count, so a refused text leaves m_settings and m_retryCount as
    // they were.
    m_retryCount = check.count;
    m_settings.lockRetryCount = m_retryCount;
    m_settings.allow8023adOverCna = allowCna_->GetValue() ? 1 : 0;
    return true;
}
