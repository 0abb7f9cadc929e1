// One team change on the kernel machine through the teaming library, beside the same netlink
// requests made directly with libnl, alternately in the same run: a Failsafe team of a0 and a1
// (an active-backup bond with its primary) is created, then deleted.
// Runs as root in a kernel with bonding (scripts/bench.sh runs it in the guest, through
// bench/kernel_bench.sh, which makes a0 and a1 and the state directory).
// Usage: kernel_bench STATE_DIR [--runs N]
#include <net/if.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/route/link.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "kernel_bench: %s\n", what.c_str());
    std::exit(1);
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
    void CreateBond(const char* name, std::uint8_t mode, std::uint32_t miimon, const char* alias) {
        nl_msg* msg = Link(RTM_NEWLINK, NLM_F_CREATE | NLM_F_EXCL, 0);
        nla_put_string(msg, IFLA_IFNAME, name);
        nla_put_string(msg, IFLA_IFALIAS, alias);
        nlattr* info = nla_nest_start(msg, IFLA_LINKINFO);
        nla_put_string(msg, IFLA_INFO_KIND, "bond");
        nlattr* data = nla_nest_start(msg, IFLA_INFO_DATA);
        nla_put_u8(msg, IFLA_BOND_MODE, mode);
        nla_put_u32(msg, IFLA_BOND_MIIMON, miimon);
        nla_nest_end(msg, data);
        nla_nest_end(msg, info);
        Send(msg, "bond creation");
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

// The team change made directly: read, create, enslave, primary, up; read, delete.
void Direct(Netlink& nl) {
    int a0 = Index("a0"), a1 = Index("a1");
    nl.DumpLinks();
    nl.CreateBond("zvbench0", 1, 100, "Bench");
    int bond = Index("zvbench0");
    nl.SetMaster(a0, bond);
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

// The library's side is built in kernel_bench_library.cpp.
bool LibraryOpen(const fs::path& state);
void LibraryChange();
void LibraryClose();

int main(int argc, char** argv) {
    if (argc < 2) Fail("usage: kernel_bench STATE_DIR [--runs N]");
    fs::path state = argv[1];
    int runs = 20;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (!fs::exists("/sys/class/net/bonding_masters")) Fail("no bonding in this kernel (run it in scripts/kernel-guest.sh)");
    if (!LibraryOpen(state)) Fail("the kernel machine cannot be opened on " + state.string());

    Netlink nl;
    Direct(nl);  // warm both paths once
    LibraryChange();
    std::vector<double> direct, library;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        Direct(nl);
        auto t1 = Clock::now();
        LibraryChange();
        auto t2 = Clock::now();
        direct.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        library.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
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
