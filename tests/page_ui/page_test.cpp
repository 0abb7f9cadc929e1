// The Team Management page: activation, the failure view, refresh requests and the busy flag,
// help and teardown.
#include <gtest/gtest.h>
#include <wx/statbox.h>

#include <algorithm>

#include <wx/app.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/stattext.h>

#include "page/busy.h"
#include "page/progress_status_bar.h"
#include "page/zv_config_app.h"
#include "platform/com.h"
#include "platform/htmlhelp.h"
#include "resources/resource_ids.h"
#include "sim/machine.h"
#include "tests/page_ui/page_fixture.h"
#include "toolkit/ids.h"
#include "toolkit/sunken_edge.h"
#include "views/teams_tree.h"

namespace {

using zvtest::PageTest;

// A missing control and a hidden one both give an empty text, so an empty result means that no
// failure is on view, not that the label is blank.
std::string FailureText(CPropertyPage4& page) {
    auto* area = dynamic_cast<wxStaticText*>(page.GetDlgItem(res::IDC_MESSAGE_AREA));
    return area && area->IsShown() ? area->GetLabel().utf8_string() : std::string();
}

// Without a value the file stays in the profile but has no version block, which is another case
// than a missing file.
core::Profile WithNotifyVersion(std::optional<std::array<std::uint16_t, 4>> version) {
    core::Profile p = sim::DefaultProfile();
    for (auto& f : p.files)
        if (f.path == u"tolvex.dll") f.version = version;
    return p;
}

TEST_F(PageTest, ActivationChecksTheNotifyObjectVersion) {
    struct Row {
        const char* name;
        std::optional<std::array<std::uint16_t, 4>> version;
        const char* failure;
        const char* message;
    } rows[] = {
        {"same major and minor, other build", std::array<std::uint16_t, 4>{4, 7, 99, 0}, "", nullptr},
        {"other minor", std::array<std::uint16_t, 4>{4, 8, 16, 0},
         "Notify Object version (4.8.16) is not compatible with \nthe application version (4.7.16). Please reinstall "
         "Mivora.",
         nullptr},
        {"no version block", std::nullopt, "", "Failed to get notify object version."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Has to come before OpenPage, because the version is checked when the page is activated.
        Boot(WithNotifyVersion(row.version));
        script_.messages.clear();
        // One answer for the one message box a row may show. It is set anew for each row, because
        // rows without a box leave it unused.
        script_.answers = {toolkit::MessageAnswer::Ok};
        CPropertyPage4& page = OpenPage();
        EXPECT_EQ(FailureText(page), row.failure);
        // An empty failure text stands for success: then the page is active, both trees are shown
        // and one refresh has run. After a failure none of this holds.
        EXPECT_EQ(page.IsActive(), *row.failure == 0);
        EXPECT_EQ(page.GetDlgItem(res::IDC_TEAMS_TREE)->IsShown(), *row.failure == 0);
        EXPECT_EQ(page.GetDlgItem(res::IDC_TEAM_DATA_TREE)->IsShown(), *row.failure == 0);
        EXPECT_EQ(page.RefreshesDone(), *row.failure == 0 ? 1u : 0u);
        if (row.message) {
            // Stops the test if there is no message, since the next lines index the first one.
            ASSERT_EQ(script_.messages.size(), 1u);
            EXPECT_EQ(script_.messages[0].text, u"Failed to get notify object version.");
            EXPECT_EQ(script_.messages[0].caption, u"Mivora");
            EXPECT_EQ(script_.messages[0].icon, toolkit::MessageIcon::Information);
        } else {
            EXPECT_TRUE(script_.messages.empty());
        }
        // Without this the next row's page would find this one still active and report another
        // running instance instead of its version.
        ClosePages();
    }
}

// The process-wide page count decides who may be active. A refused page does not raise it, so it
// stays at 1 with two pages open and falls to 0 when the first is left.
TEST_F(PageTest, OnePageIsActiveInAProcessUntilItIsLeft) {
    CPropertyPage4& first = OpenPage();
    CPropertyPage4& second = OpenSecondPage();
    EXPECT_EQ(FailureText(second), "Another instance of 'Team Management' is already running. \n");
    EXPECT_FALSE(second.IsActive());
    EXPECT_EQ(g_TheApp.nInstanceCount, 1);
    // The first tab is left: the second works once shown again.
    Notify(first, container_, win::PSN_KILLACTIVE);
    EXPECT_EQ(g_TheApp.nInstanceCount, 0);
    // Activates the same page object again: the failure view has to give way to the normal
    // controls.
    Notify(second, secondContainer_, win::PSN_SETACTIVE);
    EXPECT_TRUE(WaitIdle(second));
    EXPECT_EQ(FailureText(second), "");
    EXPECT_TRUE(second.IsActive());
    EXPECT_TRUE(second.GetDlgItem(res::IDC_TEAMS_TREE)->IsShown());
    EXPECT_TRUE(second.GetDlgItem(res::IDC_TEAMS_GROUP)->IsShown());
    // Exactly one refresh, so the refused activation started none.
    EXPECT_EQ(second.RefreshesDone(), 1u);
}

TEST_F(PageTest, HowToBoxShowsTheTextWithItsHeadingsBold) {
    CPropertyPage4& page = OpenPage();
    auto* box = dynamic_cast<wxRichTextCtrl*>(page.GetDlgItem(res::IDC_HOWTO));
    ASSERT_NE(box, nullptr);
    wxString text = box->GetValue();
    EXPECT_TRUE(text.StartsWith("Network Topology \nThe box on the left")) << text;
    EXPECT_TRUE(text.EndsWith("before restoring from the file ")) << text;
    std::vector<std::string> bold;
    // The buffer's children are paragraphs and theirs are runs of text in one style. Each heading
    // must be a single bold run: one split in two would give two entries and fail the comparison.
    for (wxRichTextObject* paragraph : box->GetBuffer().GetChildren())
        for (wxRichTextObject* child : dynamic_cast<wxRichTextCompositeObject*>(paragraph)->GetChildren())
            if (auto* run = dynamic_cast<wxRichTextPlainText*>(child);
                run && run->GetAttributes().GetFontWeight() == wxFONTWEIGHT_BOLD)
                bold.push_back(run->GetText().utf8_string());
    EXPECT_EQ(bold, (std::vector<std::string>{"Network Topology ", "Creating Teams ", "Adding Virtual Adapters ",
                                              "Save and Restore "}));
    // The box keeps its own pale yellow background.
    EXPECT_EQ(box->GetBackgroundColour(), wxColour(255, 255, 235));
}

TEST_F(PageTest, BothTreesLieInsideTheLinesOfTheirFramesAndHowToSectionsHaveABlankLine) {
    CPropertyPage4& page = OpenPage();
    for (auto [box, tree] : {std::pair{res::IDC_TEAMS_GROUP, res::IDC_TEAMS_TREE},
                             std::pair{res::IDC_TEAM_DATA_GROUP, res::IDC_TEAM_DATA_TREE}}) {
        SCOPED_TRACE(tree);
        auto* frame = dynamic_cast<wxStaticBox*>(page.GetDlgItem(box));
        ASSERT_NE(frame, nullptr);
        int top = 0, other = 0;
        // Gives the space the frame itself needs: one value for the top, where the label is, and
        // one for the other three sides.
        frame->GetBordersForSizer(&top, &other);
        other = std::max(other, 1);  // past the line GTK draws on the box's edge
        wxRect r = frame->GetRect();
        // For a frame at 10,20 of 200 x 100 with a top of 15 and other borders of 5, this is the
        // area at 15,35 of 190 x 80.
        wxRect inside(r.x + other, r.y + top, r.width - 2 * other, r.height - top - other);
        // Both trees have the same sunken edge, drawn around them, and it too lies inside.
        ASSERT_TRUE(toolkit::HasSunkenEdge(*page.GetDlgItem(tree)));
        // The edge is compared and not the tree's own rectangle, because the edge reaches beyond
        // the tree and could cross the frame's line while the tree does not.
        wxRect edge = toolkit::EdgeRect(*page.GetDlgItem(tree));
        EXPECT_TRUE(inside.Contains(edge)) << "frame inside " << inside.x << ".." << inside.GetRight() << " x "
                                           << inside.y << ".." << inside.GetBottom() << ", tree's edge " << edge.x
                                           << ".." << edge.GetRight() << " x " << edge.y << ".." << edge.GetBottom();
    }
    // "\\line \\par" ends a section with an empty paragraph (a break at a paragraph's end draws none).
    auto* box = dynamic_cast<wxRichTextCtrl*>(page.GetDlgItem(res::IDC_HOWTO));
    ASSERT_NE(box, nullptr);
    int empty = 0;
    // Counts paragraphs that hold nothing but white space.
    for (wxRichTextObject* paragraph : box->GetBuffer().GetChildren())
        if (auto* p = dynamic_cast<wxRichTextParagraph*>(paragraph);
            p && p->GetTextForRange(p->GetRange()).Trim().empty())
            ++empty;
    // Four sections have three gaps between them.
    EXPECT_EQ(empty, 3);
}

// Requests made while the flag is held are kept, not dropped, and several of them become one
// refresh.
TEST_F(PageTest, RefreshAskedForWhileBusyRunsOnceWhenBusyClears) {
    CPropertyPage4& page = OpenPage();
    unsigned before = page.RefreshesDone();
    {
        // Holds the busy flag until the end of this block, as a running operation would.
        BusyScope busy;
        ASSERT_TRUE(busy.Acquired());
        page.PostRefreshRequest();
        page.PostRefreshRequest();
        // Twenty rounds of events give a refresh that ignores the flag the chance to run and be
        // noticed.
        for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
        EXPECT_EQ(page.RefreshesDone(), before);
        // A waiting refresh counts as work. WaitIdle below relies on this: otherwise it could
        // return before the refresh has run.
        EXPECT_TRUE(page.IsWorking());
    }
    EXPECT_TRUE(WaitIdle(page));
    EXPECT_EQ(page.RefreshesDone(), before + 1);
}

TEST_F(PageTest, LeavingThePageIsNeverRefusedAndComingBackRefreshes) {
    CPropertyPage4& page = OpenPage();
    // Set by hand, as if an operation were still running while the user changes tabs.
    g_TheApp.dwIsBusy = 1;
    // Zero lets the sheet leave the page.
    EXPECT_EQ(Notify(page, container_, win::PSN_KILLACTIVE), 0);
    // Cleared before the page comes back, so that its refresh can run; TearDown also expects it to
    // be zero.
    g_TheApp.dwIsBusy = 0;
    EXPECT_FALSE(page.IsActive());
    EXPECT_EQ(CPropertyPage4::ActivePage(), nullptr);
    Notify(page, container_, win::PSN_SETACTIVE);
    EXPECT_TRUE(WaitIdle(page));
    // One refresh from opening the page and one from coming back to it.
    EXPECT_EQ(page.RefreshesDone(), 2u);
    EXPECT_EQ(CPropertyPage4::ActivePage(), &page);
}

TEST_F(PageTest, HelpOpensTheHelpFilesContents) {
    CPropertyPage4& page = OpenPage();
    std::size_t before = win::HtmlHelpRequests().size();
    // The notification is handled before Notify returns, so the request can be read at once
    // without waiting for events.
    Notify(page, container_, win::PSN_HELP);
    auto requests = win::HtmlHelpRequests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().file, u"\\windows\\system32\\ZvTeamingUiCHM.chm");
    EXPECT_EQ(requests.back().command, win::HH_DISPLAY_TOC);
}

TEST_F(PageTest, OnWindows5TheComInitialisationIsThePagesAndIsUndoneOnce) {
    core::Profile p = sim::DefaultProfile();
    // Major version 5 is what makes the page initialise COM itself.
    p.os = {5, 1, 2600};
    Boot(p);
    // Compared as a difference, so initialisations made before the page opens do not matter.
    int before = win::CoThreadInitCount();
    CPropertyPage4& page = OpenPage();
    EXPECT_TRUE(page.ComInitialized());
    EXPECT_EQ(win::CoThreadInitCount(), before + 1);
    ClosePages();
    // Closing has to undo exactly the page's one initialisation: a lower count would take away one
    // that belongs to somebody else.
    EXPECT_EQ(win::CoThreadInitCount(), before);
}

TEST_F(PageTest, ClosingANeverActivatedPageTouchesNothing) {
    // Built by hand, because OpenPage would also activate the page. It is stored in page_ so that
    // ClosePages finds and deletes it.
    page_ = new CPropertyPage4();
    page_->m_psp.pfnCallback(toolkit::HandleOf(container_), win::PSPCB_CREATE, &page_->m_psp);
    // Creating the window does not make the status bar, so the page must cope with a null one when
    // it is closed.
    EXPECT_EQ(page_->StatusBar(), nullptr);
    int before = win::CoThreadInitCount();
    ClosePages();
    // The page initialised nothing, so the reset it receives must not undo an initialisation
    // either.
    EXPECT_EQ(win::CoThreadInitCount(), before);
}

TEST_F(PageTest, DestroyingThePageWindowWhileAnOperationStepsStopsTheWorker) {
    CPropertyPage4& page = OpenPage();
    ProgressStatusBar* bar = page.StatusBar();
    ASSERT_NE(bar, nullptr);
    // Starts the worker without a real operation behind it, and it is still there when the window
    // goes.
    bar->Begin();
    EXPECT_TRUE(bar->HasWorker());
    // The sheet destroys the window first; the worker is joined before the bar goes.
    container_->Destroy();
    // The panel is deleted already, so ClosePages must not destroy it again. It still notifies the
    // page, now with a null window, and deletes it.
    container_ = nullptr;
    // The page object outlives its window, and its accessors must then give null instead of
    // pointers to deleted controls.
    EXPECT_EQ(page.StatusBar(), nullptr);
    EXPECT_EQ(page.TeamsTree(), nullptr);
    // The wait that went with the operation must have ended as well, though the operation never
    // finished.
    EXPECT_EQ(script_.waitDepth, 0);
}

}  // namespace
