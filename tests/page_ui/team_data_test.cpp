// The Team Data view: what selecting a node shows, against the lines the views build for the same
// records and the same drivers.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/statbox.h>

#include "page/busy.h"
#include "page/zv_config_app.h"
#include "platform/text.h"
#include "resources/images.h"
#include "resources/resource_ids.h"
#include "tests/page_ui/page_fixture.h"
#include "tests/support/process.h"
#include "toolkit/tree_item_value.h"
#include "tvvtapi/tvvtapi.h"
#include "views/team_data_lines.h"
#include "views/team_data_tree.h"
#include "views/teams_tree.h"

namespace {

using Lines = std::vector<std::string>;

using zvtest::Steady;

void FlattenLines(const std::vector<views::DataLine>& lines, int depth, Lines& out) {
    for (const auto& line : lines) {
        std::string text = win::Utf16ToUtf8(line.text);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        out.push_back(std::string(depth * 2, ' ') + Steady(text));
        FlattenLines(line.children, depth + 1, out);
    }
}

Lines Expected(const views::TeamDataSections& s) {
    Lines out;
    for (auto [name, lines] : {std::pair{"Properties", &s.properties}, std::pair{"Information", &s.information},
                               std::pair{"Status", &s.status}}) {
        out.push_back(name);
        FlattenLines(*lines, 1, out);
    }
    return out;
}

class TeamDataTest : public zvtest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        Boot(zvtest::TestProfile("teams.json"));
    }
    CTreeCtrl_TeamData& Data() { return *page_->TeamDataTree(); }
    std::string Caption() {
        return wxControl::RemoveMnemonics(page_->GetDlgItem(res::IDC_TEAM_DATA_GROUP)->GetLabel()).utf8_string();
    }
    void Flatten(const wxTreeItemId& parent, int depth, Lines& out) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId i = Data().GetFirstChild(parent, cookie); i.IsOk(); i = Data().GetNextChild(parent, cookie)) {
            out.push_back(std::string(depth * 2, ' ') + Steady(Data().GetItemText(i).utf8_string()));
            Flatten(i, depth + 1, out);
        }
    }
    Lines Shown() {
        Lines out;
        Flatten(Data().GetRootItem(), 0, out);
        return out;
    }
    const NodeEntry& Select(const std::string& path) {
        wxTreeItemId item = Find(path);
        EXPECT_TRUE(item.IsOk()) << path;
        Tree().SelectItem(item);
        return *Tree().CurrentNode();
    }
};

TEST_F(TeamDataTest, ATeamAnAdapterAndAVirtualAdapterShowWhatTheViewsBuild) {
    OpenPage();
    struct Row {
        const char* path;
        const char* caption;
        bool propertiesSelected;
    } rows[] = {
        {"Teams/Office", "Team Data", true},
        {"Teams/Storage", "Team Data", true},
        {"Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #1", "Adapter Data", true},
        {"Teams/Office/Physical Adapters/Trevik Converged Adapter Partition 2", "Adapter Data", true},
        {"Teams/Storage/Virtual Adapters/Vlan20", "Virtual Data", false},
        {"Trevik Adapters/Trevik Converged Network Adapter", "Team Data", true},
        {"Other Vendor Adapters/Oxbend Fast Ethernet Controller", "Adapter Data", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const NodeEntry& node = Select(row.path);
        Lines shown = Shown();
        views::TeamDataInputs in = node.kind == kNodeTeam ? views::GatherTeamData(node.team)
                                   : node.kind == kNodeAdapter
                                       ? views::GatherAdapterData(node.team, node.adapter)
                                       : views::GatherVirtualData(node.team, node.virtualAdapter);
        EXPECT_EQ(shown, Expected(views::BuildNodeData(static_cast<views::NodeKind>(node.kind), in)));
        EXPECT_EQ(Caption(), row.caption);
        // The roots with their images, Information and Status expanded, every line image 10.
        wxTreeItemId roots[3] = {Data().PropertiesRoot(), Data().InformationRoot(), Data().StatusRoot()};
        const int images[3] = {res::IMG_PROPERTIES, res::IMG_INFORMATION, res::IMG_STATUS};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Data().GetItemImage(roots[i]), images[i]);
            if (i > 0 && Data().ItemHasChildren(roots[i])) {
                EXPECT_TRUE(Data().IsExpanded(roots[i]));
            }
            wxTreeItemIdValue cookie;
            for (wxTreeItemId line = Data().GetFirstChild(roots[i], cookie); line.IsOk();
                 line = Data().GetNextChild(roots[i], cookie))
                EXPECT_EQ(Data().GetItemImage(line), res::IMG_DATA_LINE);
        }
        EXPECT_FALSE(Data().IsExpanded(roots[0]));
        EXPECT_EQ(Data().IsSelected(roots[0]), row.propertiesSelected);
    }
}

TEST_F(TeamDataTest, The8023adTeamShowsItsGroupsAndAMemberItsLacpPartner) {
    OpenPage();
    Select("Teams/Storage");
    Lines team = Shown();
    EXPECT_NE(std::find(team.begin(), team.end(), "  Link Aggregation Groups: 2"), team.end());
    EXPECT_NE(std::find(team.begin(), team.end(), "  Link Aggregation Group 2"), team.end());
    Select("Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #4");
    Lines member = Shown();
    EXPECT_NE(std::find(member.begin(), member.end(), "  LACP Partner Info "), member.end());
    EXPECT_NE(std::find(member.begin(), member.end(), "    Partner's address: 001b2c00000c"), member.end());
}

TEST_F(TeamDataTest, TeamPropertyLinesCarryTheirIdsAndValues) {
    OpenPage();
    Select("Teams/Office");
    std::vector<std::uint32_t> ids;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId line = Data().GetFirstChild(Data().PropertiesRoot(), cookie); line.IsOk();
         line = Data().GetNextChild(Data().PropertiesRoot(), cookie)) {
        auto* data = dynamic_cast<toolkit::TreeItemValue*>(Data().GetItemData(line));
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->value.has_value());
        ids.push_back(data->propertyId);
    }
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 5, 6, 7, 8, 10, 11, 12, 13, 26, 34}));
    // Read back: one value per property of the table, 9 included with its own value.
    wxTreeItemId first = Data().GetFirstChild(Data().PropertiesRoot(), cookie);
    auto values = std::make_unique<tvvt::PropertyValues>();
    EXPECT_EQ(Data().CollectTeamProperties(values.get(), first), 0);
    EXPECT_EQ(values->count, 12u);
    EXPECT_EQ(values->values[5].id, 9u);
    EXPECT_EQ(values->values[5].value, Tree().CurrentNode()->team->properties.values[5].value);
}

TEST_F(TeamDataTest, AFolderEmptiesTheViewAndKeepsTheCaption) {
    OpenPage();
    Select("Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #1");
    Select("Teams/Storage/Physical Adapters");
    EXPECT_EQ(Data().GetCount(), 0u);
    EXPECT_EQ(Caption(), "Adapter Data");
}

TEST_F(TeamDataTest, ASelectionChangeWhileBusyLeavesTheViewAsItWas) {
    OpenPage();
    Select("Teams/Office");
    Lines before = Shown();
    {
        BusyScope busy;
        Tree().SelectItem(Find("Teams/Storage"));
    }
    EXPECT_EQ(SelectedPath(), "Teams/Office");
    EXPECT_EQ(Shown(), before);
}

TEST_F(TeamDataTest, FailedDriverQueriesSayUnknownAndALineFeedIsNotShown) {
    sim::Profile p = zvtest::TestProfile("teams.json");
    for (auto& a : p.adapters)
        if (a.name == u"Trevik Gigabit Server Adapter #4")
            a.bindError = 77;  // no text for it: "Bind Status: Unknown\n"
    Boot(p);
    OpenPage();
    Select("Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #4");
    Lines shown = Shown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "  Bind Status: Unknown"), shown.end());
    // Every vendor request fails from now on: the team's status is not the driver's.
    machine().AddFault({"DeviceIoControl", 31, win::FaultKind::Win32, -1, 0});
    Select("Teams/Storage");
    shown = Shown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "  Link State: Unknown"), shown.end())
        << testing::PrintToString(shown);
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "  Link State: Disconnected"), shown.end());
}

}  // namespace
