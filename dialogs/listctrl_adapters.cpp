#include "dialogs/listctrl_adapters.h"

#include "tvvtapi/record_lookup.h"
#include "toolkit/wx_text.h"

CListCtrl_Adapters::CListCtrl_Adapters(wxWindow* parent, int id, const wxPoint& at, const wxSize& size, long style)
    : wxListCtrl(parent, id, at, size, style) {}

void CListCtrl_Adapters::Fill(const tvvt::AdaptersList& adapters) {
    DeleteAllItems();
    DeleteAllColumns();
    EnableCheckBoxes(true);
    InsertColumn(0, "Select Adapters", wxLIST_FORMAT_LEFT, 400);
    std::uint32_t count = adapters.count < tvvt::kMaxAdapters ? adapters.count : tvvt::kMaxAdapters;
    for (std::uint32_t i = 0; i < count; ++i)
        InsertItem(static_cast<long>(i), toolkit::ToWx(tvvt::FieldText(adapters.adapters[i].name)));
}
