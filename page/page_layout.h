// The Team Management page at any size: its template's layout is the smallest, and a larger page
// gives the extra width first to each tree up to what its longest line wants (shared by that
// measure when there is less), the rest to both trees (half each), all of it to the how-to box, the extra height to the
// trees; the logo keeps to the right end. A tree item whose text the tree cuts shows it whole as a tooltip.
#pragma once

#include <functional>
#include <vector>

#include <wx/gdicmn.h>

class wxTreeCtrl;
class wxWindow;

// The controls' places at the smallest size, as the page was built, and their places at any size.
class TeamManagementLayout {
public:
    // Takes the controls' places as built (at the template's size).
    void Capture(wxWindow* page, const std::function<wxWindow*(int id)>& control);
    // Places them for the page's present client size.
    void Apply(wxWindow* page) const;
    // The trees want that many pixels more than they have at the page's present size.
    void WantTreeWidths(wxWindow* page, int teamsMore, int dataMore);

private:
    struct Placed {
        int id;
        wxWindow* window;
        wxRect rect;
    };
    // The extra width of the page that goes to each tree.
    std::pair<int, int> Shares(int dx) const;

    std::vector<Placed> placed_;
    int teamsWants_ = 0, dataWants_ = 0;  // extra width each tree takes first
};

// Shows the hovered item's text as the tree's tooltip while the tree cuts it.
void ShowCutItemsAsTooltips(wxTreeCtrl* tree);
