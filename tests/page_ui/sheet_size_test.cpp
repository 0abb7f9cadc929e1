// The page at its smallest and at a larger size: the trees grow with it (the Team Data first, up to
// its longest line), the logo keeps to its
// right end, and a line the tree cuts shows whole as the tree's tooltip while the mouse is on it.
#include <algorithm>

#include <wx/frame.h>
#include <wx/panel.h>

#include "page/property_page4.h"
#include "resources/resource_ids.h"
#include "tests/page_ui/page_fixture.h"
#include "views/team_data_tree.h"
#include "views/teams_tree.h"

namespace {

class SheetSizeTest : public zvtest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        Boot(zvtest::TestProfile("teams.json"));
    }
    // The tooltip the tree shows with the mouse over `item`.
    static wxString TipOver(wxTreeCtrl& tree, const wxTreeItemId& item) {
        wxRect text;
        EXPECT_TRUE(tree.GetBoundingRect(item, text, true));
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(wxPoint(std::min(text.x + 4, tree.GetClientSize().x - 2), text.y + text.height / 2));
        motion.SetEventObject(&tree);
        tree.GetEventHandler()->ProcessEvent(motion);
        return tree.GetToolTipText();
    }
};

TEST_F(SheetSizeTest, TreesGrowWithThePageAndCutLinesShowAsTooltips) {
    CPropertyPage4& page = OpenPage();
    Tree().SelectItem(Find("Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #1"));
    CTreeCtrl_TeamData& data = *page.TeamDataTree();
    wxTreeItemId location, name;
    wxTreeItemIdValue cookie;
    wxTreeItemId information = data.InformationRoot();
    for (wxTreeItemId i = data.GetFirstChild(information, cookie); i.IsOk();
         i = data.GetNextChild(information, cookie)) {
        if (data.GetItemText(i).StartsWith("Location : ")) location = i;
        if (data.GetItemText(i) == "Trevik Gigabit Server Adapter #1") name = i;
    }
    ASSERT_TRUE(location.IsOk() && name.IsOk());
    wxRect text;
    ASSERT_TRUE(data.GetBoundingRect(location, text, true));
    // At the template's size the location line is cut: the tooltip holds it whole; a line that
    // fits has none.
    ASSERT_GE(text.GetRight(), data.GetClientSize().x) << "the line fits: nothing to show";
    EXPECT_EQ(TipOver(data, location), data.GetItemText(location));
    EXPECT_EQ(TipOver(data, name), "");

    const wxSize teamsBefore = Tree().GetSize(), dataBefore = data.GetSize();
    wxWindow* how = page.GetDlgItem(res::IDC_HOWTO);
    const wxRect howBefore = how->GetRect();
    wxWindow* logo = page.GetDlgItem(res::IDC_LOGO);
    ASSERT_NE(logo, nullptr);
    const wxRect logoBefore = logo->GetRect();
    container_->SetSize(container_->GetSize() + wxSize(400, 200));
    wxSizeEvent resized(container_->GetSize());
    resized.SetEventObject(container_);
    container_->ProcessWindowEvent(resized);
    // The Team Data tree takes what its longest line wants first; the trees share the rest.
    const wxSize teamsGrew = Tree().GetSize() - teamsBefore, dataGrew = data.GetSize() - dataBefore;
    EXPECT_EQ(teamsGrew.x + dataGrew.x, 400);
    EXPECT_GT(dataGrew.x, teamsGrew.x);
    EXPECT_GE(teamsGrew.x, 0);
    EXPECT_EQ(teamsGrew.y, 200);
    EXPECT_EQ(dataGrew.y, 200);
    EXPECT_EQ(how->GetRect(), wxRect(howBefore.x, howBefore.y + 200, howBefore.width + 400, howBefore.height));
    EXPECT_EQ(logo->GetRect(), wxRect(logoBefore.x + 400, logoBefore.y, logoBefore.width, logoBefore.height))
        << "the logo keeps to the right end";
    // Now the line fits, and the tooltip goes.
    ASSERT_TRUE(data.GetBoundingRect(location, text, true));
    EXPECT_LT(text.GetRight(), data.GetClientSize().x);
    EXPECT_EQ(TipOver(data, location), "");
}

}  // namespace
