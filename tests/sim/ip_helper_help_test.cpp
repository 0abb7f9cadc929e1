// The IP Helper and HTML Help stand-ins over the machine.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/htmlhelp.h"
#include "platform/iphlp.h"
#include "sim/machine.h"
#include "tests/support/default_machine_ids.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace zvtest::ids;

// Checks GetAdaptersInfo and HtmlHelpW against the simulated machine. The adapter tests boot a
// profile, read the list by asking for its size and then filling a buffer, and compare which
// interfaces appear and with what addresses. The help test opens a file, boots a profile without
// it and opens it again, then reads the log of requests. Booting a changed profile is how most of
// the starting states are set up, so edits to a profile have to come before Boot.
constexpr win::GUID kVirtual1{0x7EB50001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr win::GUID kVirtual2{0x7EB50002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};

class IpHelperTest : public zvtest::MachineTest {
protected:
    // The list through the two-call protocol: the size first, then the entries.
    std::map<std::string, std::string> Addresses() {
        win::ULONG size = 0;
        // With no buffer and a size of 0, the call fails with an overflow and leaves the needed
        // byte count in size, which sets the length of the vector below.
        EXPECT_EQ(win::GetAdaptersInfo(nullptr, &size), win::ERROR_BUFFER_OVERFLOW);
        std::vector<win::IP_ADAPTER_INFO> buffer(size / sizeof(win::IP_ADAPTER_INFO));
        EXPECT_EQ(win::GetAdaptersInfo(buffer.data(), &size), win::ERROR_SUCCESS);
        std::map<std::string, std::string> found;
        // Follows the Next pointers as a real caller would, not the vector index. The map is keyed
        // by the adapter's GUID text, and an interface without an address is kept with an empty
        // string.
        for (auto* e = buffer.data(); e != nullptr; e = e->Next) found[e->AdapterName] = e->IpAddressList.IpAddress;
        return found;
    }
};

TEST_F(IpHelperTest, TheTwoCallProtocolAsksForTheSizeAndThenFills) {
    win::ULONG size = sizeof(win::IP_ADAPTER_INFO);
    win::IP_ADAPTER_INFO one{};
    // Room for one entry is too little, so size goes in as one entry and comes back as the bytes
    // needed for the whole list.
    ASSERT_EQ(win::GetAdaptersInfo(&one, &size), win::ERROR_BUFFER_OVERFLOW);
    // Nine adapters of the default machine are enabled.
    EXPECT_EQ(size, 9 * sizeof(win::IP_ADAPTER_INFO));

    std::vector<win::IP_ADAPTER_INFO> buffer(9);
    ASSERT_EQ(win::GetAdaptersInfo(buffer.data(), &size), win::ERROR_SUCCESS);
    // The entries are linked inside the caller's own buffer, and the ninth ends the chain with
    // null.
    EXPECT_EQ(buffer[0].Next, &buffer[1]);
    EXPECT_EQ(buffer[8].Next, nullptr);
    EXPECT_STREQ(buffer[0].AdapterName, "{7E5A0001-F00D-4C0D-8E00-000000000001}");
    EXPECT_STREQ(buffer[0].Description, "Trevik Gigabit Server Adapter #1");
    EXPECT_STREQ(buffer[0].IpAddressList.IpAddress, "192.168.10.11");
    EXPECT_STREQ(buffer[0].IpAddressList.IpMask, "255.255.255.0");
    EXPECT_EQ(buffer[0].Address[5], 0x01);
    EXPECT_STREQ(buffer[1].IpAddressList.IpAddress, "") << "an interface without an address";

    // The buffer and size just worked, so the error below can come only from the injected fault.
    machine().InjectFault("GetAdaptersInfo", win::ERROR_NOT_SUPPORTED, 1);
    EXPECT_EQ(win::GetAdaptersInfo(buffer.data(), &size), win::ERROR_NOT_SUPPORTED);
}

TEST_F(IpHelperTest, TeamMembersGiveWayToTheTeamsVirtualAdapters) {
    core::Profile p = sim::DefaultProfile();
    core::TeamProfile team;
    team.id = {0x7EA40001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    team.name = u"Team A";
    team.members = {kServer1, kServer2};
    // Vlan0 is left without an address and Vlan5 is given one below, so the two cases can be told
    // apart in the list.
    team.virtuals = {{kVirtual1, u"Vlan0", 0, 0}, {kVirtual2, u"Vlan5", 1, 5}};
    team.virtuals[1].ipAddress = "10.0.5.1";
    team.virtuals[1].ipMask = "255.255.0.0";
    p.teams.push_back(team);
    Boot(p);
    auto found = Addresses();
    EXPECT_FALSE(found.count(win::GuidToUtf8(kServer1)));
    EXPECT_FALSE(found.count(win::GuidToUtf8(kServer2)));
    // at() throws when the key is missing, so this checks that the interface is listed as well as
    // that its address is empty.
    EXPECT_EQ(found.at(win::GuidToUtf8(kVirtual1)), "");
    EXPECT_EQ(found.at(win::GuidToUtf8(kVirtual2)), "10.0.5.1");
    EXPECT_FALSE(found.count("{7E5A0007-F00D-4C0D-8E00-000000000007}")) << "a disabled adapter has no interface";
    EXPECT_EQ(found.at("{7E5A0008-F00D-4C0D-8E00-000000000008}"), "") << "an unplugged one has";

    // Both members are disabled, which leaves the team with none bound. Vlan5 still has its
    // address in the profile, yet it drops out of the list.
    machine().UpdateAdapter(kServer1, [](auto& a) { a.enabled = false; });
    machine().UpdateAdapter(kServer2, [](auto& a) { a.enabled = false; });
    EXPECT_FALSE(Addresses().count(win::GuidToUtf8(kVirtual2))) << "no bound member, no virtual interface";
}

TEST_F(IpHelperTest, NoInterfaceAtAllIsNoData) {
    core::Profile p = sim::DefaultProfile();
    p.adapters.clear();
    Boot(p);
    win::ULONG size = 0;
    // An empty list has its own error. A caller that treats only ERROR_BUFFER_OVERFLOW as the
    // normal first answer has to expect this one too.
    EXPECT_EQ(win::GetAdaptersInfo(nullptr, &size), win::ERROR_NO_DATA);
}

class HtmlHelpTest : public zvtest::MachineTest {};

TEST_F(HtmlHelpTest, TheViewerOpensOnlyAFileTheMachineHas) {
    const char16_t* file = u"\\windows\\system32\\ZvTeamingUiCHM.chm";
    // The log may already hold requests, so the checks below count from here.
    std::size_t before = win::HtmlHelpRequests().size();
    // A nonzero value is planted first, so that the 0 read afterwards shows that the successful
    // call reset it.
    win::SetLastError(99);
    win::HWND window = win::HtmlHelpW(win::GetDesktopWindow(), file, win::HH_DISPLAY_TOC, 0);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(win::GetLastError(), 0u);

    core::Profile p = sim::DefaultProfile();
    // The profile lists the file by its bare name, while the viewer is given the full path.
    std::erase_if(p.files, [](const core::FileProfile& f) { return f.path == u"ZvTeamingUiCHM.chm"; });
    Boot(p);
    EXPECT_EQ(win::HtmlHelpW(win::GetDesktopWindow(), file, win::HH_DISPLAY_TOC, 0), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);

    auto requests = win::HtmlHelpRequests();
    // Stops the test before the log is indexed. The request that failed is expected in it too,
    // with a null window, and the log carries on across Boot.
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests[before].file, file);
    EXPECT_EQ(requests[before].command, win::HH_DISPLAY_TOC);
    EXPECT_EQ(requests[before].caller, win::GetDesktopWindow());
    EXPECT_EQ(requests[before].window, window);
    EXPECT_EQ(requests[before + 1].window, nullptr);
}

}  // namespace
