/*
 * Plays the part of the property sheet for the page tests: it makes the frame and panels, calls
 * the page's callback and dialog procedure directly, and handles events until the page has
 * finished its work. SetUp starts the application once per process and builds a new frame for each
 * test; OpenPage then creates and activates the page, and TearDown takes it all down in reverse.
 * The remaining functions let tests address tree items by path and teams by name.
 */
#include "tests/page_ui/page_fixture.h"

#include <chrono>
#include <functional>

#include <wx/app.h>
#include <wx/utils.h>

#include "page/zv_config_app.h"
#include "platform/module.h"
#include "resources/strings.h"
#include "toolkit/strings.h"
#include "views/teams_tree.h"

namespace zvtest {

core::Profile TestProfile(const std::string& name) {
    return core::LoadProfileFile(std::string(ZV_TEST_PROFILES) + "/" + name);
}

void PageTest::SetUp() {
    MachineTest::SetUp();
    // What the module's load does.
    static bool started = [] {
        toolkit::RegisterStringTable(res::StringTable());
        return g_TheApp.InitInstance();
    }();
    ASSERT_TRUE(started);
    installed_ = std::make_unique<toolkit::ScopedInteraction>(script_);
    frame_ = new wxFrame(nullptr, wxID_ANY, "sheet");
    container_ = new wxPanel(frame_, wxID_ANY);
    // The size is in dialog units, which depend on the panel's font, so the panel must exist
    // before it can be converted.
    container_->SetSize(container_->ConvertDialogToPixels(wxSize(351, 324)));
    frame_->SetClientSize(container_->GetSize());
    frame_->Show();
}

// Safe to call twice, as when a test closes its pages and TearDown does so again: null pages and
// containers are skipped.
void PageTest::ClosePages() {
    for (auto [page, container] : {std::pair{page_, container_}, std::pair{second_, secondContainer_}}) {
        if (page == nullptr) continue;
        // Each page is told while its window still exists, so it can let go of what it holds
        // there.
        Notify(*page, container, win::PSN_RESET);
    }
    // As the sheet ends: the windows first, then the pages.
    if (container_) container_->Destroy();
    if (secondContainer_) secondContainer_->Destroy();
    // OpenPage makes a new container when it finds this null.
    container_ = secondContainer_ = nullptr;
    delete page_;
    delete second_;
    page_ = second_ = nullptr;
}

void PageTest::TearDown() {
    ClosePages();
    frame_->Destroy();
    // Destroy only schedules a frame for deletion; this carries it out while the scripted
    // interaction is still installed.
    wxTheApp->ProcessPendingEvents();
    installed_.reset();
    // Both are process-wide. A page count left above zero would make the next test's page refuse
    // to start.
    EXPECT_EQ(g_TheApp.nInstanceCount, 0);
    EXPECT_EQ(g_TheApp.dwIsBusy.load(), 0u);
    MachineTest::TearDown();
}

win::INT_PTR PageTest::Notify(CPropertyPage4& page, wxWindow* container, win::UINT code) {
    // The frame stands for the sheet as the sender. The procedure is called directly, so its work
    // is done and its result known on return.
    win::NMHDR header{toolkit::HandleOf(frame_), 0, code};
    return page.m_psp.pfnDlgProc(toolkit::HandleOf(container), win::WM_NOTIFY, 0,
                                 reinterpret_cast<win::LPARAM>(&header));
}

bool PageTest::WaitIdle(CPropertyPage4& page) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        // Events are handled before the page is asked, so at least one round runs even if the page
        // looks idle at the start.
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        if (!page.IsWorking()) return true;
        wxMilliSleep(2);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

CPropertyPage4& PageTest::OpenPage() {
    if (container_ == nullptr) {
        container_ = new wxPanel(frame_, wxID_ANY);
        container_->SetSize(container_->ConvertDialogToPixels(wxSize(351, 324)));
    }
    LoadNetshell();
    page_ = new CPropertyPage4();
    page_->m_psp.pfnCallback(toolkit::HandleOf(container_), win::PSPCB_CREATE, &page_->m_psp);
    Notify(*page_, container_, win::PSN_SETACTIVE);
    // An EXPECT, because an ASSERT returns without a value and cannot be used in a function that
    // returns a reference.
    EXPECT_TRUE(WaitIdle(*page_));
    return *page_;
}

void PageTest::LoadNetshell() {
    // The application object loads it when the module loads, which here is before any machine.
    if (g_TheApp.hNetshell != nullptr) win::FreeLibrary(g_TheApp.hNetshell);
    // Loaded again for each page, since a test may have booted another machine since. The handle
    // is null if that machine has no netshell.dll.
    g_TheApp.hNetshell = win::LoadLibraryW(u"netshell.dll");
}

CPropertyPage4& PageTest::OpenSecondPage() {
    secondContainer_ = new wxPanel(frame_, wxID_ANY);
    secondContainer_->SetSize(container_->GetSize());
    second_ = new CPropertyPage4();
    second_->m_psp.pfnCallback(toolkit::HandleOf(secondContainer_), win::PSPCB_CREATE, &second_->m_psp);
    Notify(*second_, secondContainer_, win::PSN_SETACTIVE);
    EXPECT_TRUE(WaitIdle(*second_));
    return *second_;
}

void PageTest::Refresh(CPropertyPage4& page) {
    page.PostRefreshRequest();
    EXPECT_TRUE(WaitIdle(page));
}

CTreeCtrl_TeamsAndAdapters& PageTest::Tree() {
    return *page_->TeamsTree();
}

std::string PageTest::Path(const wxTreeItemId& item) {
    std::string path;
    // Climbs from the item to the root, putting each label in front: an item "b" below "a" gives
    // "a/b". The root's own label is left out, and an invalid item gives an empty path.
    for (wxTreeItemId at = item; at.IsOk() && at != Tree().GetRootItem(); at = Tree().GetItemParent(at))
        path = Tree().GetItemText(at).utf8_string() + (path.empty() ? "" : "/" + path);
    return path;
}

std::string PageTest::SelectedPath() {
    return Path(Tree().GetSelection());
}

wxTreeItemId PageTest::Find(const std::string& path) {
    wxTreeItemId found;
    std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
        wxTreeItemIdValue cookie;
        // Goes depth first and stops at the first match, so of two items with the same path the
        // upper one is returned. With no match the result is an invalid item. Each level needs a
        // cookie of its own.
        for (wxTreeItemId i = Tree().GetFirstChild(parent, cookie); i.IsOk() && !found.IsOk();
             i = Tree().GetNextChild(parent, cookie)) {
            if (Path(i) == path) found = i;
            walk(i);
        }
    };
    walk(Tree().GetRootItem());
    return found;
}

const win::GUID& PageTest::TeamId(const char16_t* name) {
    // Static, so the reference returned after a failure stays valid.
    static win::GUID none{};
    const tvvt::TeamsList& teams = *g_TheApp.pGlobalTeamsList;
    for (std::uint32_t t = 0; t < teams.count; ++t)
        if (std::u16string(teams.teams[t].name) == name) return teams.teams[t].id;
    ADD_FAILURE() << "no team";
    return none;
}

}  // namespace zvtest
