#include "dialogs/listctrl_adapters.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "toolkit/accessible_items.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/record_lookup.h"

CListCtrl_Adapters::CListCtrl_Adapters(wxWindow* parent, int id, const wxPoint& at, const wxSize& size, long style)
    : wxListCtrl(parent, id, at, size, style) {
    // A reader's toggle of a row is a click on its check box.
    toolkit::ExposeCheckList(*this, [this](long row) {
        if (row < GetItemCount() && IsEnabled()) CheckItem(row, !IsItemChecked(row));
    });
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
    // As many whole rows as the template's height holds, however many adapters there are: the
    // dialog is laid out the same for one adapter and for forty-eight (a scroll bar shows the
    // rest), and no row is cut in half at the bottom.
    wxRect row;
    if (GetItemCount() == 0 || !GetItemRect(0, row) || row.height <= 0) return;
    if (templateHeight_ == 0) templateHeight_ = GetMinSize().y;
    int frame = GetSize().y - GetClientSize().y;
    int rows = std::max(1, (templateHeight_ - frame - 2) / row.height);
    int height = rows * row.height + frame + 2;
    wxSize least = GetMinSize();
    if (least.y == height) return;
    SetMinSize(wxSize(least.x, height));
    if (wxWindow* top = wxGetTopLevelParent(this); top && top->GetSizer()) top->GetSizer()->SetSizeHints(top);
}
