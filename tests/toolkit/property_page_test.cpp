/*
 * Drives property pages as a property sheet does, through the callback and dialog procedure in
 * m_psp instead of the virtual methods. The create callback has to run first, since it ties the
 * page to its container window and makes the controls. Notifications sent afterwards end in the
 * page's overrides, whose answers come back as result codes. Destroying the container breaks the
 * tie again. The last test lays out a real page and measures its controls.
 */
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/statbox.h>
#include <wx/treectrl.h>

#include "page/property_page4.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "toolkit/property_page.h"
#include "toolkit/window_handle.h"

namespace {

// A frame standing for the sheet, with the page's container window in it.
class PageWindowTest : public testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "sheet");
        container_ = new wxWindow(frame_, wxID_ANY);
    }
    // Pages are locals of the test bodies, so they are gone before the frame takes its container
    // down here.
    void TearDown() override { frame_->Destroy(); }
    win::UINT Create(toolkit::CPropertyPage& page) {
        return page.m_psp.pfnCallback(toolkit::HandleOf(container_), win::PSPCB_CREATE, &page.m_psp);
    }
    // The header lives on the stack, which is enough because the dialog procedure is called
    // directly and answers before this returns.
    win::INT_PTR Notify(toolkit::CPropertyPage& page, win::UINT code) {
        win::NMHDR header{toolkit::HandleOf(frame_), 0, code};
        return page.m_psp.pfnDlgProc(toolkit::HandleOf(container_), win::WM_NOTIFY, 0,
                                     reinterpret_cast<win::LPARAM>(&header));
    }
    wxFrame* frame_ = nullptr;
    wxWindow* container_ = nullptr;
};

// Counts the calls that reach each override, and can refuse activation through allowActivation.
class CountingPage : public toolkit::CPropertyPage {
public:
    CountingPage() : toolkit::CPropertyPage(res::FindDialogTemplate(res::IDD_TEAM_MANAGEMENT)) {}
    bool OnInitDialog() override {
        ++inits;
        return true;
    }
    bool OnSetActive() override {
        ++activations;
        return allowActivation;
    }
    bool OnKillActive() override {
        ++deactivations;
        return true;
    }
    void OnCancel() override { ++cancels; }
    int inits = 0, activations = 0, deactivations = 0, cancels = 0;
    bool allowActivation = true;
};

TEST_F(PageWindowTest, CreateAttachesThePageAndNotificationsReachIt) {
    CountingPage page;
    EXPECT_EQ(page.GetWindow(), nullptr);
    EXPECT_EQ(Create(page), 1u);
    EXPECT_EQ(page.GetWindow(), container_);
    EXPECT_EQ(page.inits, 1);
    EXPECT_NE(dynamic_cast<wxTreeCtrl*>(page.GetDlgItem(res::IDC_TEAMS_TREE)), nullptr);
    EXPECT_NE(dynamic_cast<wxTreeCtrl*>(page.GetDlgItem(res::IDC_TEAM_DATA_TREE)), nullptr);
    // The page's parent is the sheet's frame, one level above the container it is attached to.
    EXPECT_EQ(page.GetParent(), frame_);

    EXPECT_EQ(Notify(page, win::PSN_SETACTIVE), 0);
    page.allowActivation = false;
    // True from OnSetActive gives 0 and false gives -1. The refused call still reaches the
    // override, which is why activations ends at 2.
    EXPECT_EQ(Notify(page, win::PSN_SETACTIVE), -1);
    EXPECT_EQ(Notify(page, win::PSN_KILLACTIVE), 0);
    EXPECT_EQ(Notify(page, win::PSN_RESET), 0);
    EXPECT_EQ(page.activations, 2);
    EXPECT_EQ(page.deactivations, 1);
    EXPECT_EQ(page.cancels, 1);
    // Release uses nothing of the page.
    EXPECT_EQ(page.m_psp.pfnCallback(nullptr, win::PSPCB_RELEASE, &page.m_psp), 0u);
}

TEST_F(PageWindowTest, PageForgetsItsWindowWhenTheSheetDestroysIt) {
    CountingPage page;
    Create(page);
    // A child window is deleted at once, so container_ is a stale address from here on, and the
    // page must have let go of it during the destruction.
    container_->Destroy();
    EXPECT_EQ(page.GetWindow(), nullptr);
    EXPECT_EQ(toolkit::CPropertyPage::FromWindow(container_), nullptr);
    container_ = nullptr;
}

// The page template laid out: no control below its best height, none overlapping another
// (group boxes frame others; the hidden message area takes the place of the trees when shown).
TEST_F(PageWindowTest, TeamManagementLayoutFitsItsControls) {
    CPropertyPage4 page;
    Create(page);
    // The container is the frame's only child and fills it, so this tests the layout at its
    // tightest permitted size.
    frame_->SetClientSize(container_->GetMinSize());
    std::vector<wxWindow*> laidOut;
    for (wxWindow* child : container_->GetChildren()) {
        if (!child->IsShown() || dynamic_cast<wxStaticBox*>(child)) continue;
        EXPECT_GE(child->GetSize().y, child->GetBestSize().y) << child->GetId();
        laidOut.push_back(child);
    }
    // Keeps the overlap check below from passing merely because few or no controls were found.
    EXPECT_GE(laidOut.size(), 4u);
    // Starting j at i + 1 compares each pair once. The rectangles share one parent and so one
    // origin, and controls that only touch do not count as intersecting.
    for (std::size_t i = 0; i < laidOut.size(); ++i)
        for (std::size_t j = i + 1; j < laidOut.size(); ++j)
            EXPECT_FALSE(laidOut[i]->GetRect().Intersects(laidOut[j]->GetRect()))
                << laidOut[i]->GetId() << " overlaps " << laidOut[j]->GetId();
}

}  // namespace
