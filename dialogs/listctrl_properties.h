// The list of the Advanced Team Properties dialog: one row per descriptor of the property table, in
// table order, with its display name and the text of its value; the value is the row's item data.
// Rows whose value lies outside the descriptor's range show in red after a Collect.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/listctrl.h>

#include "tvvtapi/records.h"

class CListCtrl_Properties : public wxListCtrl {
public:
    CListCtrl_Properties(wxWindow* parent, int id, const wxPoint& at, const wxSize& size, long style);

    // Rebuilds the rows from the property table and the values chosen so far (`chosen`, paired by
    // property id), or the defaults when there are none. Empty when the table cannot be read.
    void Fill(const tvvt::PropertyValues* chosen);
    // One record per descriptor from the rows into `out`; returns the rows out of range (marked).
    int Collect(tvvt::PropertyValues& out);

    std::uint32_t RowValue(long row) const { return static_cast<std::uint32_t>(GetItemData(row)); }
    void SetRow(long row, std::uint32_t id, std::uint32_t value);
    bool IsRowInvalid(long row) const {
        return row >= 0 && static_cast<std::size_t>(row) < invalid_.size() && invalid_[row];
    }

private:
    void Repaint();
    std::vector<bool> invalid_;
};
