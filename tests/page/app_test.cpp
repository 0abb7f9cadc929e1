/*
 * Boots a simulated machine with five adapters, each in another situation, and checks what the
 * application object reports about them, directly and through views::ConnectionStates. Further
 * tests cover start-up and exit of the application, its Windows version check and its help
 * command. Faults injected into the machine stand for failing system calls, and counts of live COM
 * objects and loaded modules, compared before and after, show whether the failing paths release
 * what they took.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "page/zv_config_app.h"
#include "platform/com.h"
#include "platform/htmlhelp.h"
#include "platform/module.h"
#include "sim/machine.h"
#include "tests/support/machine_fixture.h"
#include "views/connection_state.h"

namespace {

// An adapter of the default machine in each situation, and one more without a connection object.
core::Profile Situations() {
    core::Profile p = sim::DefaultProfile();
    // The tests address the adapters by index, so there must be exactly these five whatever the
    // default profile holds. Adapter 0 gets only a name and keeps its default state.
    p.adapters.resize(5);
    p.adapters[0].name = u"connected";
    p.adapters[1].name = u"unplugged";
    p.adapters[1].cable = core::Cable::Unplugged;
    p.adapters[2].name = u"disabled";
    p.adapters[2].enabled = false;
    p.adapters[3].name = u"hidden";
    p.adapters[3].hasConnection = false;
    p.adapters[4].name = u"absent";
    p.adapters[4].present = false;
    return p;
}

class AppTest : public zvtest::MachineTest {
protected:
    void SetUp() override { Boot(Situations()); }
    // Asks the machine that is running at the time of the call; at() throws for an index beyond
    // the profile's adapters.
    win::GUID Id(std::size_t i) { return machine().Snapshot().adapters.at(i).id; }
    zvtest::ComScope com_;
};

// Disabled and without a connection object give the same state, while an absent adapter has one of
// its own. An unplugged cable changes the state but leaves the adapter enabled.
TEST_F(AppTest, ConnectionStateFollowsTheConnection) {
    CWinApp_ZvConfigApp app;
    struct Row {
        std::size_t adapter;
        int state;
        bool enabled;
    } rows[] = {
        {0, kAdapterConnected, true},  {1, kAdapterMediaDisconnected, true}, {2, kAdapterNotUsable, false},
        {3, kAdapterNotUsable, false}, {4, kAdapterNotPresent, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.adapter);
        tvvt::AdapterRecord record{};
        record.id = Id(row.adapter);
        EXPECT_EQ(app.GetAdapterConnectionState(record), row.state);
        EXPECT_EQ(app.IsAdapterEnabled(record), row.enabled);
        // The overload for virtual adapters must give the same answer for the same id.
        tvvt::VirtualRecord asVirtual{};
        asVirtual.id = record.id;
        EXPECT_EQ(app.GetAdapterConnectionState(asVirtual), row.state);
        // One walk for every adapter answers as the walk for one does.
        EXPECT_EQ(views::ConnectionStates::Read(app.hNetshell).Of(record.id), row.state);
    }
    // A record that was given no id gets the "not usable" state, not the "not present" one.
    tvvt::AdapterRecord unknown{};
    EXPECT_EQ(app.GetAdapterConnectionState(unknown), kAdapterNotUsable);
    EXPECT_EQ(views::ConnectionStates::Read(app.hNetshell).Of(unknown.id), kAdapterNotUsable);
}

TEST_F(AppTest, EveryAdapterIsUnusableWhenConnectionsCannotBeAsked) {
    // Taken before the failures and compared after them: an interface kept on one of the failing
    // paths would leave the count higher.
    long objects = win::ComLiveObjectCount();
    {
        core::Profile p = Situations();
        p.netshell = false;
        Boot(p);
        // Made after Boot, because the constructor loads netshell.dll from the machine running
        // then; here that gives a null handle, which both ways of asking must accept.
        CWinApp_ZvConfigApp app;
        EXPECT_EQ(app.hNetshell, nullptr);
        EXPECT_EQ(app.GetAdapterConnectionState(Id(0)), kAdapterNotUsable);
        EXPECT_EQ(views::ConnectionStates::Read(app.hNetshell).Of(Id(0)), kAdapterNotUsable);
    }
    Boot(Situations());
    CWinApp_ZvConfigApp app;
    // Here the connection manager has been created and the listing fails, so the manager must
    // still be released. The later fault fails one step earlier, at its creation.
    machine().InjectFault("INetConnectionManager::EnumConnections", 0x80004005u);
    EXPECT_EQ(app.GetAdapterConnectionState(Id(0)), kAdapterNotUsable);
    EXPECT_EQ(views::ConnectionStates::Read(app.hNetshell).Of(Id(0)), kAdapterNotUsable);
    machine().ClearFaults();
    machine().InjectFault("CoCreateInstance(CLSID_ConnectionManager)", 0x80040154u);
    EXPECT_EQ(app.GetAdapterConnectionState(Id(0)), kAdapterNotUsable);
    machine().ClearFaults();
    // The same application object answers correctly once the faults are gone, so a failure is not
    // remembered.
    EXPECT_EQ(app.GetAdapterConnectionState(Id(0)), kAdapterConnected);
    EXPECT_EQ(win::ComLiveObjectCount(), objects);
}

TEST_F(AppTest, StartUpAllocatesZeroedListsAndExitFreesThem) {
    int modules = win::LoadedModuleCount();
    {
        CWinApp_ZvConfigApp app;
        // The constructor has loaded one module, and ExitInstance below unloads it while the
        // object still exists.
        EXPECT_EQ(win::LoadedModuleCount(), modules + 1);
        ASSERT_TRUE(app.InitInstance());
        ASSERT_NE(app.pGlobalTeamsList, nullptr);
        ASSERT_NE(app.pGlobalAdaptersList, nullptr);
        const auto* teams = reinterpret_cast<const unsigned char*>(app.pGlobalTeamsList);
        // Compares every byte of the structure, so a field added later is covered too.
        EXPECT_TRUE(std::all_of(teams, teams + sizeof(tvvt::TeamsList), [](unsigned char b) { return b == 0; }));
        EXPECT_EQ(app.pGlobalAdaptersList->count, 0u);
        EXPECT_EQ(app.dwIsBusy.load(), 0u);
        EXPECT_EQ(app.nInstanceCount, 0);
        EXPECT_EQ(app.RegistryKey(), u"Local AppWizard-Generated Applications");
        app.ExitInstance();
        EXPECT_EQ(app.pGlobalTeamsList, nullptr);
        EXPECT_EQ(win::LoadedModuleCount(), modules);
    }
    // Both lists failing, and only the first (the second, allocated, must be freed again).
    for (int times : {-1, 1}) {
        SCOPED_TRACE(times);
        CWinApp_ZvConfigApp app;
        // With -1 the fault stays until it is cleared; with 1 it is used up by the first
        // allocation. InitInstance has to report failure and leave both pointers null in either
        // case.
        machine().InjectFault("HeapAlloc", 8, times);
        EXPECT_FALSE(app.InitInstance());
        machine().ClearFaults();
        EXPECT_EQ(app.pGlobalTeamsList, nullptr);
        EXPECT_EQ(app.pGlobalAdaptersList, nullptr);
    }
}

TEST_F(AppTest, Windows5xFromTheVersion) {
    CWinApp_ZvConfigApp app;
    EXPECT_FALSE(app.IsWindows5x());
    for (auto [major, is5x] : {std::pair{5u, true}, {6u, false}, {10u, false}, {4u, false}}) {
        core::Profile p = Situations();
        p.os.major = major;
        Boot(p);
        // One application object lives through all four boots, so the version has to be asked for
        // at each call and not kept from the first. Only major version 5 counts: 4 and 6 are both
        // refused.
        EXPECT_EQ(app.IsWindows5x(), is5x) << major;
    }
    machine().InjectFault("GetVersionExW", 5);
    EXPECT_FALSE(app.IsWindows5x());
}

}  // namespace

namespace {

TEST_F(AppTest, HelpOpensTheContentsOfTheHelpFile) {
    CWinApp_ZvConfigApp app;
    // The list of requests grows over the whole process, so only the growth by one and the last
    // entry are checked.
    std::size_t before = win::HtmlHelpRequests().size();
    app.OnHelp();
    auto requests = win::HtmlHelpRequests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().file, u"\\windows\\system32\\ZvTeamingUiCHM.chm");
    EXPECT_EQ(requests.back().command, win::HH_DISPLAY_TOC);
    EXPECT_EQ(requests.back().caller, win::GetDesktopWindow());
}

}  // namespace
