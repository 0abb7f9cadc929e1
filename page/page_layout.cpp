/*
 * Fits the Team Management page's controls to its client size, starting from the rectangles they
 * had when built. Capture must run first to store those rectangles; Apply computes every place
 * afresh from them, so repeated resizes add up no error. Apply and WantTreeWidths both divide the
 * extra width through Shares, whose two wants start at 0 and grow when the trees report missing
 * width. The tooltip helper at the end works on its own.
 */
#include "page/page_layout.h"

#include <utility>

#include <wx/statbox.h>

#include <algorithm>

#include <wx/treectrl.h>

#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/sunken_edge.h"

void TeamManagementLayout::Capture(wxWindow*, const std::function<wxWindow*(int id)>& control) {
    placed_.clear();
    // Each group comes before its tree, because Apply must know a frame's inside before it fits
    // the tree to it. The window pointers are not owned: Apply may run only while the controls
    // exist.
    for (int id : {res::IDC_TEAMS_GROUP, res::IDC_TEAMS_TREE, res::IDC_TEAM_DATA_GROUP, res::IDC_TEAM_DATA_TREE,
                   res::IDC_HOWTO_GROUP, res::IDC_HOWTO, res::IDC_LOGO})
        if (wxWindow* window = control(id)) placed_.push_back({id, window, toolkit::EdgeRect(*window)});
}

std::pair<int, int> TeamManagementLayout::Shares(int dx) const {
    const int wanted = teamsWants_ + dataWants_;
    if (dx < wanted) {
        // With wants of 100 and 300 and dx 200, left is 200 * 100 / 400 = 50 and right 150. Taking
        // right as the remainder loses no pixel to rounding.
        int left = static_cast<int>(static_cast<long long>(dx) * teamsWants_ / wanted);
        return {left, dx - left};
    }
    int left = teamsWants_ + (dx - wanted) / 2;
    return {left, dx - left};
}

void TeamManagementLayout::WantTreeWidths(wxWindow* page, int teamsMore, int dataMore) {
    const toolkit::DialogTemplate* layout = res::FindDialogTemplate(res::IDD_TEAM_MANAGEMENT);
    if (layout == nullptr) return;
    wxRect smallest = toolkit::DialogUnitsToPixels(page, {0, 0, layout->width, layout->height});
    int dx = std::max(0, page->GetClientSize().x - smallest.width);
    // The trees' requests are relative to their present widths, so the share each already has is
    // added to form the new want.
    auto [left, right] = Shares(dx);
    teamsWants_ = left + std::max(0, teamsMore);
    dataWants_ = right + std::max(0, dataMore);
    Apply(page);
}

void TeamManagementLayout::Apply(wxWindow* page) const {
    const toolkit::DialogTemplate* layout = res::FindDialogTemplate(res::IDD_TEAM_MANAGEMENT);
    if (layout == nullptr) return;
    wxRect smallest = toolkit::DialogUnitsToPixels(page, {0, 0, layout->width, layout->height});
    wxSize client = page->GetClientSize();
    // A page smaller than the template counts as no growth, so nothing shrinks below its captured
    // size here.
    const int dx = std::max(0, client.x - smallest.width);
    const int dy = std::max(0, client.y - smallest.height);
    const auto [left, right] = Shares(dx);
    wxRect frames[2];  // the inside of the Teams and the Team Data frames
    for (const Placed& p : placed_) {
        wxRect r = p.rect;
        switch (p.id) {
            case res::IDC_TEAMS_GROUP:
            case res::IDC_TEAMS_TREE:
                r.width += left;
                r.height += dy;
                break;
            case res::IDC_TEAM_DATA_GROUP:
            case res::IDC_TEAM_DATA_TREE:
                r.x += left;
                r.width += right;
                r.height += dy;
                break;
            case res::IDC_LOGO:  // stays at the right end of the page
                r.x += dx;
                break;
            default:  // the how-to box and its group
                r.y += dy;
                r.width += dx;
                break;
        }
        // A tree and its edge stay inside the line its frame draws (the box's label above, its
        // sides around).
        if (auto* box = dynamic_cast<wxStaticBox*>(p.window)) {
            int top = 0, other = 0;
            box->GetBordersForSizer(&top, &other);
            other = std::max(other, 2);  // GTK draws the line on the box's edge: a pixel of space past it
            wxRect inside(r.x + other, r.y + top, r.width - 2 * other, r.height - top - other);
            if (p.id == res::IDC_TEAMS_GROUP) frames[0] = inside;
            if (p.id == res::IDC_TEAM_DATA_GROUP) frames[1] = inside;
        }
        // Without a frame the rectangle is empty, and intersecting with it would collapse the
        // tree.
        if (p.id == res::IDC_TEAMS_TREE && !frames[0].IsEmpty()) r.Intersect(frames[0]);
        if (p.id == res::IDC_TEAM_DATA_TREE && !frames[1].IsEmpty()) r.Intersect(frames[1]);
        toolkit::SetEdgeRect(*p.window, r);
        // A tree scrolls: its best size is the place it is given.
        if (p.id == res::IDC_TEAMS_TREE || p.id == res::IDC_TEAM_DATA_TREE)
            p.window->CacheBestSize(p.window->GetSize());
    }
}

void ShowCutItemsAsTooltips(wxTreeCtrl* tree) {
    tree->Bind(wxEVT_MOTION, [tree](wxMouseEvent& event) {
        event.Skip();
        int flags = 0;
        wxTreeItemId item = tree->HitTest(event.GetPosition(), flags);
        wxString tip;
        wxRect text;
        // In a client area 200 wide the last visible column is 199, so a right edge of 200 counts
        // as cut.
        if (item.IsOk() && tree->GetBoundingRect(item, text, true) && text.GetRight() >= tree->GetClientSize().x)
            tip = tree->GetItemText(item);
        // Motion events come in streams; an unchanged tip is left alone.
        if (tip == tree->GetToolTipText()) return;
        if (tip.empty())
            tree->UnsetToolTip();
        else
            tree->SetToolTip(tip);
    });
}
