// The Team Management page at any size: its template's layout is the smallest, and a larger page
// gives the extra width to both trees (half each) and to the how-to box, the extra height to the
// trees. A tree item whose text the tree cuts shows it whole as a tooltip.
#pragma once

#include <functional>

class wxTreeCtrl;
class wxWindow;

// Places the page's controls for the page's present client size.
void LayOutTeamManagement(wxWindow* page, const std::function<wxWindow*(int id)>& control);

// Shows the hovered item's text as the tree's tooltip while the tree cuts it.
void ShowCutItemsAsTooltips(wxTreeCtrl* tree);
