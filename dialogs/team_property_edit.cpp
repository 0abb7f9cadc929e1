#include "dialogs/team_property_edit.h"

#include "platform/text.h"

#include <memory>

#include "commands/status_bar_progress.h"
#include "dialogs/dialog_edit_property.h"
#include "dialogs/dialog_messages.h"
#include "forms/messages.h"
#include "forms/team_properties.h"
#include "page/busy.h"
#include "page/property_page4.h"
#include "resources/images.h"
#include "toolkit/tree_item_value.h"
#include "toolkit/wx_text.h"
#include "toolkit/wait_cursor.h"
#include "tvvtapi/tvvtapi.h"
#include "views/team_data_lines.h"
#include "views/team_data_tree.h"
#include "views/teams_tree.h"

namespace {

std::u16string Trimmed(std::u16string_view text) {
    std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) return {};
    std::size_t last = text.find_last_not_of(u' ');
    return std::u16string(text.substr(first, last - first + 1));
}

std::u16string Number(std::uint32_t value) { return win::FormatWide(u"%u", value); }

// The Team Data tree's lines under "Properties", one of them edited.
class TreeLines final : public TeamPropertyLines {
public:
    TreeLines(CTreeCtrl_TeamData& tree, const wxTreeItemId& line) : tree_(tree), line_(line) {}
    void Rewrite(const std::u16string& text, std::uint32_t value) override {
        tree_.SetItemText(line_, toolkit::ToWx(text));
        if (auto* data = dynamic_cast<toolkit::TreeItemValue*>(tree_.GetItemData(line_))) data->value = value;
    }
    void SetImage(int image) override {
        tree_.SetItemImage(line_, image);
        tree_.SetItemImage(line_, image, wxTreeItemIcon_Selected);
    }
    void Collect(tvvt::PropertyValues& out) override {
        out = {};
        tree_.CollectTeamProperties(&out, line_);
    }

private:
    CTreeCtrl_TeamData& tree_;
    wxTreeItemId line_;
};

}  // namespace

static_assert(kPropertyLineImage == res::IMG_DATA_LINE && kPropertyLineOutOfRangeImage == res::IMG_OUT_OF_RANGE);

void OnTeamDataLineActivated(CPropertyPage4& page, const wxTreeItemId& line) {
    CTreeCtrl_TeamData* data = page.TeamDataTree();
    CTreeCtrl_TeamsAndAdapters* teams = page.TeamsTree();
    if (data == nullptr || teams == nullptr || !line.IsOk()) return;
    BusyScope busy;
    if (!busy.Acquired()) {
        dlg::ShowError(data, forms::kBusyText);
        return;
    }
    wxTreeItemId parent = data->GetItemParent(line);
    const NodeEntry* node = teams->CurrentNode();
    if (!parent.IsOk() || toolkit::FromWx(data->GetItemText(parent)) != views::kPropertiesRoot || node == nullptr ||
        node->kind != kNodeTeam || node->role != kRoleTeam || node->team == nullptr)
        return;
    auto* value = dynamic_cast<toolkit::TreeItemValue*>(data->GetItemData(line));
    if (value == nullptr || !value->value) return;
    TreeLines lines(*data, line);
    StatusBarProgress progress(page.StatusBar());
    EditTeamProperty(page.GetWindow(), *node->team, toolkit::FromWx(data->GetItemText(line)), *value->value, lines,
                     progress);
}

PropertyEditOutcome EditTeamProperty(wxWindow* owner, const tvvt::TeamRecord& team, const std::u16string& lineText,
                                     std::uint32_t lineValue, TeamPropertyLines& lines, ProgressIndicator& progress) {
    std::size_t colon = lineText.find(u':');
    std::u16string name = Trimmed(std::u16string_view(lineText).substr(0, colon));
    std::u16string shown = colon == std::u16string::npos ? u"" : Trimmed(std::u16string_view(lineText).substr(colon + 1));
    auto table = std::make_unique<tvvt::PropertyTable>();
    if (tvvt::tvvt_get_property_table(table.get()) != tvvt::TVVT_SUCCESS) return PropertyEditOutcome::NotAProperty;
    const tvvt::PropertyDescriptor* d = forms::FindDescriptorByName(*table, name);
    if (d == nullptr) return PropertyEditOutcome::NotAProperty;

    CDialog_EditProperty editor(owner);
    editor.SetProperty(*d, lineValue);
    editor.m_valueText = shown;
    editor.DoModal();
    if (!editor.Chosen()) return PropertyEditOutcome::Unchanged;
    std::uint32_t value = *editor.Chosen();
    if (forms::ValueText(d->id, value) == shown) return PropertyEditOutcome::Unchanged;
    if (forms::TcpOffloadRefused(d->id, team.type, value)) {
        dlg::ShowError(owner, forms::kTcpOffloadRefusedText);
        value = d->defaultValue;
    }
    lines.Rewrite(name + u" : " + forms::ValueText(d->id, value), value);

    auto values = std::make_unique<tvvt::PropertyValues>();
    lines.Collect(*values);
    for (std::uint32_t i = 0; i < forms::ValueCount(*values); ++i) {
        const tvvt::PropertyDescriptor* own = forms::FindDescriptor(*table, values->values[i].id);
        if (own != nullptr && !forms::InRange(*own, values->values[i].value)) {
            lines.SetImage(kPropertyLineOutOfRangeImage);
            dlg::ShowError(owner, u"Value you enterrd for " + name + u" is out of range");
            return PropertyEditOutcome::OutOfRange;
        }
    }
    lines.SetImage(kPropertyLineImage);
    tvvt::ResultCode result;
    {
        toolkit::WaitCursor wait;
        ProgressRun run(progress);
        run.Text(u"Modifying Team Property ...");
        result = tvvt::tvvt_set_team_properties(&team, values.get());
    }
    if (result == tvvt::TVVT_SUCCESS) return PropertyEditOutcome::Applied;
    if (result == tvvt::TVVT_REBOOT_REQUIRED) {
        dlg::ShowWarning(owner, forms::kRebootWarningText);
        return PropertyEditOutcome::Applied;
    }
    // The line shows what the team still has.
    lines.Rewrite(lineText, lineValue);
    dlg::ShowError(owner, u"Error " + Number(result) + u" " + tvvt::tvvt_get_result_text(result) + u" \n");
    return PropertyEditOutcome::Failed;
}
