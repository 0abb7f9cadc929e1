// The Team Data view: what selecting a node shows, against the lines the views build for the same
// records and the same drivers.
#include <gtest/gtest.h>

#include <functional>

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

// Walks depth first, each line before its children, two blanks per level, the same order and
// indent that Flatten gives the items of the tree. Both pass each text through Steady, so the two
// lists can be compared line by line.
void FlattenLines(const std::vector<views::DataLine>& lines, int depth, Lines& out) {
    for (const auto& line : lines) {
        // A section's text may end in a line feed, as "Link State: Connected\n" does, while the
        // tree shows the line without it, so the line feeds at the end are dropped before
        // comparing.
        std::string text = win::Utf16ToUtf8(line.text);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        out.push_back(std::string(depth * 2, ' ') + Steady(text));
        FlattenLines(line.children, depth + 1, out);
    }
}

// Builds the list Shown() must give. The section names stand at depth 0 and their lines start at
// depth 1. A name is listed even when its section is empty, so the tree has to keep all three
// roots in this order.
Lines Expected(const views::TeamDataSections& s) {
    Lines out;
    // The pairs hold pointers to the sections, so no section is copied.
    for (auto [name, lines] : {std::pair{"Properties", &s.properties}, std::pair{"Information", &s.information},
                               std::pair{"Status", &s.status}}) {
        out.push_back(name);
        FlattenLines(*lines, 1, out);
    }
    return out;
}

// Boots the profile for each test but opens no page, so a test calls OpenPage() before it uses the
// helpers below. A test that needs another profile boots again before opening the page.
class TeamDataTest : public zvtest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        Boot(zvtest::TestProfile("teams.json"));
    }
    // Goes through page_, so it is valid only while a page is open.
    CTreeCtrl_TeamData& Data() { return *page_->TeamDataTree(); }
    // The mnemonic mark is taken out of the label, so a test compares just the words of the
    // caption.
    std::string Caption() {
        return wxControl::RemoveMnemonics(page_->GetDlgItem(res::IDC_TEAM_DATA_GROUP)->GetLabel()).utf8_string();
    }
    // The counterpart of FlattenLines for the items on the screen. Each call has its own cookie,
    // so going down into the children doesn't disturb the walk over the parent's items.
    void Flatten(const wxTreeItemId& parent, int depth, Lines& out) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId i = Data().GetFirstChild(parent, cookie); i.IsOk(); i = Data().GetNextChild(parent, cookie)) {
            out.push_back(std::string(depth * 2, ' ') + Steady(Data().GetItemText(i).utf8_string()));
            Flatten(i, depth + 1, out);
        }
    }
    // Starts below the tree's root item, which is not listed itself. Properties, Information and
    // Status therefore come out at depth 0 with no indent, as in Expected.
    Lines Shown() {
        Lines out;
        Flatten(Data().GetRootItem(), 0, out);
        return out;
    }
    // Selects through the tree control as a user would, so the page's own handling fills the Team
    // Data view. A path that isn't found is recorded as a failure. The result is the tree's
    // current node, so the tree must have accepted the selection: it refuses one while the page is
    // busy.
    const NodeEntry& Select(const std::string& path) {
        wxTreeItemId item = Find(path);
        EXPECT_TRUE(item.IsOk()) << path;
        Tree().SelectItem(item);
        return *Tree().CurrentNode();
    }
};

// Gathers the data again after each selection and builds the lines with the views' own functions,
// so no expected text is written down here. What is tested is that the page asks for the right
// kind of data and puts all of it into the tree.
TEST_F(TeamDataTest, ATeamAnAdapterAndAVirtualAdapterShowWhatTheViewsBuild) {
    OpenPage();
    struct Row {
        const char* path;
        const char* caption;
        // Whether the Properties root is selected once the node is shown. Only the virtual adapter
        // row expects it not to be.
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
        // The gatherer goes by the kind of the node: a team needs only its team record, an adapter
        // its team and its adapter record. Every other kind is taken as a virtual adapter, so a
        // folder must not be put into the table above.
        views::TeamDataInputs in = node.kind == kNodeTeam ? views::GatherTeamData(node.team)
                                   : node.kind == kNodeAdapter
                                       ? views::GatherAdapterData(node.team, node.adapter)
                                       : views::GatherVirtualData(node.team, node.virtualAdapter);
        // The cast needs the kNode constants and views::NodeKind to have the same numbers for the
        // same kinds.
        EXPECT_EQ(shown, Expected(views::BuildNodeData(static_cast<views::NodeKind>(node.kind), in)));
        EXPECT_EQ(Caption(), row.caption);
        // The roots with their images, Information and Status expanded, every line image 10.
        wxTreeItemId roots[3] = {Data().PropertiesRoot(), Data().InformationRoot(), Data().StatusRoot()};
        // In the order of roots above, as the loop pairs them by index.
        const int images[3] = {res::IMG_PROPERTIES, res::IMG_INFORMATION, res::IMG_STATUS};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Data().GetItemImage(roots[i]), images[i]);
            // A root without lines has nothing to expand, so an empty Information or Status is
            // passed over. Properties, at index 0, follows another rule and is checked after the
            // loop.
            if (i > 0 && Data().ItemHasChildren(roots[i])) {
                EXPECT_TRUE(Data().IsExpanded(roots[i]));
            }
            wxTreeItemIdValue cookie;
            // Looks only at the lines directly under a root, not at their children.
            for (wxTreeItemId line = Data().GetFirstChild(roots[i], cookie); line.IsOk();
                 line = Data().GetNextChild(roots[i], cookie))
                EXPECT_EQ(Data().GetItemImage(line), res::IMG_DATA_LINE);
        }
        // Properties stays closed even when it has lines, unlike the other two roots.
        EXPECT_FALSE(Data().IsExpanded(roots[0]));
        EXPECT_EQ(Data().IsSelected(roots[0]), row.propertiesSelected);
    }
}

// Items, texts, images, data, expansion, selection and focus, as the dump sees them.
std::string TreeState(CTreeCtrl_TeamData& tree, const wxTreeItemId& parent, int depth = 0) {
    // One line of text per item, so two trees are equal when their strings are, and a failed
    // comparison prints the items that differ.
    std::string out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId i = tree.GetFirstChild(parent, cookie); i.IsOk(); i = tree.GetNextChild(parent, cookie)) {
        out += std::string(depth * 2, ' ') + tree.GetItemText(i).utf8_string() + " [" +
               std::to_string(tree.GetItemImage(i)) + "/" +
               std::to_string(tree.GetItemImage(i, wxTreeItemIcon_Selected)) + "]";
        // Tells three cases apart: a property with id 5 and value 0 gives " id 5 = 0", a property
        // with id 9 and no value gives " id 9", and a line without data gives nothing. A value of
        // zero is thus not mistaken for a missing one.
        if (auto* data = dynamic_cast<toolkit::TreeItemValue*>(tree.GetItemData(i)))
            out += " id " + std::to_string(data->propertyId) +
                   (data->value ? " = " + std::to_string(*data->value) : std::string());
        else if (tree.GetItemData(i) != nullptr)
            out += " other data";
        if (tree.IsExpanded(i)) out += " expanded";
        if (tree.IsSelected(i)) out += " selected";
        if (tree.GetFocusedItem() == i) out += " focused";
        // The line feed comes first, so the flags of the item end its line before its children
        // begin.
        out += "\n" + TreeState(tree, i, depth + 1);
    }
    return out;
}

// A line with neither a value nor a property id. The braces follow the order of the fields: text,
// value, children, id.
views::DataLine Line(const char16_t* text, std::vector<views::DataLine> children = {}) {
    return {text, std::nullopt, std::move(children), std::nullopt};
}
// A line with a property id. The value may be missing while the id is there.
views::DataLine Property(const char16_t* text, std::uint32_t id, std::optional<std::uint32_t> value) {
    return {text, value, {}, id};
}

// Showing a node again keeps the items where it can, and ends as a rebuild from nothing does.
TEST_F(TeamDataTest, ShowingANodeAgainGivesTheTreeOfARebuild) {
    OpenPage();
    using Kind = views::NodeKind;
    // Small, but with each case the rows need: properties with an id and a value, one of them
    // zero, a line with children, and a status text ending in a line feed.
    const views::TeamDataSections base{{Property(u"Team Mode: Failsafe", 0, 1), Property(u"Probes: On", 5, 0)},
                                       {Line(u"Members: 2"), Line(u"Groups", {Line(u"Group 1"), Line(u"Group 2")})},
                                       {Line(u"Link State: Connected\n")}};
    // Edits a copy, so each row starts from the same base whatever the other rows change.
    auto edited = [&](const std::function<void(views::TeamDataSections&)>& edit) {
        views::TeamDataSections s = base;
        edit(s);
        return s;
    };
    // The child at index n, counted from 0: under Information, 0 is "Members: 2" and 1 is
    // "Groups". Past the last child the item returned is not valid.
    auto line = [](CTreeCtrl_TeamData& t, const wxTreeItemId& root, int n) {
        wxTreeItemIdValue cookie;
        wxTreeItemId i = t.GetFirstChild(root, cookie);
        while (n-- > 0 && i.IsOk()) i = t.GetNextChild(root, cookie);
        return i;
    };
    struct Row {
        const char* name;
        Kind before;
        Kind after;
        views::TeamDataSections next;
        std::function<void(CTreeCtrl_TeamData&)> user;  // what the user did in between, or null
        bool kept;                                      // the items kept, not made again
    } rows[] = {
        {"nothing changed", Kind::Team, Kind::Team, base, nullptr, true},
        {"texts and a value changed", Kind::Team, Kind::Team, edited([](auto& s) {
             // The id stays 5 while the text and the value change, so an item that is kept must
             // have its data brought up to date as well as its text.
             s.properties[1] = Property(u"Probes: Off", 5, 1);
             s.status[0].text = u"Link State: Disconnected\n";
         }),
         nullptr, true},
        {"lines and children added", Kind::Adapter, Kind::Adapter, edited([](auto& s) {
             // Adds at three places: a child in a branch that is there already, a new branch with
             // its own child, and a line without an id among the properties.
             s.information[1].children.push_back(Line(u"Group 3"));
             s.information.push_back(Line(u"New", {Line(u"Child")}));
             s.properties.push_back(Line(u"Speed: 1 Gbps"));
         }),
         nullptr, true},
        {"lines removed and a section emptied", Kind::Team, Kind::Team, edited([](auto& s) {
             // "Groups" stays but loses its children, and Status stays as a root with no lines, so
             // neither may be left marked as expanded.
             s.information[1].children.clear();
             s.properties.pop_back();
             s.status.clear();
         }),
         nullptr, true},
        {"property data gained and lost", Kind::Team, Kind::Team, edited([](auto& s) {
             // The texts stay as they are and only the data behind the items differs: the first
             // line loses its id and value, the other gains id 9 without a value. A comparison of
             // texts alone would miss both.
             s.properties[0] = Line(u"Team Mode: Failsafe");
             s.information[0] = Property(u"Members: 2", 9, std::nullopt);
         }),
         nullptr, true},
        {"what the user opened and closed", Kind::Team, Kind::Team, base,
         [&](CTreeCtrl_TeamData& t) {
             // Opens "Groups" and Properties and closes Status. The items are kept, but the tree
             // must still end as a fresh one does, so showing the node again undoes what the user
             // opened and closed.
             t.Expand(line(t, t.InformationRoot(), 1));
             t.Expand(t.PropertiesRoot());
             t.Collapse(t.StatusRoot());
         },
         true},
        {"another line selected", Kind::Team, Kind::Team, base,
         [&](CTreeCtrl_TeamData& t) { t.SelectItem(line(t, t.InformationRoot(), 0)); }, false},
        {"a virtual adapter changed", Kind::Virtual, Kind::Virtual, edited([](auto& s) { s.information.pop_back(); }),
         nullptr, true},
        {"a line of a virtual adapter selected", Kind::Virtual, Kind::Virtual, base,
         [&](CTreeCtrl_TeamData& t) { t.SelectItem(line(t, t.StatusRoot(), 0)); }, false},
        {"a team, then a virtual adapter", Kind::Team, Kind::Virtual, base, nullptr, false},
        {"a virtual adapter, then an adapter", Kind::Virtual, Kind::Adapter, base, nullptr, false},
    };
    // Both trees get the parent, style and images of the page's own tree, so they differ only in
    // their past: one has shown the earlier node, the other starts empty for each row.
    wxWindow* parent = Data().GetParent();
    long style = Data().GetWindowStyleFlag();
    auto* kept = new CTreeCtrl_TeamData(parent, wxID_ANY, wxPoint(0, 0), wxSize(200, 300), style);
    auto* fresh = new CTreeCtrl_TeamData(parent, wxID_ANY, wxPoint(0, 0), wxSize(200, 300), style);
    // SetImageList leaves the ownership of the list where it was, so the three trees can share it.
    for (CTreeCtrl_TeamData* t : {kept, fresh}) t->SetImageList(Data().GetImageList());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the row before left behind, the bold mark and the user's selection included.
        kept->ResetTree();
        kept->ShowSections(row.before, base);
        // A mark of the items a rebuild would make again (the state below leaves it out).
        kept->SetItemBold(kept->PropertiesRoot());
        if (row.user) row.user(*kept);
        kept->ShowSections(row.after, row.next);
        // With no items left, ShowSections has nothing to keep and must build them all.
        fresh->ResetTree();
        fresh->ShowSections(row.after, row.next);
        EXPECT_EQ(TreeState(*kept, kept->GetRootItem()), TreeState(*fresh, fresh->GetRootItem()));
        // The states are equal whether the items were kept or made again, so only the bold mark
        // tells which way was taken. A row with false fails too if the items were kept.
        EXPECT_EQ(kept->IsBold(kept->PropertiesRoot()), row.kept);
    }
    // Child windows go through Destroy(), not delete. Without it both would stay on the page until
    // their parent goes.
    kept->Destroy();
    fresh->Destroy();
}

TEST_F(TeamDataTest, The8023adTeamShowsItsGroupsAndAMemberItsLacpPartner) {
    OpenPage();
    Select("Teams/Storage");
    Lines team = Shown();
    // The two blanks are the indent of depth 1, directly under a root.
    EXPECT_NE(std::find(team.begin(), team.end(), "  Link Aggregation Groups: 2"), team.end());
    EXPECT_NE(std::find(team.begin(), team.end(), "  Link Aggregation Group 2"), team.end());
    Select("Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #4");
    Lines member = Shown();
    // The blank after "Info" is part of the line's text. The partner's address below is one level
    // deeper, hence its four blanks.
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
        // A line without property data stops the test at the next check, before its data is read.
        auto* data = dynamic_cast<toolkit::TreeItemValue*>(Data().GetItemData(line));
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->value.has_value());
        ids.push_back(data->propertyId);
    }
    // The ids of the lines in the order shown. Property 9 has no line.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 5, 6, 7, 8, 10, 11, 12, 13, 26, 34}));
    // Read back: one value per property of the table, 9 included with its own value.
    wxTreeItemId first = Data().GetFirstChild(Data().PropertiesRoot(), cookie);
    auto values = std::make_unique<tvvt::PropertyValues>();
    EXPECT_EQ(Data().CollectTeamProperties(values.get(), first), 0);
    // The 11 lines above and property 9 make 12.
    EXPECT_EQ(values->count, 12u);
    // In the order 0, 5, 6, 7, 8, 9 property 9 stands at index 5. As no line carries its value, it
    // has to equal the one in the team's own record.
    EXPECT_EQ(values->values[5].id, 9u);
    EXPECT_EQ(values->values[5].value, Tree().CurrentNode()->team->properties.values[5].value);
}

TEST_F(TeamDataTest, AFolderEmptiesTheViewAndKeepsTheCaption) {
    OpenPage();
    // An adapter first, so there are lines to remove and a caption to keep.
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
        // Held until the closing brace, so the page is no longer busy when the checks below read
        // it.
        BusyScope busy;
        Tree().SelectItem(Find("Teams/Storage"));
    }
    // The selection in the tree must stay as well, or the tree and the view would show different
    // nodes.
    EXPECT_EQ(SelectedPath(), "Teams/Office");
    EXPECT_EQ(Shown(), before);
}

TEST_F(TeamDataTest, FailedDriverQueriesSayUnknownAndALineFeedIsNotShown) {
    // Boots a second time, over the profile from SetUp, with one adapter that fails to bind. The
    // edit has to come before Boot, and Boot before the page opens.
    core::Profile p = zvtest::TestProfile("teams.json");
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
    // The fault is added after the page has loaded, so the tree is whole and only the queries made
    // from this selection on fail.
    Select("Teams/Storage");
    shown = Shown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "  Link State: Unknown"), shown.end())
        << testing::PrintToString(shown);
    // "Disconnected" would mean that a failed query was taken for an answer.
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "  Link State: Disconnected"), shown.end());
}

}  // namespace
