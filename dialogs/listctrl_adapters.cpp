#include "dialogs/listctrl_adapters.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "toolkit/wx_text.h"
#include "tvvtapi/record_lookup.h"

CListCtrl_Adapters::CListCtrl_Adapters(wxWindow* parent, int id, const wxPoint& at, const wxSize& size, long style)
    : wxListCtrl(parent, id, at, size, style) {
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { FitColumn(); });
    });
}

void CListCtrl_Adapters::FitColumn() {
    // The one column as wide as the rows' area, the vertical scroll bar's room taken off when it
    // shows: no horizontal scroll bar over the last row, a long name cut with "..." instead.
    if (GetColumnCount() == 0) return;
    int width = GetClientSize().x;
    if (width > 0 && GetColumnWidth(0) != width) SetColumnWidth(0, width);
}

void CListCtrl_Adapters::Fill(const tvvt::AdaptersList& adapters) {
    DeleteAllItems();
    DeleteAllColumns();
    EnableCheckBoxes(true);
    InsertColumn(0, "Select Adapters", wxLIST_FORMAT_LEFT, 400);
    std::uint32_t count = adapters.count < tvvt::kMaxAdapters ? adapters.count : tvvt::kMaxAdapters;
    for (std::uint32_t i = 0; i < count; ++i)
        InsertItem(static_cast<long>(i), toolkit::ToWx(tvvt::FieldText(adapters.adapters[i].name)));
    ShowWholeRows();
    FitColumn();
}

void CListCtrl_Adapters::ShowWholeRows() {
    // Tall enough for every row up to a dozen, else for a dozen whole rows and a scroll bar: never a
    // row cut in half at the bottom.
    constexpr int kMostRowsShown = 12;
    wxRect row;
    if (GetItemCount() == 0 || !GetItemRect(0, row) || row.height <= 0) return;
    int rows = std::min(std::max(GetItemCount(), 1), kMostRowsShown);
    int frame = GetSize().y - GetClientSize().y;
    int height = rows * row.height + frame + 2;
    wxSize least = GetMinSize();
    SetMinSize(wxSize(least.x, std::max(height, least.y)));
    if (wxWindow* top = wxGetTopLevelParent(this); top && top->GetSizer()) top->GetSizer()->SetSizeHints(top);
}
