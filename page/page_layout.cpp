#include "page/page_layout.h"

#include <algorithm>

#include <wx/treectrl.h>

#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "toolkit/dialog_builder.h"

void LayOutTeamManagement(wxWindow* page, const std::function<wxWindow*(int id)>& control) {
    const toolkit::DialogTemplate* found = res::FindDialogTemplate(res::IDD_TEAM_MANAGEMENT);
    if (found == nullptr) return;
    const toolkit::DialogTemplate& layout = *found;
    wxRect smallest = toolkit::DialogUnitsToPixels(page, {0, 0, layout.width, layout.height});
    wxSize client = page->GetClientSize();
    const int dx = std::max(0, client.x - smallest.width);
    const int dy = std::max(0, client.y - smallest.height);
    const int left = dx / 2, right = dx - dx / 2;
    for (const auto& item : layout.controls) {
        wxWindow* window = control(item.id);
        if (window == nullptr) continue;
        wxRect r = toolkit::DialogUnitsToPixels(page, item.rect);
        switch (item.id) {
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
            case res::IDC_HOWTO_GROUP:
            case res::IDC_HOWTO:
                r.y += dy;
                r.width += dx;
                break;
            default:
                continue;
        }
        if (window->GetRect() != r) window->SetSize(r);
    }
}

void ShowCutItemsAsTooltips(wxTreeCtrl* tree) {
    tree->Bind(wxEVT_MOTION, [tree](wxMouseEvent& event) {
        event.Skip();
        int flags = 0;
        wxTreeItemId item = tree->HitTest(event.GetPosition(), flags);
        wxString tip;
        wxRect text;
        if (item.IsOk() && tree->GetBoundingRect(item, text, true) &&
            text.GetRight() >= tree->GetClientSize().x)
            tip = tree->GetItemText(item);
        if (tip == tree->GetToolTipText()) return;
        if (tip.empty())
            tree->UnsetToolTip();
        else
            tree->SetToolTip(tip);
    });
}
