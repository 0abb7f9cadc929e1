// The Team Data tree (control 1044): what the system knows about the node selected in the Teams
// and Adapters tree, rebuilt on every selection change.
#pragma once

#include <wx/treectrl.h>

class CTreeCtrl_TeamData : public wxTreeCtrl {
public:
    CTreeCtrl_TeamData(wxWindow* parent, int id, const wxPoint& at, const wxSize& size, long style);

    // Deletes every item and sets the background colour.
    void ResetTree();
};
