#include "views/team_data_tree.h"

CTreeCtrl_TeamData::CTreeCtrl_TeamData(wxWindow* parent, int id, const wxPoint& at, const wxSize& size, long style)
    : wxTreeCtrl(parent, id, at, size, style) {}

void CTreeCtrl_TeamData::ResetTree() {
    DeleteAllItems();
    SetBackgroundColour(wxColour(255, 255, 235));
}
