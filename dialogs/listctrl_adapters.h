// The Create Team dialog's check list of adapters: row i is adapter i of the adapters list.
#pragma once

#include <wx/listctrl.h>

#include "tvvtapi/records.h"

class CListCtrl_Adapters : public wxListCtrl {
public:
    CListCtrl_Adapters(wxWindow* parent, int id, const wxPoint& at, const wxSize& size, long style);

    // One unchecked row per adapter, in list order, under the one column "Select Adapters".
    void Fill(const tvvt::AdaptersList& adapters);

private:
    void ShowWholeRows();
    void FitColumn();

    int templateHeight_ = 0;  // the list's least height as the template gives it
};
