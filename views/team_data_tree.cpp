#include "views/team_data_tree.h"

#include <algorithm>
#include <functional>

#include "forms/property_pairing.h"
#include "resources/images.h"
#include "toolkit/light_box.h"
#include "toolkit/tree_item_value.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/tvvtapi.h"
#include "views/ui_trace.h"

namespace {

// A line feed some texts end in is the driver message's, not something to draw.
wxString Shown(const std::u16string& text) {
    std::u16string shown = text;
    while (!shown.empty() && (shown.back() == u'\n' || shown.back() == u'\r')) shown.pop_back();
    return toolkit::ToWx(shown);
}

}  // namespace

CTreeCtrl_TeamData::CTreeCtrl_TeamData(wxWindow* parent, int id, const wxPoint& at, const wxSize& size, long style)
    : wxTreeCtrl(parent, id, at, size, style) {}

void CTreeCtrl_TeamData::ResetTree() {
    DeleteAllItems();
    for (wxTreeItemId& root : roots_) root = wxTreeItemId();
    team_ = nullptr;
    toolkit::PaintLight(*this);
}

void CTreeCtrl_TeamData::AddLines(const wxTreeItemId& parent, const std::vector<views::DataLine>& lines) {
    for (const views::DataLine& line : lines) {
        // The tree takes ownership of the data object. A line with a property id gets one even
        // when it has no value; a line without an id gets none.
        wxTreeItemData* data = line.propertyId ? new toolkit::TreeItemValue(*line.propertyId, line.value) : nullptr;
        wxTreeItemId item = AppendItem(parent, Shown(line.text), res::IMG_DATA_LINE, res::IMG_DATA_LINE, data);
        AddLines(item, line.children);
    }
}

void CTreeCtrl_TeamData::SetLine(const wxTreeItemId& item, const views::DataLine& line) {
    wxString text = Shown(line.text);
    // Text and images are written only when they differ, so an unchanged line causes no redraw.
    if (GetItemText(item) != text) SetItemText(item, text);
    if (GetItemImage(item) != res::IMG_DATA_LINE || GetItemImage(item, wxTreeItemIcon_Selected) != res::IMG_DATA_LINE) {
        SetItemImage(item, res::IMG_DATA_LINE);
        SetItemImage(item, res::IMG_DATA_LINE, wxTreeItemIcon_Selected);
    }
    // An existing object is overwritten when the line has an id. Otherwise one is created for a
    // line that gained an id, or removed from a line that lost it; with neither id nor data
    // nothing happens.
    auto* data = dynamic_cast<toolkit::TreeItemValue*>(GetItemData(item));
    if (line.propertyId && data != nullptr) {
        data->propertyId = *line.propertyId;
        data->value = line.value;
    } else if (line.propertyId || GetItemData(item) != nullptr) {
        // The tree does not delete the data an item is given instead.
        wxTreeItemData* old = GetItemData(item);
        SetItemData(item, line.propertyId ? new toolkit::TreeItemValue(*line.propertyId, line.value) : nullptr);
        delete old;
    }
}

void CTreeCtrl_TeamData::SyncLines(const wxTreeItemId& parent, const std::vector<views::DataLine>& lines,
                                   bool expanded) {
    wxTreeItemIdValue cookie;
    wxTreeItemId item = GetFirstChild(parent, cookie);
    std::size_t kept = 0;
    for (; kept < lines.size() && item.IsOk(); ++kept, item = GetNextChild(parent, cookie)) {
        SetLine(item, lines[kept]);
        SyncLines(item, lines[kept].children, false);
    }
    // Lines past the kept ones are gone (taken first: the cookie counts positions); lines past
    // the items are new.
    std::vector<wxTreeItemId> gone;
    for (; item.IsOk(); item = GetNextChild(parent, cookie)) gone.push_back(item);
    for (const wxTreeItemId& g : gone) Delete(g);
    if (kept < lines.size()) {
        std::vector<views::DataLine> added(lines.begin() + static_cast<std::ptrdiff_t>(kept), lines.end());
        AddLines(parent, added);
    }
    // As a rebuild leaves it: only the roots it expands are open, and only when they have lines.
    if (expanded && !lines.empty()) {
        Expand(parent);
    } else if (IsExpanded(parent)) {
        Collapse(parent);
    }
}

// Team and adapter nodes may reuse each other's items, since both rebuilds end with the Properties
// root selected. A virtual node ends with nothing selected, so switching to or from one forces a
// rebuild. So does an invalid root, as before the first fill.
bool CTreeCtrl_TeamData::CanKeepItems(views::NodeKind kind) const {
    // The selection and the focus a rebuild of the same kind leaves; any other is left to a
    // rebuild to reset.
    if (!roots_[0].IsOk() || (kind == views::NodeKind::Virtual) != (rebuiltKind_ == views::NodeKind::Virtual))
        return false;
    if (GetFocusedItem() != rebuiltFocus_ || GetSelection() != rebuiltSelection_) return false;
    return kind == views::NodeKind::Virtual ? !IsSelected(roots_[0]) : IsSelected(roots_[0]);
}

void CTreeCtrl_TeamData::ShowSections(views::NodeKind kind, const views::TeamDataSections& sections) {
    const tvvt::TeamRecord* team = team_;
    const std::vector<views::DataLine>* lines[3] = {&sections.properties, &sections.information, &sections.status};
    if (CanKeepItems(kind)) {
        // The same items as a rebuild, changed only where they differ: nothing to draw when the
        // watcher's refresh finds the node as it was.
        team_ = kind == views::NodeKind::Team ? team : nullptr;
        toolkit::PaintLight(*this);
        for (int i = 0; i < 3; ++i) SyncLines(roots_[i], *lines[i], i > 0);
        if (kind != views::NodeKind::Virtual) EnsureVisible(roots_[0]);
        return;
    }
    ResetTree();
    team_ = kind == views::NodeKind::Team ? team : nullptr;
    wxTreeItemId hidden = AddRoot(wxString());
    const int images[3] = {res::IMG_PROPERTIES, res::IMG_INFORMATION, res::IMG_STATUS};
    const char16_t* names[3] = {views::kPropertiesRoot, views::kInformationRoot, views::kStatusRoot};
    for (int i = 0; i < 3; ++i) roots_[i] = AppendItem(hidden, toolkit::ToWx(names[i]), images[i], images[i]);
    for (int i = 0; i < 3; ++i) AddLines(roots_[i], *lines[i]);
    Expand(roots_[1]);
    Expand(roots_[2]);
    // Teams and adapters start at their properties; virtual adapters have none to start at.
    if (kind == views::NodeKind::Virtual)
        UnselectAll();
    else
        SelectItem(roots_[0]);
    rebuiltKind_ = kind;
    rebuiltFocus_ = GetFocusedItem();
    rebuiltSelection_ = GetSelection();
}

int CTreeCtrl_TeamData::WidthFor(const views::TeamDataSections& sections) {
    // Where a root's text starts, as the tree draws it; a tree with no items yet is measured as
    // one whose roots have an image.
    int start = GetIndent() + 16 + 6;
    wxRect rect;
    if (roots_[0].IsOk() && GetBoundingRect(roots_[0], rect, true)) start = rect.x + GetScrollPos(wxHORIZONTAL);
    // As the tree measures an item: a few pixels past its text, or a scroll bar shows for them.
    const int margin = 2 * static_cast<int>(GetIndent());
    int widest = 0;
    std::function<void(const std::vector<views::DataLine>&, int)> measure = [&](const auto& lines, int depth) {
        for (const views::DataLine& line : lines) {
            wxString text = toolkit::ToWx(line.text);
            while (text.EndsWith("\n")) text.RemoveLast();
            widest = std::max(widest, start + depth * static_cast<int>(GetIndent()) + GetTextExtent(text).x + margin);
            measure(line.children, depth + 1);
        }
    };
    for (const auto* lines : {&sections.properties, &sections.information, &sections.status}) measure(*lines, 1);
    return widest;
}

void CTreeCtrl_TeamData::ShowTeamData(const tvvt::TeamRecord* team) {
    views::TeamDataInputs in = views::GatherTeamData(team);
    // Has to be set before ShowSections, which keeps it only for team nodes. The adapter and
    // virtual fills leave it alone and ShowSections clears it for them.
    team_ = team;
    ShowSections(views::NodeKind::Team, views::BuildTeamData(in));
}

void CTreeCtrl_TeamData::ShowAdapterData(const tvvt::TeamRecord* team, const tvvt::AdapterRecord* adapter) {
    views::TeamDataInputs in = views::GatherAdapterData(team, adapter);
    ShowSections(views::NodeKind::Adapter, views::BuildAdapterData(in));
}

void CTreeCtrl_TeamData::ShowVirtualData(const tvvt::TeamRecord* team, const tvvt::VirtualRecord* virtualAdapter) {
    views::TeamDataInputs in = views::GatherVirtualData(team, virtualAdapter);
    ShowSections(views::NodeKind::Virtual, views::BuildVirtualData(in));
}

int CTreeCtrl_TeamData::CollectTeamProperties(tvvt::PropertyValues* out, const wxTreeItemId& line) {
    if (out == nullptr || !line.IsOk()) return 0;
    auto table = std::make_unique<tvvt::PropertyTable>();
    if (tvvt::tvvt_get_property_table(table.get()) != tvvt::TVVT_SUCCESS) return 0;
    std::vector<forms::PropertyLineValue> lines;
    wxTreeItemId parent = GetItemParent(line);
    wxTreeItemIdValue cookie;
    // Walks all children of the line's parent, so any one property line is enough to collect the
    // whole set.
    for (wxTreeItemId item = GetFirstChild(parent, cookie); item.IsOk(); item = GetNextChild(parent, cookie)) {
        auto* data = dynamic_cast<toolkit::TreeItemValue*>(GetItemData(item));
        // Lines without a stored value are left out, and the pairing treats their properties as
        // having no line.
        if (data == nullptr || !data->value) continue;
        lines.push_back({data->propertyId, *data->value});
        views::UiTrace(u"Checking %s %d \t", toolkit::FromWx(GetItemText(item)).c_str(), *data->value);
    }
    static const tvvt::PropertyValues kNone{};
    // With no team shown, the fallback is an empty set of values instead of a null dereference.
    const tvvt::PropertyValues& current = team_ ? team_->properties : kNone;
    std::vector<forms::OutOfRange> wrong = forms::PairPropertyValues(*table, current, lines, *out);
    return static_cast<int>(wrong.size());
}
