// The Team Data tree (control 1044): what the system knows about the node selected in the Teams
// and Adapters tree, rebuilt on every selection change from the records, the property tables and
// the drivers' live status.
#pragma once

#include <vector>

#include <wx/treectrl.h>

#include "tvvtapi/records.h"
#include "views/team_data_lines.h"

class CTreeCtrl_TeamData : public wxTreeCtrl {
public:
    CTreeCtrl_TeamData(wxWindow* parent, int id, const wxPoint& at, const wxSize& size, long style);

    // Deletes every item and sets the background colour.
    void ResetTree();
    // Each shows the tree a rebuild gives; the records belong to the global lists. The items are
    // kept and changed where they differ when the selection is the one a rebuild leaves.
    void ShowTeamData(const tvvt::TeamRecord* team);
    void ShowAdapterData(const tvvt::TeamRecord* team, const tvvt::AdapterRecord* adapter);
    void ShowVirtualData(const tvvt::TeamRecord* team, const tvvt::VirtualRecord* virtualAdapter);
    // The tree from sections already built (the fills above end here).
    void ShowSections(views::NodeKind kind, const views::TeamDataSections& sections);

    // Reads the team property lines (the siblings of `line`) back into `out`: one value per
    // property of the table, paired by property id; a property without a line keeps the team's
    // current value. Returns how many line values lie outside their range; 0 (and `out` as it
    // was) when the property table cannot be read.
    int CollectTeamProperties(tvvt::PropertyValues* out, const wxTreeItemId& line);

    // How wide the tree's client area must be for every line of `sections` to show whole, at the
    // tree's font and indent.
    int WidthFor(const views::TeamDataSections& sections);

    // The three roots, once a fill has made them.
    wxTreeItemId PropertiesRoot() const { return roots_[0]; }
    wxTreeItemId InformationRoot() const { return roots_[1]; }
    wxTreeItemId StatusRoot() const { return roots_[2]; }

private:
    void AddLines(const wxTreeItemId& parent, const std::vector<views::DataLine>& lines);
    bool CanKeepItems(views::NodeKind kind) const;
    // Makes the children of `parent` the lines, keeping items by position.
    void SyncLines(const wxTreeItemId& parent, const std::vector<views::DataLine>& lines, bool expanded);
    void SetLine(const wxTreeItemId& item, const views::DataLine& line);

    wxTreeItemId roots_[3];
    // What the last rebuild left selected and focused, for its kind of node.
    views::NodeKind rebuiltKind_ = views::NodeKind::Team;
    wxTreeItemId rebuiltFocus_, rebuiltSelection_;
    // The team whose property lines are shown (for CollectTeamProperties).
    const tvvt::TeamRecord* team_ = nullptr;
};
