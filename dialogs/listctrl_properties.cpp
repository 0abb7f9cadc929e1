/*
 * Shows the property table as rows of name and value, and turns the rows back into a value set.
 * Fill and Collect share one order: row i is descriptor i. The raw number is kept as the row's
 * item data beside its display text, and Collect marks rejected rows in invalid_, which Repaint
 * turns into colour.
 */
#include "dialogs/listctrl_properties.h"

#include <memory>

#include "forms/team_properties.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/tvvtapi.h"

namespace {

std::unique_ptr<tvvt::PropertyTable> FetchTable() {
    auto table = std::make_unique<tvvt::PropertyTable>();
    if (tvvt::tvvt_get_property_table(table.get()) != tvvt::TVVT_SUCCESS) return nullptr;
    return table;
}

}  // namespace

CListCtrl_Properties::CListCtrl_Properties(wxWindow* parent, int id, const wxPoint& at, const wxSize& size, long style)
    : wxListCtrl(parent, id, at, size, style) {}

void CListCtrl_Properties::Fill(const tvvt::PropertyValues* chosen) {
    DeleteAllItems();
    DeleteAllColumns();
    InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 100);
    InsertColumn(1, "Value", wxLIST_FORMAT_LEFT, 100);
    // Emptied before the early return, so a failed table read leaves no marks for rows that are
    // gone.
    invalid_.clear();
    std::unique_ptr<tvvt::PropertyTable> table = FetchTable();
    if (!table) return;
    for (std::uint32_t i = 0; i < forms::DescriptorCount(*table); ++i) {
        const tvvt::PropertyDescriptor& d = table->descriptors[i];
        // A null or empty set shows the defaults.
        std::uint32_t value = chosen && chosen->count != 0 ? forms::CurrentValue(d, *chosen) : d.defaultValue;
        long row = InsertItem(static_cast<long>(i), toolkit::ToWx(forms::DisplayName(d)));
        SetRow(row, d.id, value);
    }
    // Sized after the rows are in, because autosizing measures their text.
    SetColumnWidth(0, wxLIST_AUTOSIZE);
    SetColumnWidth(1, wxLIST_AUTOSIZE_USEHEADER);
    invalid_.assign(static_cast<std::size_t>(GetItemCount()), false);
    Repaint();
}

void CListCtrl_Properties::SetRow(long row, std::uint32_t id, std::uint32_t value) {
    SetItem(row, 1, toolkit::ToWx(forms::ValueText(id, value)));
    SetItemData(row, static_cast<long>(value));
}

int CListCtrl_Properties::Collect(tvvt::PropertyValues& out) {
    out.count = 0;
    std::unique_ptr<tvvt::PropertyTable> table = FetchTable();
    if (!table) return 0;
    std::vector<std::uint32_t> rows;
    for (long row = 0; row < GetItemCount(); ++row) rows.push_back(RowValue(row));
    std::vector<std::size_t> bad = forms::CollectValues(*table, rows, out);
    invalid_.assign(static_cast<std::size_t>(GetItemCount()), false);
    for (std::size_t row : bad)
        if (row < invalid_.size()) invalid_[row] = true;
    Repaint();
    return static_cast<int>(bad.size());
}

void CListCtrl_Properties::Repaint() {
    // Sets black as well as red, so a row that has been corrected loses the red at the next pass.
    for (long row = 0; row < GetItemCount(); ++row)
        SetItemTextColour(row, IsRowInvalid(row) ? wxColour(255, 0, 0) : wxColour(0, 0, 0));
    Refresh();
}
