/*
 * Turns the live windows behind a ScriptRunner into one JSON object, so that a script's effect can
 * be read as data. DumpState puts it together: the helpers look their controls up by resource id
 * at the time of the call and return one section apiece, and the two tree walkers serve both trees
 * of the page. No state is kept between calls, so two dumps differ just where the windows or the
 * runner's records do. As wxWidgets controls are read directly, the calls belong on the GUI
 * thread.
 */
#include "host/dump.h"

#include <functional>

#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "resources/resource_ids.h"
#include "toolkit/ids.h"
#include "toolkit/keyboard.h"
#include "toolkit/tree_item_value.h"

namespace host {

namespace {

// JSON strings have to be UTF-8, so window text passes through here before it is stored.
nlohmann::json Text(const wxString& text) {
    return text.utf8_string();
}

// Bold text is gathered run by run: a bold phrase split into two runs gives two entries. Just the
// paragraphs' direct children are visited.
nlohmann::json HowTo(wxRichTextCtrl& box) {
    wxString text = box.GetValue();
    // A line break reads back as U+001D.
    text.Replace(wxString(wxUniChar(0x1D)), "\n");
    nlohmann::json bold = nlohmann::json::array();
    wxRichTextParagraphLayoutBox& buffer = box.GetBuffer();
    for (wxRichTextObject* paragraph : buffer.GetChildren()) {
        auto* box = dynamic_cast<wxRichTextCompositeObject*>(paragraph);
        if (box == nullptr) continue;
        for (wxRichTextObject* child : box->GetChildren()) {
            auto* run = dynamic_cast<wxRichTextPlainText*>(child);
            if (run == nullptr) continue;
            const wxRichTextAttr& attr = run->GetAttributes();
            // The weight means something only when its flag is set on the run itself. Heavier
            // weights count as bold too: 800 passes, 600 does not.
            if (attr.HasFontWeight() && attr.GetFontWeight() >= wxFONTWEIGHT_BOLD) bold.push_back(Text(run->GetText()));
        }
    }
    // Pairs that begin with a string make nlohmann build an object here, not an array of arrays.
    return {{"text", Text(text)}, {"bold", bold}};
}

nlohmann::json PageJson(ScriptRunner& runner) {
    wxWindow& page = runner.PageWindow();
    nlohmann::json failure = nullptr;
    auto* area = dynamic_cast<wxStaticText*>(page.FindWindow(toolkit::ToWxId(res::IDC_MESSAGE_AREA)));
    // A hidden message area may still hold a label, so its text counts as a failure only while the
    // area is shown.
    if (area && area->IsShown()) failure = Text(area->GetLabel());
    auto* howto = dynamic_cast<wxRichTextCtrl*>(page.FindWindow(toolkit::ToWxId(res::IDC_HOWTO)));
    return {{"failure", failure}, {"howto", howto ? HowTo(*howto) : nlohmann::json(nullptr)}};
}

nlohmann::json TeamDataJson(ScriptRunner& runner) {
    wxWindow& page = runner.PageWindow();
    auto* group = dynamic_cast<wxStaticBox*>(page.FindWindow(toolkit::ToWxId(res::IDC_TEAM_DATA_GROUP)));
    auto* tree = dynamic_cast<wxTreeCtrl*>(page.FindWindow(toolkit::ToWxId(res::IDC_TEAM_DATA_TREE)));
    return {{"caption", group ? Text(group->GetLabelText()) : nlohmann::json(nullptr)},
            {"items", tree ? TreeItemsJson(*tree, tree->GetRootItem()) : nlohmann::json::array()}};
}

nlohmann::json StatusJson(ScriptRunner& runner) {
    auto* bar = dynamic_cast<wxStatusBar*>(runner.PageWindow().FindWindow(toolkit::ToWxId(res::AFX_IDW_STATUS_BAR)));
    if (bar == nullptr) return nullptr;
    nlohmann::json panes = nlohmann::json::array();
    for (int i = 0; i < bar->GetFieldsCount(); ++i) panes.push_back(Text(bar->GetStatusText(i)));
    nlohmann::json gauge = nullptr;
    // The gauge is a child window of the bar, not a pane, so it has to be searched for; without
    // one the value stays null.
    for (wxWindow* child : bar->GetChildren())
        if (auto* g = dynamic_cast<wxGauge*>(child)) gauge = g->GetValue();
    return {{"panes", panes}, {"gauge", gauge}};
}

// Where the keyboard is: the control (a combo's field is the combo), by its system id when it
// has one, and in a tree the item that has the focus.
nlohmann::json FocusJson(ScriptRunner& runner) {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == nullptr) return nullptr;
    wxWindow* control = focus;
    // Focus may sit on an inner window of a composite control, so the walk climbs to the nearest
    // window with a known kind, stopping short of the top-level window. If none has one, the
    // focused window itself is reported.
    for (wxWindow* w = focus; w != nullptr && !w->IsTopLevel(); w = w->GetParent()) {
        if (!toolkit::KindOf(w).empty()) {
            control = w;
            break;
        }
    }
    std::string kind = toolkit::KindOf(control);
    if (kind.empty()) kind = dynamic_cast<wxNotebook*>(control) ? "tabs" : "window";
    int id = control->GetId();
    nlohmann::json focusJson = {
        {"window", wxGetTopLevelParent(control) == &runner.Sheet() ? "sheet" : "dialog"},
        {"id", id > 0 && id < wxID_LOWEST ? nlohmann::json(toolkit::FromWxId(id)) : nlohmann::json(nullptr)},
        {"kind", kind},
        {"text", Text(toolkit::LabelText(*control))},
        {"item", nullptr}};
    if (auto* tree = dynamic_cast<wxTreeCtrl*>(control)) {
        wxTreeItemId item = tree->GetFocusedItem();
        if (item.IsOk()) focusJson["item"] = runner.TreeItemPath(*tree, item);
    }
    return focusJson;
}

}  // namespace

// Lists what lies below `parent`, not `parent` itself, and goes into collapsed items as well.
nlohmann::json TreeItemsJson(wxTreeCtrl& tree, const wxTreeItemId& parent) {
    nlohmann::json items = nlohmann::json::array();
    // An empty tree has no valid root, which yields an empty array.
    if (!parent.IsOk()) return items;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree.GetFirstChild(parent, cookie); item.IsOk();
         item = tree.GetNextChild(parent, cookie)) {
        nlohmann::json entry = {{"text", Text(tree.GetItemText(item))},
                                {"image", tree.GetItemImage(item)},
                                {"expanded", tree.IsExpanded(item)},
                                {"selected", tree.IsSelected(item)},
                                {"children", TreeItemsJson(tree, item)}};
        // A property line says which property it shows, and a team's its value.
        if (auto* property = dynamic_cast<toolkit::TreeItemValue*>(tree.GetItemData(item))) {
            entry["property"] = property->propertyId;
            if (property->value) entry["value"] = *property->value;
        }
        items.push_back(std::move(entry));
    }
    return items;
}

// The labels of the shown items that the tree cuts at its right edge (scrolled to its left end, as
// it opens), in tree order.
nlohmann::json CutItemsJson(wxTreeCtrl& tree) {
    nlohmann::json cut = nlohmann::json::array();
    const int right = tree.GetClientSize().x + tree.GetScrollPos(wxHORIZONTAL) * 10;  // 10 px a scroll unit
    // A std::function lets the lambda call itself by name.
    std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree.GetFirstChild(parent, cookie); item.IsOk();
             item = tree.GetNextChild(parent, cookie)) {
            wxRect text;
            // GetRight is the last pixel inside the rectangle. In an unscrolled tree 200 wide, a
            // label at 150 with width 50 ends at 199 and fits; with width 51 it ends at 200 and is
            // cut.
            if (tree.GetBoundingRect(item, text, true) && text.GetRight() >= right)
                cut.push_back(Text(tree.GetItemText(item)));
            // Children of a collapsed item are not on screen, so they cannot be cut.
            if (tree.IsExpanded(item)) walk(item);
        }
    };
    if (tree.GetRootItem().IsOk()) walk(tree.GetRootItem());
    return cut;
}

nlohmann::json DumpState(ScriptRunner& runner) {
    wxTreeCtrl& teams = runner.PageControl<wxTreeCtrl>(res::IDC_TEAMS_TREE, "Teams and Adapters tree");
    auto* data = dynamic_cast<wxTreeCtrl*>(runner.PageWindow().FindWindow(toolkit::ToWxId(res::IDC_TEAM_DATA_TREE)));
    return {
        {"page", PageJson(runner)},
        {"teams", TreeItemsJson(teams, teams.GetRootItem())},
        {"teamData", TeamDataJson(runner)},
        {"status", StatusJson(runner)},
        {"menus", runner.Interaction().menus},
        {"messages", runner.Interaction().messages},
        {"dialog", DumpDialog(runner)},
        {"focus", FocusJson(runner)},
        {"cut", {{"teams", CutItemsJson(teams)}, {"teamData", data ? CutItemsJson(*data) : nlohmann::json::array()}}}};
}

}  // namespace host
