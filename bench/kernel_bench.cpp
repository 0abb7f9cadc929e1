// One team change on the kernel machine through the teaming library, beside the same netlink
// requests made directly with libnl, alternately in the same run: a Failsafe team of a0 and a1
// (an active-backup bond with its primary) is created, then deleted.
// Runs as root in a kernel with bonding (scripts/bench.sh runs it in the guest, through
// bench/kernel_bench.sh, which makes a0 and a1 and the state directory).
// Usage: kernel_bench STATE_DIR [--runs N]
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/route/link.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kernel/machine.h"
#include "machines/machines.h"
#include "platform/com.h"
#include "platform/text.h"
#include "tvvtapi/tvvtapi.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "kernel_bench: %s\n", what.c_str());
    std::fflush(nullptr);
    std::_Exit(1);  // not through the installed machine's teardown
}

// The requests, each waiting for the kernel's answer, as the machine waits for it.
class Netlink {
public:
    Netlink() {
        sock_ = nl_socket_alloc();
        if (sock_ == nullptr || nl_connect(sock_, NETLINK_ROUTE) != 0) Fail("no rtnetlink socket");
    }
    ~Netlink() { nl_socket_free(sock_); }

    // Every link, with its details, as a read of the kernel before and after a change.
    void DumpLinks() {
        nl_cache* cache = nullptr;
        if (rtnl_link_alloc_cache(sock_, AF_UNSPEC, &cache) != 0) Fail("link dump failed");
        nl_cache_free(cache);
    }
    void CreateBond(const char* name, std::uint8_t mode, std::uint32_t miimon) {
        nl_msg* msg = Link(RTM_NEWLINK, NLM_F_CREATE | NLM_F_EXCL, 0);
        nla_put_string(msg, IFLA_IFNAME, name);
        nlattr* info = nla_nest_start(msg, IFLA_LINKINFO);
        nla_put_string(msg, IFLA_INFO_KIND, "bond");
        nlattr* data = nla_nest_start(msg, IFLA_INFO_DATA);
        nla_put_u8(msg, IFLA_BOND_MODE, mode);
        nla_put_u32(msg, IFLA_BOND_MIIMON, miimon);
        nla_nest_end(msg, data);
        nla_nest_end(msg, info);
        Send(msg, "bond creation");
    }
    // The kernel takes no alias in the request that creates a link: it is a request of its own.
    void SetAlias(int link, const char* alias) {
        nl_msg* msg = Link(RTM_NEWLINK, 0, link);
        nla_put(msg, IFLA_IFALIAS, static_cast<int>(std::strlen(alias)), alias);
        Send(msg, "alias");
    }
    void SetPrimary(int bond, int primary) {
        nl_msg* msg = Link(RTM_NEWLINK, 0, bond);
        nlattr* info = nla_nest_start(msg, IFLA_LINKINFO);
        nla_put_string(msg, IFLA_INFO_KIND, "bond");
        nlattr* data = nla_nest_start(msg, IFLA_INFO_DATA);
        nla_put_u32(msg, IFLA_BOND_PRIMARY, static_cast<std::uint32_t>(primary));
        nla_nest_end(msg, data);
        nla_nest_end(msg, info);
        Send(msg, "primary");
    }
    void SetMaster(int link, int master) {
        nl_msg* msg = Link(RTM_NEWLINK, 0, link);
        nla_put_u32(msg, IFLA_MASTER, static_cast<std::uint32_t>(master));
        Send(msg, "enslaving");
    }
    void SetUp(int link, bool up) {
        nl_msg* msg = nlmsg_alloc_simple(RTM_NEWLINK, NLM_F_REQUEST | NLM_F_ACK);
        ifinfomsg ifi{};
        ifi.ifi_family = AF_UNSPEC;
        ifi.ifi_index = link;
        ifi.ifi_flags = up ? IFF_UP : 0;
        ifi.ifi_change = IFF_UP;
        nlmsg_append(msg, &ifi, sizeof ifi, NLMSG_ALIGNTO);
        Send(msg, "link state");
    }
    void Delete(int link) {
        nl_msg* msg = nlmsg_alloc_simple(RTM_DELLINK, NLM_F_REQUEST | NLM_F_ACK);
        ifinfomsg ifi{};
        ifi.ifi_family = AF_UNSPEC;
        ifi.ifi_index = link;
        nlmsg_append(msg, &ifi, sizeof ifi, NLMSG_ALIGNTO);
        Send(msg, "deletion");
    }

private:
    nl_msg* Link(int type, int flags, int index) {
        nl_msg* msg = nlmsg_alloc_simple(type, NLM_F_REQUEST | NLM_F_ACK | flags);
        ifinfomsg ifi{};
        ifi.ifi_family = AF_UNSPEC;
        ifi.ifi_index = index;
        nlmsg_append(msg, &ifi, sizeof ifi, NLMSG_ALIGNTO);
        return msg;
    }
    void Send(nl_msg* msg, const char* what) {
        int error = nl_send_sync(sock_, msg);  // frees the message
        if (error < 0) Fail(std::string(what) + ": " + nl_geterror(error));
    }
    nl_sock* sock_ = nullptr;
};

int Index(const char* name) {
    unsigned index = if_nametoindex(name);
    if (index == 0) Fail(std::string("no link ") + name);
    return static_cast<int>(index);
}

// The team change made directly: read, create, alias, enslave (a member goes down first), primary,
// up; read, delete, members up again.
void Direct(Netlink& nl) {
    int a0 = Index("a0"), a1 = Index("a1");
    nl.DumpLinks();
    nl.CreateBond("zvbench0", 1, 100);
    int bond = Index("zvbench0");
    nl.SetAlias(bond, "Bench");
    nl.SetUp(a0, false);
    nl.SetMaster(a0, bond);
    nl.SetUp(a1, false);
    nl.SetMaster(a1, bond);
    nl.SetPrimary(bond, a0);
    nl.SetUp(bond, true);
    nl.DumpLinks();
    nl.Delete(bond);
    nl.SetUp(a0, true);
    nl.SetUp(a1, true);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

namespace {

// The library's side: the kernel machine of the state directory, installed as the programs
// install it, and the team made and deleted through the library's calls.
std::unique_ptr<core::Machine> g_machine;
tvvt::TeamCreateParams g_params{};
std::unique_ptr<tvvt::TeamsList> g_teams = std::make_unique<tvvt::TeamsList>();
std::unique_ptr<tvvt::AdaptersList> g_adapters = std::make_unique<tvvt::AdaptersList>();

bool LibraryOpen(const fs::path& state) {
    machines::Choice choice;
    choice.machine = "kernel";
    choice.state = state.string();
    g_machine = machines::OpenMachine(choice);
    g_machine->Install();
    // The library's calls run on a thread with COM, as on the tab's UI thread and in zvteam.
    if (win::FAILED(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED))) return false;
    if (std::string(g_machine->Kind()) != "kernel") return false;
    if (tvvt::tvvt_get_teams_and_adapters(g_teams.get(), g_adapters.get()) != tvvt::TVVT_SUCCESS) return false;
    win::GUID a0{}, a1{};
    for (std::uint32_t i = 0; i < g_adapters->count; ++i) {
        std::string ifname = g_machine->InterfaceName(g_adapters->adapters[i].id);
        if (ifname == "a0") a0 = g_adapters->adapters[i].id;
        if (ifname == "a1") a1 = g_adapters->adapters[i].id;
    }
    if (a0 == win::GUID{} || a1 == win::GUID{}) return false;
    win::WideCopyToField(g_params.name, tvvt::kTeamNameUnits, u"Bench");
    g_params.type = tvvt::kTeamFailsafe;
    g_params.failbackType = tvvt::kFailbackAutoSelect;
    g_params.preferredPrimary = a0;
    g_params.members[0] = a0;
    g_params.members[1] = a1;
    g_params.memberCount = 2;
    return true;
}

// Returns the time of the two changes alone, without the read between them that finds the id.
double LibraryChange() {
    auto t0 = Clock::now();
    if (tvvt::tvvt_create_team(&g_params) != tvvt::TVVT_SUCCESS) Fail("the library did not create the team");
    auto t1 = Clock::now();
    std::memset(g_teams.get(), 0, sizeof *g_teams);
    std::memset(g_adapters.get(), 0, sizeof *g_adapters);
    if (tvvt::tvvt_get_teams_and_adapters(g_teams.get(), g_adapters.get()) != tvvt::TVVT_SUCCESS || g_teams->count != 1)
        Fail("the team is not there");
    win::GUID id = g_teams->teams[0].id;
    auto t2 = Clock::now();
    if (tvvt::tvvt_destroy_team(&id, 1) != tvvt::TVVT_SUCCESS) Fail("the library did not delete the team");
    auto t3 = Clock::now();
    return std::chrono::duration<double, std::milli>((t1 - t0) + (t3 - t2)).count();
}

void LibraryClose() {
    win::CoUninitialize();
    g_machine->Uninstall();
    g_machine.reset();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) Fail("usage: kernel_bench STATE_DIR [--runs N]");
    fs::path state = argv[1];
    int runs = 20;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (!fs::exists("/sys/class/net/bonding_masters"))
        Fail("no bonding in this kernel (run it in scripts/kernel-guest.sh)");
    if (!LibraryOpen(state)) {
        std::fprintf(stderr, "kernel_bench: the kernel machine cannot be opened on %s, or has no a0 and a1\n",
                     state.c_str());
        return 1;
    }

    Netlink nl;
    Direct(nl);  // warm both paths once
    LibraryChange();
    std::vector<double> direct, library;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        Direct(nl);
        auto t1 = Clock::now();
        direct.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        library.push_back(LibraryChange());
    }
    LibraryClose();
    double path = Median(library), floor = Median(direct);
    std::printf("\n%-44s %10s %10s %7s  %s\n", "measure", "value", "floor", "ratio", "target");
    double ratio = floor > 0 ? path / floor : 0;
    std::printf("%-44s %10.2f %10.2f %7.2f  <= 2.00 %s\n", "team change, library vs netlink (ms)", path, floor, ratio,
                ratio <= 2.0 ? "met" : "NOT MET");
    std::printf("(%d runs each, alternating; medians)\n", runs);
    return 0;
}
