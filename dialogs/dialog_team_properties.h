// The Advanced Team Properties dialog (template 137): every property of the property table with the
// value chosen so far, edited one by one; the result stays in the values it was handed (the page's
// pTeamProperties).
#pragma once

#include <cstdint>

#include "toolkit/dialog.h"
#include "tvvtapi/records.h"

class CListCtrl_Properties;
class wxListEvent;

class CDialog_TeamProperties : public toolkit::CDialog {
public:
    // `values`: the place of the values chosen so far (made when null); `teamType`: the type of the
    // team they are for.
    CDialog_TeamProperties(wxWindow* parent, tvvt::PropertyValues*& values, std::uint32_t teamType);

    CListCtrl_Properties* List() const { return list_; }

protected:
    bool TransferDataToWindow() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnRowActivated(wxListEvent& event);
    void OnReset();

    tvvt::PropertyValues*& values_;
    std::uint32_t teamType_;
    CListCtrl_Properties* list_ = nullptr;
};
