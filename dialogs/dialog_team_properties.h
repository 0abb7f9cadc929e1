// The Advanced Team Properties dialog (template 137): every property of the property table with the
// value chosen so far, edited one by one; the result stays in g_TheApp.pTeamProperties.
#pragma once

#include <cstdint>

#include "toolkit/dialog.h"

class CListCtrl_Properties;
class wxListEvent;

class CDialog_TeamProperties : public toolkit::CDialog {
public:
    explicit CDialog_TeamProperties(wxWindow* parent);

    // Set by the opener: the type of the team the values are for.
    std::uint32_t m_teamType = 1;

    CListCtrl_Properties* List() const { return list_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnRowActivated(wxListEvent& event);
    void OnReset();

    CListCtrl_Properties* list_ = nullptr;
};
