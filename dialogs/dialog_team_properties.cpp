/*
 * Lets the user edit a team's property values row by row. The list holds the working values:
 * activating a row runs CDialog_EditProperty for it and writes the result back to that row alone,
 * and OK collects all rows into the set behind values_. List positions match positions in the
 * property table, which the row handler relies on to find the descriptor.
 */
#include "dialogs/dialog_team_properties.h"

#include <memory>

#include "dialogs/dialog_edit_property.h"
#include "dialogs/listctrl_properties.h"
#include "forms/team_properties.h"
#include "resources/dialog_templates.h"
#include "resources/team_dialog_ids.h"
#include "toolkit/message.h"
#include "tvvtapi/tvvtapi.h"

using namespace res;

namespace {

toolkit::ControlFactory Factory() {
    return {{IDC_TP_LIST, [](wxWindow* parent, int id, const wxRect& r, long style) -> wxWindow* {
                 return new CListCtrl_Properties(parent, id, r.GetPosition(), r.GetSize(),
                                                 style | wxLC_HRULES | wxLC_VRULES);
             }}};
}

}  // namespace

CDialog_TeamProperties::CDialog_TeamProperties(wxWindow* parent, tvvt::PropertyValues*& values, std::uint32_t teamType)
    : CDialog(parent, *FindDialogTemplate(IDD_TEAM_PROPERTIES), Factory()), values_(values), teamType_(teamType) {
    list_ = Item<CListCtrl_Properties>(IDC_TP_LIST);
    OnControl(wxEVT_LIST_ITEM_ACTIVATED, IDC_TP_LIST, [this](wxListEvent& e) { OnRowActivated(e); });
    OnControl(wxEVT_BUTTON, IDC_TP_RESET, [this](wxCommandEvent&) { OnReset(); });
}

bool CDialog_TeamProperties::TransferDataToWindow() {
    list_->Fill(values_);
    return true;
}

void CDialog_TeamProperties::OnRowActivated(wxListEvent&) {
    // The first selected row; a double click beside the rows selects none and does nothing.
    long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return;
    auto table = std::make_unique<tvvt::PropertyTable>();
    if (tvvt::tvvt_get_property_table(table.get()) != tvvt::TVVT_SUCCESS) return;
    if (static_cast<std::uint32_t>(row) >= forms::DescriptorCount(*table)) return;
    // d refers into table, so the table must live until the last use of d, after the editor has
    // closed.
    const tvvt::PropertyDescriptor& d = table->descriptors[row];
    CDialog_EditProperty editor(this);
    editor.SetProperty(d, list_->RowValue(row));
    editor.m_row = row;
    editor.DoModal();
    if (!editor.Chosen()) return;
    std::uint32_t value = *editor.Chosen();
    // A refused value is replaced with the property's default, not with the one the row had
    // before.
    if (forms::TcpOffloadRefused(d.id, teamType_, value)) {
        toolkit::ShowError(this, forms::kTcpOffloadRefusedText);
        value = d.defaultValue;
    }
    list_->SetRow(row, d.id, value);
}

void CDialog_TeamProperties::OnReset() {
    // An empty set has a count of zero, for which Fill shows each property's default.
    if (tvvt::PropertyValues* values = forms::EnsureTeamProperties(values_)) *values = {};
    list_->Fill(values_);
}

void CDialog_TeamProperties::OnOK() {
    // values_ refers to the caller's pointer, so a set made here is seen by the caller too.
    tvvt::PropertyValues* values = forms::EnsureTeamProperties(values_);
    if (values == nullptr) return;
    // Out-of-range rows now show in red; the dialog stays open for them.
    if (list_->Collect(*values) > 0) return;
    EndDialog(toolkit::IDOK);
}

void CDialog_TeamProperties::OnCancel() {
    // Back to the values the dialog started with.
    list_->Fill(values_);
    if (tvvt::PropertyValues* values = forms::EnsureTeamProperties(values_)) list_->Collect(*values);
    EndDialog(toolkit::IDCANCEL);
}
