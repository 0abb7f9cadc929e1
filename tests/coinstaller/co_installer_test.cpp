/*
 * Runs the co-installer entry point and the teaming component check on a simulated machine, then
 * inspects what they leave behind: pages in the install request, live page objects, COM start-up
 * counts and debug output. AddPagesRequest stores class-install parameters on a device element,
 * passes that element to tvCoTeamInstaller, and reads the pages and the write count back from it.
 * A test that changes the machine's profile has to boot it before building a request, because the
 * request enumerates devices in its constructor. The parameterised suite makes one call of the
 * component check fail per case and compares the result, the log and the number of live COM
 * objects.
 */
#include <gtest/gtest.h>

#include <vector>

#include "coinstaller/co_installer.h"
#include "page/property_page4.h"
#include "platform/com.h"
#include "platform/debugout.h"
#include "platform/netcfg.h"
#include "platform/setupapi.h"
#include "sim/machine.h"
#include "tests/support/machine_fixture.h"
#include "tvvtapi/notify_object.h"
#include "tvvtapi/tvvtapi.h"

namespace {

// Dialog procedure for the filler pages. These tests create the pages without showing them, so
// there is no message to handle.
win::INT_PTR NoDialog(win::HWND, win::UINT, win::WPARAM, win::LPARAM) {
    return 0;
}

// An adapter's device element with an add-pages request that already holds `existing` pages.
class AddPagesRequest {
public:
    // `existing` is not checked against the size of DynamicPages; the largest value used is 20.
    // Pass storeParams as false only with no existing pages: the destructor finds pages through
    // the stored parameters, so pages that were not stored would be left undestroyed.
    explicit AddPagesRequest(std::size_t existing, bool storeParams = true) {
        set_ = win::SetupDiGetClassDevsW(&win::GUID_DEVCLASS_NET, nullptr, nullptr, win::DIGCF_PRESENT);
        // SetupAPI uses cbSize to recognise the structure version, so it has to be set before the
        // enumeration call.
        element_.cbSize = sizeof element_;
        EXPECT_TRUE(win::SetupDiEnumDeviceInfo(set_, 0, &element_));
        win::SP_ADDPROPERTYPAGE_DATA request{};
        // The header gives its own size, not that of the whole request; the full size goes to
        // SetupDiSetClassInstallParamsW as a separate argument.
        request.ClassInstallHeader = {sizeof(win::SP_CLASSINSTALL_HEADER), win::DIF_ADDPROPERTYPAGE_ADVANCED};
        win::PROPSHEETPAGEW other{sizeof(win::PROPSHEETPAGEW)};
        other.pfnDlgProc = &NoDialog;
        for (std::size_t i = 0; i < existing; ++i)
            request.DynamicPages[request.NumDynamicPages++] = win::CreatePropertySheetPageW(&other);
        if (storeParams)
            win::SetupDiSetClassInstallParamsW(set_, &element_, &request.ClassInstallHeader, sizeof request);
        // The baseline is taken after the constructor's own store, so WritesSinceStart counts what
        // the installer writes and not the set-up.
        writesBefore_ = Writes();
    }
    ~AddPagesRequest() {
        // Pages are read back from the element, so one added by the installer is destroyed too.
        // This has to come before the device list is destroyed, since Pages reads through set_.
        for (auto page : Pages()) win::DestroyPropertySheetPage(page);
        win::SetupDiDestroyDeviceInfoList(set_);
    }

    // With withElement false the parameters stay on element_, but the installer gets a null
    // element and so has no way to reach them.
    win::DWORD Run(win::DI_FUNCTION function = win::DIF_ADDPROPERTYPAGE_ADVANCED, bool withElement = true) {
        return tvCoTeamInstaller(function, set_, withElement ? &element_ : nullptr, nullptr);
    }
    // Returns the handles now stored on the element, in their order. An element without stored
    // parameters gives an empty vector, the same answer as a request holding zero pages.
    std::vector<win::HPROPSHEETPAGE> Pages() {
        win::SP_ADDPROPERTYPAGE_DATA answer{};
        answer.ClassInstallHeader.cbSize = sizeof(win::SP_CLASSINSTALL_HEADER);
        if (!win::SetupDiGetClassInstallParamsW(set_, &element_, &answer.ClassInstallHeader, sizeof answer, nullptr))
            return {};
        return {answer.DynamicPages, answer.DynamicPages + answer.NumDynamicPages};
    }
    int WritesSinceStart() { return Writes() - writesBefore_; }

private:
    int Writes() { return win::SetupDiClassInstallParamsWriteCount(set_, &element_); }
    win::HDEVINFO set_;
    win::SP_DEVINFO_DATA element_{};
    int writesBefore_ = 0;
};

class CoInstallerTest : public zvtest::MachineTest {
protected:
    void WithoutTeamingComponent() {
        core::Profile profile = sim::DefaultProfile();
        profile.components.clear();
        Boot(profile);
    }
};

TEST_F(CoInstallerTest, AddsTheTeamManagementPageWithItsCallback) {
    // One page is already there, so the new one must be appended at index 1 and the count must go
    // from 1 to 2.
    AddPagesRequest request(1);
    EXPECT_EQ(request.Run(), win::NO_ERROR);
    auto pages = request.Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(request.WritesSinceStart(), 1);
    win::PROPSHEETPAGEW* page = win::PropertySheetPageDescription(pages[1]);
    EXPECT_TRUE(page->dwFlags & win::PSP_USECALLBACK);
    EXPECT_EQ(page->pfnCallback, &PageCallback);
    auto* object = reinterpret_cast<CPropertyPage4*>(page->lParam);
    ASSERT_NE(object, nullptr);
    // The object holds a second callback that must differ from the one in the description. If both
    // were PageCallback, passing a call on through the object would enter PageCallback again.
    EXPECT_NE(object->pfnToolkitCallback, nullptr);
    EXPECT_NE(object->pfnToolkitCallback, &PageCallback);
    EXPECT_EQ(std::u16string(page->pszTitle), u"Team Management");
}

TEST_F(CoInstallerTest, OtherInstallFunctionsTouchNothing) {
    // 34 and 36 are the codes on either side of DIF_ADDPROPERTYPAGE_ADVANCED, which is 35, so a
    // range test in place of an exact match would fail here.
    for (win::DI_FUNCTION function : {0u, 1u, 0x12u, 34u, 36u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(function);
        AddPagesRequest request(0);
        win::DebugOutputCapture log;
        EXPECT_EQ(request.Run(function), win::NO_ERROR);
        EXPECT_EQ(request.WritesSinceStart(), 0);
        EXPECT_TRUE(request.Pages().empty());
        EXPECT_TRUE(log.Texts().empty());  // not even the component check ran
    }
}

TEST_F(CoInstallerTest, NoPageWithoutAnElementOrParameters) {
    AddPagesRequest request(0);
    EXPECT_EQ(request.Run(win::DIF_ADDPROPERTYPAGE_ADVANCED, false), win::NO_ERROR);
    EXPECT_TRUE(request.Pages().empty());
    // The live count also catches a page object that was made and then left behind without being
    // added to the request.
    EXPECT_EQ(CPropertyPage4::LiveCount(), 0);

    AddPagesRequest noParams(0, false);
    EXPECT_EQ(noParams.Run(), win::NO_ERROR);
    EXPECT_EQ(noParams.WritesSinceStart(), 0);
    EXPECT_EQ(CPropertyPage4::LiveCount(), 0);
}

TEST_F(CoInstallerTest, TwentyPagesAreTheLimit) {
    // 20 pages fill the request, so nothing may be added or written back. The case of 19 below
    // shows that the last slot, index 19, can still be used.
    AddPagesRequest full(20);
    full.Run();
    EXPECT_EQ(full.Pages().size(), 20u);
    EXPECT_EQ(full.WritesSinceStart(), 0);

    AddPagesRequest almost(19);
    almost.Run();
    auto pages = almost.Pages();
    ASSERT_EQ(pages.size(), 20u);
    EXPECT_EQ(win::PropertySheetPageDescription(pages[19])->pfnCallback, &PageCallback);
}

TEST_F(CoInstallerTest, MissingComponentAddsNoPageAndWritesBackOnlyExistingPages) {
    // The reboot has to come before the requests, which take their device element from the machine
    // running at that time.
    WithoutTeamingComponent();
    AddPagesRequest empty(0);
    EXPECT_EQ(empty.Run(), win::NO_ERROR);
    EXPECT_EQ(empty.WritesSinceStart(), 0);

    // With two pages in the request the write does happen, once, and must put back the same
    // handles in the same order. The empty request above gets no write.
    AddPagesRequest withPages(2);
    auto before = withPages.Pages();
    EXPECT_EQ(withPages.Run(), win::NO_ERROR);
    EXPECT_EQ(withPages.WritesSinceStart(), 1);
    EXPECT_EQ(withPages.Pages(), before);
    EXPECT_EQ(CPropertyPage4::LiveCount(), 0);
}

TEST_F(CoInstallerTest, FailedPageCreationDeletesThePage) {
    machine().InjectFault("CreatePropertySheetPageW", win::ERROR_NOT_ENOUGH_MEMORY, 1);
    // The request starts with no pages, so its constructor does not call CreatePropertySheetPageW
    // and the injected failure meets the installer's own call.
    AddPagesRequest request(0);
    request.Run();
    EXPECT_TRUE(request.Pages().empty());
    EXPECT_EQ(request.WritesSinceStart(), 0);
    EXPECT_EQ(CPropertyPage4::LiveCount(), 0);
}

TEST_F(CoInstallerTest, ReleaseDeletesThePageExactlyOnce) {
    AddPagesRequest request(0);
    request.Run();
    auto pages = request.Pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(CPropertyPage4::LiveCount(), 1);
    win::PROPSHEETPAGEW* page = win::PropertySheetPageDescription(pages[0]);
    // Notifications other than release leave the page alone.
    EXPECT_EQ(PageCallback(nullptr, win::PSPCB_ADDREF, page), 0u);
    EXPECT_EQ(CPropertyPage4::LiveCount(), 1);
    // Copied before the release, because the page object behind lParam is gone afterwards. The
    // copy then serves for the case without an object.
    win::PROPSHEETPAGEW copy = *page;
    PageCallback(nullptr, win::PSPCB_RELEASE, page);
    EXPECT_EQ(CPropertyPage4::LiveCount(), 0);
    // A description without a page object answers 1 and deletes nothing.
    copy.lParam = 0;
    EXPECT_EQ(PageCallback(nullptr, win::PSPCB_RELEASE, &copy), 1u);
    // The sheet's own release must not run the callback a second time.
    page->dwFlags &= ~win::PSP_USECALLBACK;
}

// ---- the component check -------------------------------------------------------------------

struct ComponentCase {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char* name;
    const char* fault;  // call to fail, or null
    win::DWORD error;
    // When false, the machine is booted with ms_tcpip as its one component, so the search for the
    // teaming component finds nothing.
    bool withComponent;
    tvvt::ResultCode expected;
    const char* logLine;  // a line the check must write
};

class TeamingInstalledTest : public zvtest::MachineTest, public testing::WithParamInterface<ComponentCase> {};

TEST_P(TeamingInstalledTest, ReportsAndLogsEachStep) {
    const ComponentCase& c = GetParam();
    if (!c.withComponent) {
        core::Profile profile = sim::DefaultProfile();
        profile.components = {u"ms_tcpip"};
        Boot(profile);
    }
    if (c.fault) machine().InjectFault(c.fault, c.error);
    long objectsBefore = win::ComLiveObjectCount();
    win::DebugOutputCapture log;
    EXPECT_EQ(tvvt::tvvt_is_teaming_installed(), c.expected);
    std::string text = log.Joined();
    EXPECT_NE(text.find(c.logLine), std::string::npos) << text;
    // The result is logged in hexadecimal: 0xc350 is 50000, for success, and 0xc37b is 50043, for
    // not installed.
    std::string last = c.expected == tvvt::TVVT_SUCCESS ? "tvvt_is_teaming_installed: 0xc350\n"
                                                        : "tvvt_is_teaming_installed: 0xc37b\n";
    // Comparing the tail requires the result to be the last output, after the line about the step
    // that failed.
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    // A step that fails late must still release the objects obtained by the steps before it.
    EXPECT_EQ(win::ComLiveObjectCount(), objectsBefore);
}

// The case without the component needs no fault. FindComponent answers S_FALSE, value 1, which
// counts as success in a plain HRESULT test, so the check has to treat it as not found by itself.
INSTANTIATE_TEST_SUITE_P(
    Steps, TeamingInstalledTest,
    testing::Values(ComponentCase{"installed", nullptr, 0, true, tvvt::TVVT_SUCCESS, "Initializing ... \n"},
                    ComponentCase{"not_found_is_s_false", nullptr, 0, false, tvvt::TVVT_E_NOT_INSTALLED,
                                  "FindComponent for CLSID_CNetCfg failed: hr = 0x00000001\n"},
                    ComponentCase{"notify_object_missing", "CoCreateInstance(CLSID_CZvNotify)", 0x80040154, true,
                                  tvvt::TVVT_E_NOT_INSTALLED,
                                  "CoCreateInstance for CLSID_CZvNotify failed: hr = 0x80040154\n"},
                    ComponentCase{"netcfg_missing", "CoCreateInstance(CLSID_CNetCfg)", 0x80004005, true,
                                  tvvt::TVVT_E_NOT_INSTALLED,
                                  "CoCreateInstance for CLSID_CNetCfg failed: hr = 0x80004005\n"},
                    ComponentCase{"initialize_fails", "INetCfg::Initialize", 0x8004A022, true,
                                  tvvt::TVVT_E_NOT_INSTALLED, "Initialize of CLSID_CNetCfg failed: hr = 0x8004a022\n"},
                    ComponentCase{"find_fails", "INetCfg::FindComponent", 0x80070005, true, tvvt::TVVT_E_NOT_INSTALLED,
                                  "FindComponent for CLSID_CNetCfg failed: hr = 0x80070005\n"}),
    [](const testing::TestParamInfo<ComponentCase>& info) { return std::string(info.param.name); });

TEST_F(CoInstallerTest, ComponentCheckLeavesComAsItFoundIt) {
    // No COM, the multithreaded apartment, and a single-threaded one (which forces the second start-up).
    EXPECT_EQ(tvvt::tvvt_is_teaming_installed(), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(win::CoThreadInitCount(), 0);
    for (unsigned model : {win::COINIT_MULTITHREADED, win::COINIT_APARTMENTTHREADED}) {
        zvtest::ComScope com(model);
        EXPECT_EQ(tvvt::tvvt_is_teaming_installed(), tvvt::TVVT_SUCCESS);
        // The count of 1 belongs to the scope. A higher number would mean a start-up that was not
        // undone, and 0 would mean the check had closed its caller's COM.
        EXPECT_EQ(win::CoThreadInitCount(), 1);
    }
    // The failure path has to undo its COM start-up as well, so the count must be back at 0.
    machine().InjectFault("INetCfg::FindComponent", 0x80004005u);
    EXPECT_EQ(tvvt::tvvt_is_teaming_installed(), tvvt::TVVT_E_NOT_INSTALLED);
    EXPECT_EQ(win::CoThreadInitCount(), 0);
}

}  // namespace
