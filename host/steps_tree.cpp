// select PATH, menu PATH [ITEM]: the Teams and Adapters tree as a user clicks it.
#include <stdexcept>

#include "host/script_steps.h"
#include "resources/resource_ids.h"

namespace host {

namespace {

wxTreeCtrl& TeamsTree(ScriptRunner& runner) {
    return runner.PageControl<wxTreeCtrl>(res::IDC_TEAMS_TREE, "Teams and Adapters tree");
}

void Select(ScriptRunner& runner, const std::vector<std::string>& args) {
    wxTreeCtrl& tree = TeamsTree(runner);
    wxTreeItemId item = runner.FindTreeItem(tree, args[0]);
    // A click puts the keyboard into the tree too.
    tree.SetFocus();
    tree.SelectItem(item);
    runner.Pump();
    if (tree.GetSelection() != item) throw std::runtime_error("the node " + args[0] + " was not selected (busy?)");
}

void Menu(ScriptRunner& runner, const std::vector<std::string>& args) {
    wxTreeCtrl& tree = TeamsTree(runner);
    wxTreeItemId item = runner.FindTreeItem(tree, args[0]);
    HostInteraction& interaction = runner.Interaction();
    interaction.nextMenu = HostInteraction::MenuRequest{args[0], std::nullopt};
    if (args.size() > 1) interaction.nextMenu->item = args[1];
    // A right click focuses the tree and selects the item, then asks for its menu at the click.
    tree.SetFocus();
    tree.SelectItem(item);
    wxRect rect;
    tree.GetBoundingRect(item, rect, true);
    wxTreeEvent event(wxEVT_TREE_ITEM_MENU, &tree, item);
    event.SetPoint(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
    tree.GetEventHandler()->ProcessEvent(event);
    if (interaction.nextMenu) {
        interaction.nextMenu.reset();
        throw std::runtime_error("no menu opened on " + args[0]);
    }
    runner.Pump();
}

}  // namespace

std::vector<StepDefinition> TreeSteps() {
    return {{"select", 1, 1, &Select}, {"menu", 1, 2, &Menu}};
}

}  // namespace host
