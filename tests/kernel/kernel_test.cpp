// The kernel machine against a real kernel: what zvteam, the host and the library make of the
// kernel's links, and what they make the kernel do.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "kernel/names.h"
#include "kernel/rtnl.h"
#include "tests/kernel/kernel_fixture.h"

namespace kt {
namespace {

// PCI ids of a NIC as the hardware id shows them, from the PCI device above the interface.
std::string ExpectedHardwareId(const std::string& ifname) {
    // The device entry is a symlink into the device tree, and canonical resolves it, so that the
    // parent step below goes up in the real tree and not in the class folder. It throws when the
    // interface has no device, so this helper is for hardware NICs and not for veth ends.
    fs::path dev = fs::canonical(fs::path("/sys/class/net") / ifname / "device");
    if (!fs::exists(dev / "subsystem_vendor")) dev = dev.parent_path();  // virtio: the PCI device is the parent
    // The sysfs files hold text such as 0x1af4; stoul with base 16 accepts the 0x prefix and a
    // trailing newline, and throws on an empty file.
    auto hex = [&](const char* file) { return std::stoul(ReadFile(dev / file), nullptr, 16); };
    char text[96];
    // The subsystem's device id comes before its vendor id, the reverse of the VEN and DEV order.
    // With subsystem device 0x1100 and subsystem vendor 0x1af4 the part reads SUBSYS_11001AF4.
    // Each id is padded to four digits, the revision to two.
    std::snprintf(text, sizeof text, "PCI\\VEN_%04lX&DEV_%04lX&SUBSYS_%04lX%04lX&REV_%02lX", hex("vendor"),
                  hex("device"), hex("subsystem_device"), hex("subsystem_vendor"), hex("revision"));
    return text;
}

// Works out the location text from the PCI function's folder name, independently of the program
// under test. Like ExpectedHardwareId it needs an interface that has a device.
std::string ExpectedLocation(const std::string& ifname) {
    fs::path dev = fs::canonical(fs::path("/sys/class/net") / ifname / "device");
    if (!fs::exists(dev / "subsystem_vendor")) dev = dev.parent_path();
    unsigned domain = 0, bus = 0, device = 0, function = 0;
    // All four parts of the folder name are hexadecimal, while the text shows them in decimal:
    // 0000:3b:00.1 becomes bus 59, device 0, function 1. The domain is read only to get past it
    // and does not appear in the result.
    std::sscanf(dev.filename().c_str(), "%x:%x:%x.%x", &domain, &bus, &device, &function);
    return "PCI bus " + std::to_string(bus) + ", device " + std::to_string(device) + ", function " +
           std::to_string(function);
}

// The switch's ports live in the sw namespace and are not in this process's /sys/class/net, so the
// address is read by a cat that runs inside that namespace. The newline that ends the output is
// cut, because callers compare the result as a whole with what Sys reads.
std::string SwitchMac(const std::string& ifname) {
    std::string mac = RunProgram({"ip", "netns", "exec", "sw", "cat", "/sys/class/net/" + ifname + "/address"}).out;
    while (!mac.empty() && std::isspace(static_cast<unsigned char>(mac.back()))) mac.pop_back();
    return mac;
}

// Brings a MAC address to bare lowercase digits by dropping whatever is not a hex digit: 0A:1b and
// 0a-1B both become 0a1b. Tests pass both sides through it where the separators and the case may
// differ.
std::string MacHex(std::string mac) {
    std::string hex;
    for (char c : mac)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(c));
    return hex;
}

// Sends datagrams from `from` to `to` (port 7007) until one comes back from an echo in the
// switch namespace, or 10 s pass.
bool EchoThroughTheSwitch(const std::string& from, const std::string& to) {
    // The echo runs in a child process because setns moves the calling thread into the other
    // namespace; the test itself has to stay in the guest's namespace to send from there.
    pid_t echo = fork();
    if (echo == 0) {
        int ns = open("/run/netns/sw", O_RDONLY);
        // The child leaves with _exit wherever it ends, so it never returns into the test runner
        // and runs none of the parent's exit handlers. The socket must come after setns: a socket
        // belongs to the network namespace in which it was made.
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) _exit(2);
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(7007);
        inet_pton(AF_INET, to.c_str(), &at.sin_addr);
        if (bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) _exit(3);
        // 12 s without a datagram end the receive loop, since recvfrom then returns -1. That is
        // longer than the sender's 9.9 s of tries, so the echo does not give up first, and it
        // still ends by itself if nobody kills it.
        timeval wait{12, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[64];
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        ssize_t n;
        while ((n = recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &length)) > 0)
            sendto(s, buffer, n, 0, reinterpret_cast<sockaddr*>(&peer), length);
        _exit(0);
    }
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    remote.sin_port = htons(7007);
    inet_pton(AF_INET, to.c_str(), &remote.sin_addr);
    // Binding to the given local address fixes the source of the datagrams, so the answer has to
    // come back to the link that carries this address. The local port stays 0, and the kernel
    // picks one.
    bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    // Each try waits at most 0.3 s for its answer, and 33 tries make 9.9 s. Sending again on every
    // round covers datagrams lost before the child has bound its socket or before the path
    // forwards.
    timeval wait{0, 300000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    bool answered = false;
    const char ping[] = "over the tagged VLAN";
    for (int i = 0; i < 33 && !answered; ++i) {
        sendto(s, ping, sizeof ping, 0, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
        char buffer[64] = {};
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        ssize_t n = recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &length);
        // The size counts the terminating zero: the text has 20 characters, so 21 bytes must come
        // back. The zeroed buffer keeps the string comparison inside its bounds, and the sender
        // check makes sure that the answer is from the switch's address.
        answered = n == sizeof ping && std::string(buffer) == ping && peer.sin_addr.s_addr == remote.sin_addr.s_addr;
    }
    close(s);
    // The child sits in a blocking receive, so it is killed instead of waited out; waitpid then
    // collects it and leaves no zombie behind.
    kill(echo, SIGKILL);
    waitpid(echo, nullptr, 0);
    return answered;
}

// A host dump's tree node by its labels from the root.
json Node(const json& items, const std::vector<std::string>& path) {
    // Walks down one level per label and returns null JSON as soon as a label is not found, or
    // when the path is empty. If several items on a level have the same text, the last one is
    // taken, because the search does not stop at the first match.
    const json* level = &items;
    const json* found = nullptr;
    for (const auto& label : path) {
        found = nullptr;
        for (const auto& item : *level)
            if (item.value("text", "") == label) found = &item;
        if (found == nullptr) return json();
        level = &(*found)["children"];
    }
    return found ? *found : json();
}

// Gives null JSON when the file cannot be opened. Parsing runs with exceptions off, so broken text
// gives a discarded value and does not throw out of the test.
json Load(const fs::path& file) {
    std::ifstream in(file);
    return in ? json::parse(in, nullptr, false) : json();
}

class Kernel : public KernelTest {
protected:
    // A team made with zvteam; the test stops when it is refused.
    void Create(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"create"};
        all.insert(all.end(), args.begin(), args.end());
        Outcome o = Zvteam(all);
        ASSERT_EQ(o.status, 0) << o.Said();
    }
    void Failsafe(const std::string& name, const std::string& primary, const std::string& backup) {
        Create({"--name", name, "--type", "failsafe", "--member", Id(primary), "--member", Id(backup), "--primary",
                Id(primary)});
    }
    json Status(const std::string& node) {
        Outcome o = Zvteam({"status", node});
        EXPECT_EQ(o.status, 0) << o.Said();
        return o.Json();
    }
    // The machine's links: every bond and VLAN link but the test's own, with its ifindex.
    std::map<std::string, int> MachineLinks() {
        std::map<std::string, int> links;
        for (const auto& b : Bonds())
            if (b != "keep0") links[b] = IfIndex(b);
        for (const auto& v : VlanLinks())
            if (v.name != "keep0.7" && v.name != "eth0.99") links[v.name] = IfIndex(v.name);
        return links;
    }
    json Export() {
        fs::path file = dir_ / "export.json";
        Outcome o = Zvteam({"export", file.string()});
        EXPECT_EQ(o.status, 0) << o.Said();
        return Load(file);
    }
    json Storage() {
        return {{"name", "Storage"},
                {"type", "dynamic"},
                {"members", {Name("a2"), Name("a3")}},
                {"vlans", {{{"name", "Backup"}, {"id", 20}}}}};
    }
    // Applies, unconfirmed for 2 s, a change of Uplink (a failback delay, VLAN 10) that also makes
    // Storage over a2 and a3 (with Jumbo Packet), and takes the write lock as another client would,
    // before the deadline: the watcher undoes only once the test lets go of it.
    void ApplyUnconfirmed(json& answer, const std::vector<std::string>& options = {}) {
        json document = Export();
        ASSERT_EQ(document["teams"].size(), 1u) << document.dump(1);
        json& uplink = document["teams"][0];
        uplink["failbackDelay"] = 5;
        uplink["vlans"].push_back({{"name", "Sales"}, {"id", 10}, {"tagged", true}});
        json storage = Storage();
        storage["properties"] = {{"*JumboPacket", 9014}};
        document["teams"].push_back(storage);
        fs::path file = dir_ / "change.json";
        std::ofstream(file) << document.dump(1);
        std::vector<std::string> args = options;
        args.insert(args.end(), {"apply", file.string(), "--confirm-timeout", "2"});
        Outcome o = Zvteam(args);
        answer = o.Json();
        ASSERT_EQ(o.status, 0) << o.Said();
        ASSERT_TRUE(answer["pending"]["watcher"].is_number()) << o.Said();
        watcher_ = answer["pending"]["watcher"].get<pid_t>();
        writeLock_ = open((state_ / "netcfg.lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(flock(writeLock_, LOCK_EX | LOCK_NB), 0) << "the write lock is taken: " << std::strerror(errno);
        ASSERT_EQ(Sys(MasterOf("a2"), "mtu"), "9000") << "the change is not in the kernel";
    }
    void ReleaseWriteLock() {
        if (writeLock_ >= 0) close(writeLock_);
        writeLock_ = -1;
    }
    // Stops the watcher where it holds nothing: asleep between two looks at the change. Stopped
    // while it reads the state (under the state's lock), it would keep every writer waiting.
    bool StopAsleep() {
        auto state = [&] {
            std::string stat = ReadFile("/proc/" + std::to_string(watcher_) + "/stat");
            auto name = stat.rfind(')');
            return name == std::string::npos || name + 2 >= stat.size() ? '?' : stat[name + 2];
        };
        return WaitFor(
            [&] {
                kill(watcher_, SIGSTOP);
                if (!WaitFor([&] { return state() == 'T'; }, 5, 1)) return false;
                std::string call = ReadFile("/proc/" + std::to_string(watcher_) + "/syscall");
                long number = std::strtol(call.c_str(), nullptr, 10);
                if (number == SYS_clock_nanosleep || number == SYS_nanosleep) return true;
                kill(watcher_, SIGCONT);
                return false;
            },
            30, 3);
    }
    void TearDown() override {
        // A watcher a failed test left behind would undo later, in another test's kernel.
        if (watcher_ > 0 && !Gone(watcher_)) kill(watcher_, SIGKILL);
        ReleaseWriteLock();
        KernelTest::TearDown();
    }
    pid_t watcher_ = -1;  // ApplyUnconfirmed's, until the test is done with it
    int writeLock_ = -1;

    // A bond in the switch namespace over p0 and p1, the teams' partner.
    void SwitchBond(const std::string& options) {
        Sh("set -e; ip -n sw link set p0 down; ip -n sw link set p1 down; ip -n sw link add swb type bond " + options +
           "; ip -n sw link set p0 master swb; ip -n sw link set p1 master swb; ip -n sw link set p0 up;"
           " ip -n sw link set p1 up; ip -n sw link set swb up");
    }
};

// The test bed itself, without the programs: the guest's NICs, the switch and its cables, and
// LACP between two of the kernel's own bonds.
class TestBed : public Kernel {
protected:
    // Set in the constructor because gtest calls SetUp only after it, so the flag already holds
    // when the fixture starts its work.
    TestBed() { withMachine_ = false; }
};

TEST_F(TestBed, TheGuestHasPciNicsASwitchWithCablesAndLacp) {
    for (const char* nic : {"eth0", "eth1", "eth2"})
        EXPECT_EQ(ExpectedHardwareId(nic).rfind("PCI\\VEN_1AF4&DEV_1041&SUBSYS_", 0), 0u) << nic;
    EXPECT_EQ(Sys("a0", "carrier"), "1");
    // Pulls the cable and plugs it in again, to prove that a change at the switch's end shows up
    // as carrier on a0. The failover tests rest on this.
    Cable(0, false);
    EXPECT_TRUE(WaitFor([] { return Sys("a0", "carrier") == "0"; }, 2));
    Cable(0, true);
    SwitchBond("mode 802.3ad lacp_rate fast miimon 100");
    ASSERT_TRUE(
        Sh("set -e; ip link add tb1 type bond mode 802.3ad lacp_rate fast miimon 100;"
           " ip link set a0 down; ip link set a1 down; ip link set a0 master tb1; ip link set a1 master tb1;"
           " ip link set tb1 up"));
    // An 802.3ad bond presents its own MAC address as its LACP system id unless it is told
    // otherwise, so the partner that tb1 should report is swb's address.
    std::string partner = SwitchMac("swb");
    EXPECT_TRUE(WaitFor([&] { return Sys("tb1", "bonding/ad_partner_mac") == partner; }, 30, 200))
        << Sys("tb1", "bonding/ad_partner_mac");
    // The partner can be known from the first port alone; two ports in the active aggregator show
    // that the second cable has joined it as well.
    EXPECT_TRUE(WaitFor([&] { return Sys("tb1", "bonding/ad_num_ports") == "2"; }, 10, 200));
}

// The machine's names of the bonding driver's numbers against the driver itself: every value a
// table names, written to sysfs as its number, reads back as "NAME VALUE" with the table's name;
// a member's MII status as netlink gives it to the machine is the one sysfs names.
TEST_F(TestBed, TheMachinesNamesOfModesHashPoliciesAndLinkStatesAreTheKernels) {
    ASSERT_TRUE(Sh("ip link add tn0 type bond"));
    struct Table {
        const char* option;
        std::string_view (*name)(std::uint8_t);
        std::optional<std::uint8_t> (*value)(std::string_view);
    };
    for (const Table& t : {Table{"mode", kernel::BondModeName, kernel::BondModeByName},
                           Table{"xmit_hash_policy", kernel::XmitHashPolicyName, kernel::XmitHashPolicyByName}}) {
        for (int v = 0; v < 256; ++v) {
            std::string name(t.name(static_cast<std::uint8_t>(v)));
            if (name.empty()) continue;
            SCOPED_TRACE(std::string(t.option) + " " + name);
            std::ofstream(fs::path("/sys/class/net/tn0/bonding") / t.option) << v << "\n";
            EXPECT_EQ(Sys("tn0", std::string("bonding/") + t.option), name + " " + std::to_string(v));
            EXPECT_EQ(t.value(BondOption("tn0", t.option)), v);
        }
    }
    ASSERT_TRUE(
        Sh("set -e; ip link set tn0 type bond mode active-backup miimon 100; ip link set a0 down;"
           " ip link set a0 master tn0; ip link set tn0 up"));
    std::string why;
    auto ops = kernel::OpenRtnl(why);
    ASSERT_TRUE(ops) << why;
    auto miiStatus = [&]() -> std::string {
        std::vector<kernel::Link> links;
        if (ops->Links(links)) return "no links";
        for (const auto& l : links)
            if (l.name == "a0") return std::string(kernel::LinkStateName(l.slave.miiStatus));
        return "no a0";
    };
    const std::string sysfs = "bonding_slave/mii_status";
    ASSERT_TRUE(WaitFor([&] { return Sys("a0", sysfs) == "up"; }, 5)) << Sys("a0", sysfs);
    EXPECT_EQ(miiStatus(), "up");
    EXPECT_EQ(kernel::LinkStateByName(Sys("a0", sysfs)), BOND_LINK_UP);
    Cable(0, false);
    ASSERT_TRUE(WaitFor([&] { return Sys("a0", sysfs) == "down"; }, 5)) << Sys("a0", sysfs);
    EXPECT_EQ(miiStatus(), "down");
    EXPECT_EQ(kernel::LinkStateByName(Sys("a0", sysfs)), BOND_LINK_DOWN);
    Cable(0, true);
}

TEST_F(Kernel, DiscoveryShowsTheNicsAndVethEndsAndTheMakerFlagFollowsTheSettings) {
    const std::set<std::string> nics = {"eth0", "eth1", "eth2"}, veths = {"a0", "a1", "a2", "a3"};
    // maker holds the interfaces that must be listed with the maker flag, other those that must be
    // listed without it. Their union is the whole expected list, so an interface in neither set
    // must not appear.
    struct Case {
        json settings;
        std::set<std::string> maker, other;
    };
    // The two settings act differently. Without the vendor the NICs are still listed, only not as
    // the maker's (second case); without the veth driver the veth ends are not listed at all, so
    // other stays empty in the third case too.
    const Case cases[] = {
        {{{"makerVendors", {"1af4"}}, {"makerDrivers", {"veth"}}},
         {"eth0", "eth1", "eth2", "a0", "a1", "a2", "a3"},
         {}},
        {{{"makerVendors", json::array()}, {"makerDrivers", {"veth"}}}, veths, nics},
        {{{"makerVendors", {"1af4"}}, {"makerDrivers", json::array()}}, nics, {}},
    };
    // Done once before the loop, so a1 is the one disconnected adapter in the cases that list the
    // veth ends. In the third case a1 is missing, and everything listed must be connected.
    Cable(1, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.dump());
        WriteSettings(c.settings);
        json list = List();
        std::map<std::string, json> byInterface;
        std::set<std::string> names;
        for (const auto& adapter : list["adapters"]) {
            std::string ifname = adapter.value("interface", "");
            // emplace and insert report false for a key that is already there, which is how an
            // interface or a display name listed twice is found. Names have to be unique because
            // the commands in these tests address adapters and teams by them.
            EXPECT_TRUE(byInterface.emplace(ifname, adapter).second) << "twice: " << ifname;
            EXPECT_TRUE(names.insert(adapter.value("name", "")).second) << "name twice: " << adapter.dump();
        }
        std::set<std::string> seen;
        for (const auto& [ifname, adapter] : byInterface) seen.insert(ifname);
        std::set<std::string> wanted = c.maker;
        wanted.insert(c.other.begin(), c.other.end());
        // Not lo, not the test's own bond and VLANs, not a veth end unless veth is the maker's.
        EXPECT_EQ(seen, wanted) << list.dump(1);
        for (const auto& [ifname, adapter] : byInterface) {
            SCOPED_TRACE(ifname);
            EXPECT_EQ(adapter.value("maker", false), c.maker.count(ifname) == 1);
            if (nics.count(ifname)) {
                // The first check compares with the values sysfs gives at this moment. The second
                // uses fixed ids, so it does not depend on ExpectedHardwareId reading the right
                // folder.
                EXPECT_EQ(adapter.value("hardwareId", ""), ExpectedHardwareId(ifname));
                EXPECT_EQ(adapter.value("hardwareId", "").rfind("PCI\\VEN_1AF4&DEV_1041&SUBSYS_", 0), 0u);
                EXPECT_EQ(adapter.value("location", ""), ExpectedLocation(ifname));
            }
            EXPECT_EQ(adapter.value("connection", ""), ifname == "a1" ? "media-disconnected" : "connected");
        }
    }
}

TEST_F(Kernel, FailsafeIsAnActiveBackupBondWithItsPrimaryAndATaggedVlanCarriesTraffic) {
    Failsafe("Uplink", "a0", "a1");
    // The team's name is not the bond's name in the kernel; the bond carries the team's name as
    // its ifalias. Tests therefore find the bond through the master of one of its members.
    std::string bond = MasterOf("a0");
    ASSERT_FALSE(bond.empty()) << "a0 is in no bond";
    EXPECT_EQ(MasterOf("a1"), bond);
    EXPECT_EQ(Sys(bond, "ifalias"), "Uplink");
    EXPECT_EQ(BondOption(bond, "mode"), "active-backup");
    EXPECT_EQ(Sys(bond, "bonding/primary"), "a0");
    // With a miimon of 0 the bond does not poll its members' carrier, and a pulled cable would
    // then cause no failover.
    EXPECT_NE(Sys(bond, "bonding/miimon"), "0") << "link monitoring is off";
    // Failback and its delay are changed on the bond as it is.
    int index = IfIndex(bond);
    // The delay is given in seconds and the bond's updelay is in milliseconds, so 3 becomes 3000.
    // Failback to the primary is the kernel's primary_reselect with the value always.
    Outcome modified = Zvteam({"modify", "Uplink", "--failback", "primary", "--delay", "3"});
    ASSERT_EQ(modified.status, 0) << modified.Said();
    EXPECT_EQ(BondOption(bond, "primary_reselect"), "always");
    EXPECT_EQ(Sys(bond, "bonding/updelay"), "3000");
    // The same index proves that the options were set on the living bond and that it was not
    // replaced by a new one.
    EXPECT_EQ(IfIndex(bond), index);

    Outcome vlan = Zvteam({"add-vlan", "Uplink", "--id", "10", "--name", "Sales"});
    ASSERT_EQ(vlan.status, 0) << vlan.Said();
    std::string link;
    // The link is searched by the bond below it and by its VLAN id, since the name Sales is found
    // only in the link's alias.
    for (const auto& v : VlanLinks())
        if (v.lower == bond && v.vid == 10) link = v.name;
    ASSERT_FALSE(link.empty()) << "no VLAN 10 on " << bond;
    EXPECT_EQ(Sys(link, "ifalias"), "Sales");
    EXPECT_TRUE(KernelMatches(List()));

    // The switch: a bridge over both peers, its own VLAN 10 with an address.
    ASSERT_TRUE(
        Sh("set -e; ip -n sw link add br0 type bridge; ip -n sw link set p0 master br0;"
           " ip -n sw link set p1 master br0; ip -n sw link set br0 up;"
           " ip -n sw link add link br0 name br0.10 type vlan id 10;"
           " ip -n sw addr add 192.0.2.2/24 dev br0.10; ip -n sw link set br0.10 up;"
           " ip addr add 192.0.2.1/24 dev " +
           link));
    // The link's operational state follows the bond below it, so it is awaited before the first
    // datagram is sent.
    EXPECT_TRUE(WaitFor([&] { return Sys(link, "operstate") == "up"; }, 5)) << link << " is " << Sys(link, "operstate");
    // The guest's address sits on the VLAN link and the switch's on br0.10, not on br0 itself. An
    // answer can therefore only come if the frames leave with tag 10 and come back with it.
    EXPECT_TRUE(EchoThroughTheSwitch("192.0.2.1", "192.0.2.2")) << "no answer over " << link;
    EXPECT_EQ(Sys(bond, "bonding/active_slave"), "a0");
}

TEST_F(Kernel, APulledCableShowsTheOtherMemberCarryingTheTeamWithinTwoSeconds) {
    Failsafe("Uplink", "a0", "a1");
    std::string bond = MasterOf("a0");
    // Waiting for a0 first makes the later change to a1 a real failover. Without it the bond might
    // still be choosing its first active member.
    ASSERT_TRUE(WaitFor([&] { return Sys(bond, "bonding/active_slave") == "a0"; }, 5));
    EXPECT_EQ(FindStatusLine(Status("Uplink"), "Active Adapter: "), "Active Adapter: " + Name("a0"));

    Cable(0, false);
    std::string line;
    // Each round runs zvteam anew, so this tests what a fresh reading of the kernel shows, not a
    // notification. The line is kept outside the lambda so that a failure can print the last one
    // seen.
    bool seen = WaitFor(
        [&] {
            line = FindStatusLine(Status("Uplink"), "Active Adapter: ");
            return line == "Active Adapter: " + Name("a1");
        },
        2.0, 50);
    EXPECT_TRUE(seen) << "after 2 s: " << line;
    // Read from the kernel itself, so the status text is checked against the bond's real choice
    // and not only against the expected name.
    EXPECT_EQ(Sys(bond, "bonding/active_slave"), "a1");
    json team = Status("Uplink");
    EXPECT_EQ(team["activeAdapters"], json::array({Name("a1")})) << team.dump(1);
    for (const auto& m : team["members"])
        if (m.value("name", "") == Name("a0")) {
            EXPECT_EQ(m["link"], "down");
            EXPECT_EQ(m["why"], "no link");
        }
    // Asking by the adapter's id gives the member's own status, which has to agree with the link
    // and the reason in the team's member list.
    json member = Status(Id("a0"));
    EXPECT_EQ(FindStatusLine(member, "Link Status: "), "Link Status: Disconnected");
}

TEST_F(Kernel, APulledCableReachesTheSheetThroughItsWatcher) {
    Failsafe("Uplink", "a0", "a1");
    ASSERT_TRUE(WaitFor([&] { return Sys(MasterOf("a0"), "bonding/active_slave") == "a0"; }, 5));
    fs::path before = dir_ / "before.json", after = dir_ / "after.json";
    // The host runs this script while the test acts from outside: it writes before.json, waits for
    // a refresh, then writes after.json. The existence of before.json is the signal that the first
    // dump has been started.
    Started host = Start(HostArgs("select \"Teams/Uplink\"\ndump " + before.string() + "\nwait-refresh 10\ndump " +
                                  after.string() + "\n"));
    bool opened = WaitFor([&] { return fs::exists(before); }, 120, 50);
    // The cable may be pulled only after that signal, or the first dump could already show a1.
    // Finish is called in either case, ahead of the assertions, so a test that stops here does not
    // leave the host running.
    if (opened) Cable(0, false);
    Outcome o = Finish(host);
    ASSERT_TRUE(opened) << o.Said();
    ASSERT_EQ(o.status, 0) << o.Said();
    json was = Load(before), is = Load(after);
    std::vector<std::string> a0 = {"Teams", "Uplink", "Physical Adapters", Name("a0")};
    ASSERT_FALSE(Node(was["teams"], a0).is_null()) << was["teams"].dump(1);
    // The tree item is found by its labels in both dumps. Only a difference between the two images
    // is required, so the test does not depend on the image numbers.
    EXPECT_NE(Node(is["teams"], a0)["image"], Node(was["teams"], a0)["image"]) << "a0's image did not change";
    EXPECT_EQ(FindLine(was["teamData"]["items"], "Active Adapter: "), "Active Adapter: " + Name("a0"));
    EXPECT_EQ(FindLine(is["teamData"]["items"], "Active Adapter: "), "Active Adapter: " + Name("a1"));
}

// LACP against a partner bond in the switch: active negotiates one aggregate of both ports, and
// Team Data shows the partner; against ports that speak no LACP nothing aggregates and the members
// say why. Passive on both sides: the kernel's bonding still answers the LACPDUs a port sends when
// its state changes, so it may aggregate; the team shows what the kernel has.
TEST_F(Kernel, DynamicTeamNegotiatesLacpWithAPartnerAndSaysWhyWithout) {
    // kAsTheKernel leaves the result open: the test reads from the bond whether a partner was
    // found and then holds the program to that answer.
    enum class Expect { kAggregate, kNone, kAsTheKernel };
    struct Case {
        const char* lacp;
        const char* switchOptions;  // null: the switch's ports are plain, no LACP
        Expect expect;
    };
    const Case cases[] = {
        {"active", "mode 802.3ad lacp_rate fast miimon 100", Expect::kAggregate},
        {"active", nullptr, Expect::kNone},
        {"passive", "mode 802.3ad lacp_rate fast miimon 100 lacp_active off", Expect::kAsTheKernel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lacp) + " against " + (c.switchOptions ? c.switchOptions : "no LACP"));
        // The partner bond is made before the team, so its LACP side is already there when the
        // team's ports come up. Its address is read only after the ports have joined, since a bond
        // normally takes its address from the first port.
        if (c.switchOptions) SwitchBond(c.switchOptions);
        std::string partner = c.switchOptions ? SwitchMac("swb") : "";
        Create({"--name", "Trunk", "--type", "dynamic", "--lacp", c.lacp, "--member", Id("a0"), "--member", Id("a1")});
        std::string bond = MasterOf("a0");
        ASSERT_FALSE(bond.empty());
        EXPECT_EQ(BondOption(bond, "mode"), "802.3ad");
        EXPECT_EQ(BondOption(bond, "lacp_active"), std::string(c.lacp) == "active" ? "on" : "off");
        // Both conditions are needed: two ports in the active aggregator, and swb's address as the
        // partner. The port count alone would not tell who is at the other end.
        auto negotiated = [&] {
            return Sys(bond, "bonding/ad_num_ports") == "2" && Sys(bond, "bonding/ad_partner_mac") == partner;
        };
        if (c.expect == Expect::kAggregate) {
            ASSERT_TRUE(WaitFor(negotiated, 30, 200)) << "partner " << Sys(bond, "bonding/ad_partner_mac") << ", "
                                                      << Sys(bond, "bonding/ad_num_ports") << " ports";
        } else {
            // Long enough for a negotiation to happen, or for lone ports to settle in aggregators of their own.
            std::this_thread::sleep_for(std::chrono::seconds(c.expect == Expect::kNone ? 3 : 6));
        }
        // For the passive case the decision is made here, once, from the bond's partner address;
        // all zeros mean that no partner has answered. Everything below, the expected status lines
        // included, follows this value.
        bool aggregates =
            c.expect == Expect::kAggregate ||
            (c.expect == Expect::kAsTheKernel && Sys(bond, "bonding/ad_partner_mac") != "00:00:00:00:00:00");
        if (c.expect == Expect::kNone) {
            EXPECT_EQ(Sys(bond, "bonding/ad_partner_mac"), "00:00:00:00:00:00");
        }
        // In the passive case a partner may have been seen on one port only, so both ports are
        // awaited before the team is read. In the active case the condition was already met above.
        if (aggregates) {
            ASSERT_TRUE(WaitFor(negotiated, 30, 200));
        }
        if (c.expect == Expect::kAggregate) {
            // The sheet on this machine with the negotiated team selected. ZV_KERNEL_PICTURES names
            // a folder that keeps its picture, for a person to look at.
            fs::path shown = dir_ / "lacp.json", picture = dir_ / "lacp-team.png";
            if (const char* keep = std::getenv("ZV_KERNEL_PICTURES")) picture = fs::path(keep) / "lacp-team.png";
            // The host runs to its end here, unlike in the watcher test, because the negotiation
            // is finished and nothing has to change while the sheet is open.
            Outcome o = RunProgram(
                HostArgs("select \"Teams/Trunk\"\ndump " + shown.string() + "\nscreenshot " + picture.string() + "\n"));
            ASSERT_EQ(o.status, 0) << o.Said();
            EXPECT_GT(fs::file_size(picture), 0u);
            EXPECT_EQ(FindLine(Load(shown)["teamData"]["items"], "Link Aggregation Groups: "),
                      "Link Aggregation Groups: 1");
        }
        // Both readings come after the waiting, so they show the settled state and not a step of
        // the negotiation.
        json team = Status("Trunk");
        json member = Status(Id("a0"));
        ASSERT_TRUE(team["lacp"].is_object()) << team.dump(1);
        if (aggregates) {
            EXPECT_EQ(FindStatusLine(team, "Link Aggregation Groups: "), "Link Aggregation Groups: 1") << team.dump(1);
            EXPECT_EQ(FindStatusLine(team, "Number of Ports : "), "Number of Ports : 2") << team.dump(1);
            EXPECT_EQ(FindStatusLine(member, "Partner's address: "), "Partner's address: " + MacHex(partner))
                << member.dump(1);
            EXPECT_EQ(FindStatusLine(member, "Aggregator Id : "),
                      "Aggregator Id : " + Sys(bond, "bonding/ad_aggregator"));
            EXPECT_EQ(MacHex(team["lacp"]["partner"].value("system", "")), MacHex(partner)) << team["lacp"].dump();
            ASSERT_EQ(team["lacp"]["groups"].size(), 1u) << team["lacp"].dump();
            // The members are compared as sets, because their order inside a group is not part of
            // what is tested.
            json inGroup = team["lacp"]["groups"][0]["members"];
            EXPECT_EQ(std::set<json>(inGroup.begin(), inGroup.end()), (std::set<json>{Name("a0"), Name("a1")}));
        } else {
            EXPECT_NE(FindStatusLine(team, "Number of Ports : "), "Number of Ports : 2") << team.dump(1);
            EXPECT_EQ(FindStatusLine(member, "Partner's address: "), "Partner's address: 000000000000")
                << member.dump(1);
            EXPECT_TRUE(team["lacp"]["partner"].is_null()) << team["lacp"].dump();
            // Without a partner each port is an aggregate of its own; the kernel sends over the one
            // of its active aggregator, and the other member says why it carries nothing.
            std::string carrying = Sys(bond, "bonding/ad_aggregator");
            // A member carries when its own aggregator id equals the bond's active one. For
            // example, with a0 in aggregator 1, a1 in 2 and 1 active, a0's reason must be null and
            // a1's must be the text about the partner.
            for (const char* ifname : {"a0", "a1"}) {
                bool carries = Sys(ifname, "bonding_slave/ad_aggregator_id") == carrying;
                for (const auto& m : team["members"]) {
                    if (m.value("name", "") != Name(ifname)) continue;
                    EXPECT_EQ(m["why"], carries ? json() : json("not aggregating: the partner does not answer LACP"))
                        << ifname << ": " << m.dump();
                }
            }
        }
        // The next case uses the same team name and the same two adapters, so both have to be free
        // again.
        Outcome gone = Zvteam({"delete", "Trunk", "--yes"});
        ASSERT_EQ(gone.status, 0) << gone.Said();
        // Deleting swb releases p0 and p1, and the bonding driver closes a port it releases. They
        // are set up again so that a case with plain ports has links that are up.
        if (c.switchOptions) Sh("ip -n sw link del swb; ip -n sw link set p0 up; ip -n sw link set p1 up");
    }
}

TEST_F(Kernel, SwitchIndependentModeAndHashPolicyAreTheKernels) {
    struct Case {
        const char* distribution;
        const char* mode;
        const char* hash;
    };
    // The distribution decides both bond options: auto gives balance-alb with a layer3+4 hash, mac
    // gives balance-tlb with a layer2 hash.
    const Case cases[] = {{"auto", "balance-alb", "layer3+4"}, {"mac", "balance-tlb", "layer2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distribution);
        Create({"--name", "Spread", "--type", "slb", "--distribution", c.distribution, "--member", Id("a0"), "--member",
                Id("a1")});
        std::string bond = MasterOf("a0");
        ASSERT_FALSE(bond.empty());
        EXPECT_EQ(BondOption(bond, "mode"), c.mode);
        EXPECT_EQ(BondOption(bond, "xmit_hash_policy"), c.hash);
        json list = List();
        ASSERT_EQ(list["teams"].size(), 1u);
        // The way back is checked as well: the listing must give the same word that was passed to
        // create. Exactly one team in the list also shows that the previous round's team is gone.
        EXPECT_EQ(list["teams"][0].value("distribution", ""), c.distribution);
        Outcome gone = Zvteam({"delete", "Spread", "--yes"});
        ASSERT_EQ(gone.status, 0) << gone.Said();
    }
}

// A renamed team keeps its bond and VLAN link (their ifindex and members), under the kernel names
// of the new name.
TEST_F(Kernel, ARenamedTeamKeepsItsKernelLinks) {
    Failsafe("Uplink", "a0", "a1");
    ASSERT_EQ(Zvteam({"add-vlan", "Uplink", "--id", "10"}).status, 0);
    std::string bond = MasterOf("a0");
    // Only the indices are collected, as the names are meant to change. Two are expected, one for
    // the bond and one for the link of VLAN 10.
    std::set<int> before;
    for (const auto& [name, index] : MachineLinks()) before.insert(index);
    ASSERT_EQ(before.size(), 2u);
    Outcome renamed = Zvteam({"modify", "Uplink", "--name", "Edge"});
    ASSERT_EQ(renamed.status, 0) << renamed.Said();
    std::string now = MasterOf("a0");
    EXPECT_NE(now, bond);
    EXPECT_EQ(Sys(now, "ifalias"), "Edge");
    // The flags are hexadecimal text, and their lowest bit is IFF_UP. Older kernels refuse to
    // rename a link that is up, so a rename may have to take the bond down and must then bring it
    // up again.
    EXPECT_TRUE(std::stoul(Sys(now, "flags"), nullptr, 16) & 1) << "the bond was left down";
    EXPECT_EQ(SlavesOf(now), (std::vector<std::string>{"a0", "a1"}));
    std::set<int> after;
    for (const auto& [name, index] : MachineLinks()) after.insert(index);
    EXPECT_EQ(after, before) << "the rename made links again";
    EXPECT_TRUE(KernelMatches(List()));
}

// A Vlan team's Jumbo Packet is its adapter's MTU, and the VLANs made after it take it; the adapter
// gets its own back when the team goes.
TEST_F(Kernel, AVlanTeamGivesItsAdapterTheJumboPacketMtu) {
    Outcome vlanTeam = Zvteam({"add-vlan", "--adapter", Id("a2"), "--id", "30"});
    ASSERT_EQ(vlanTeam.status, 0) << vlanTeam.Said();
    // The Jumbo Packet value counts the 14 bytes of the Ethernet header and the MTU does not: 9014
    // - 14 = 9000. The team is addressed by its adapter's name.
    Outcome jumbo = Zvteam({"set-property", Name("a2"), "*JumboPacket=9014"});
    ASSERT_EQ(jumbo.status, 0) << jumbo.Said();
    EXPECT_EQ(Sys("a2", "mtu"), "9000");
    Outcome more = Zvteam({"add-vlan", Name("a2"), "--id", "31"});
    ASSERT_EQ(more.status, 0) << more.Said();
    // VLAN 31 was added after the MTU had changed, so its value shows that a new link takes over
    // the adapter's current MTU.
    for (const auto& v : VlanLinks())
        if (v.lower == "a2" && v.vid == 31) {
            EXPECT_EQ(Sys(v.name, "mtu"), "9000");
        }
    EXPECT_TRUE(KernelMatches(List()));
    Outcome gone = Zvteam({"delete", Name("a2"), "--yes"});
    ASSERT_EQ(gone.status, 0) << gone.Said();
    EXPECT_EQ(Sys("a2", "mtu"), "1500");
    EXPECT_TRUE(KernelMatches(List()));
}

TEST_F(Kernel, SaveDeleteRestoreAndRestoringAgainKeepsEveryIfindex) {
    Failsafe("Uplink", "a0", "a1");
    ASSERT_EQ(Zvteam({"add-vlan", "Uplink", "--id", "10"}).status, 0);
    // Three kinds of team are saved together: a failsafe bond with a VLAN, a dynamic bond without
    // one, and a Vlan team directly on an adapter, which has no bond.
    Create({"--name", "Storage", "--type", "dynamic", "--member", Id("a2"), "--member", Id("a3")});
    Outcome vlanTeam = Zvteam({"add-vlan", "--adapter", Id("eth1"), "--id", "20"});
    ASSERT_EQ(vlanTeam.status, 0) << vlanTeam.Said();
    json before = List();
    ASSERT_TRUE(KernelMatches(before));

    fs::path file = dir_ / "teams.zvs";
    Outcome saved = Zvteam({"save", file.string()});
    ASSERT_EQ(saved.status, 0) << saved.Said();
    Outcome deleted = Zvteam({"delete", "Uplink", "Storage", Name("eth1"), "--yes"});
    ASSERT_EQ(deleted.status, 0) << deleted.Said();
    // The restore has to start from an empty machine, otherwise links that were left over could
    // pass for restored ones.
    EXPECT_TRUE(MachineLinks().empty());
    EXPECT_TRUE(KernelMatches(List()));

    Outcome restored = Zvteam({"restore", file.string(), "--yes"});
    ASSERT_EQ(restored.status, 0) << restored.Said();
    json after = List();
    EXPECT_TRUE(KernelMatches(after));
    EXPECT_EQ(after["teams"].size(), before["teams"].size());
    // The indices are taken after the first restore and not before the delete, because links that
    // were deleted come back with new ones. Only the second restore has something to keep.
    std::map<std::string, int> links = MachineLinks();
    EXPECT_EQ(links.size(), 4u);  // two bonds, VLAN 10 on one, VLAN 20 on eth1

    Outcome again = Zvteam({"restore", file.string(), "--yes"});
    ASSERT_EQ(again.status, 0) << again.Said();
    EXPECT_TRUE(KernelMatches(List()));
    // Names and indices are compared together, so a link that was deleted and made again under its
    // old name would be noticed.
    EXPECT_EQ(MachineLinks(), links) << "restoring the same file again replaced links";
}

TEST_F(Kernel, AChangeTheKernelRefusesComesBackAndChangesNothing) {
    // eth2's largest MTU is 1500 (the guest's NIC says so): a Jumbo Packet team cannot have it.
    Failsafe("Edge", "eth1", "eth2");
    std::string bond = MasterOf("eth1");
    ASSERT_FALSE(bond.empty());
    // Recorded before the refused change, so that a bond taken apart and rebuilt on the way back
    // would show as a different index.
    int index = IfIndex(bond);
    Outcome refused = Zvteam({"set-property", "Edge", "*JumboPacket=9014"});
    EXPECT_EQ(refused.status, 1) << refused.Said();
    json answer = refused.Json();
    EXPECT_TRUE(answer.contains("code") && answer["code"] != 50000) << refused.Said();
    // eth1 is checked as well as eth2: a member that was changed before the other one refused must
    // have its old MTU back.
    for (const char* link : {"eth1", "eth2"}) EXPECT_EQ(Sys(link, "mtu"), "1500") << link;
    EXPECT_EQ(Sys(bond, "mtu"), "1500");
    EXPECT_EQ(IfIndex(bond), index);
    EXPECT_EQ(SlavesOf(bond), (std::vector<std::string>{"eth1", "eth2"}));
    Outcome properties = Zvteam({"properties", "Edge"});
    ASSERT_EQ(properties.status, 0) << properties.Said();
    // The stored property must be unchanged too, not only the kernel. 1514 is the MTU of 1500 plus
    // the 14 header bytes.
    for (const auto& p : properties.Json()["properties"])
        if (p.value("keyword", "") == "*JumboPacket") {
            EXPECT_EQ(p["value"], 1514);
        }
    EXPECT_TRUE(KernelMatches(List()));
}

// kill -9 once the kernel starts to change under an apply of two teams with VLANs; then
// reconcile, or the next change, undoes the apply and makes the kernel the committed state.
TEST_F(Kernel, AKillInTheMiddleOfAnApplyIsMendedByReconcileAndByTheNextChange) {
    json document = {{"version", 1},
                     {"teams",
                      {{{"name", "Uplink"},
                        {"type", "failsafe"},
                        {"members", {Name("a0"), Name("a1")}},
                        {"vlans", {{{"id", 10}}, {{"id", 20}}, {{"id", 30}}}}},
                       {{"name", "Storage"}, {"type", "dynamic"}, {"members", {Name("a2"), Name("a3")}}}}}};
    fs::path file = dir_ / "teams.json";
    std::ofstream(file) << document.dump(1);

    for (const char* mend : {"reconcile", "next change"}) {
        SCOPED_TRACE(mend);
        // Each round starts without teams, so the first sign of a bond comes from the apply
        // itself. The delete is skipped when the list is empty, as it would name no team.
        json teams = List()["teams"];
        std::vector<std::string> del = {"delete"};
        for (const auto& t : teams) del.push_back(t["id"]);
        del.push_back("--yes");
        if (!teams.empty()) {
            ASSERT_EQ(Zvteam(del).status, 0);
        }
        ASSERT_TRUE(MachineLinks().empty());

        Started apply = Start(ZvteamArgs({"apply", file.string()}));
        bool ended = false;
        // Polls for the first trace of the apply in the kernel: a master on a0 or a2, or a bond
        // besides the test's own keep0. The trace is looked for before the process, so a change
        // that is already visible counts even if the apply has just ended.
        bool changing = WaitFor(
            [&] {
                if (!MasterOf("a0").empty() || !MasterOf("a2").empty() || Bonds().size() > 1) return true;
                // With WNOHANG waitpid gives 0 while the child still runs; any other value means
                // that it has ended or cannot be waited for.
                ended = waitpid(apply.pid, nullptr, WNOHANG) != 0;
                return ended;
            },
            60, 1);
        // The apply may finish between the last poll and this line, so it is asked once more, and
        // the signal is sent only to a process that still runs. SIGKILL cannot be caught, so the
        // apply gets no chance to clean up.
        bool midway = !ended && waitpid(apply.pid, nullptr, WNOHANG) == 0;
        if (midway) kill(apply.pid, SIGKILL);
        Outcome killed = Finish(apply);
        ASSERT_TRUE(changing && !ended) << "the apply ended before it touched the kernel: " << killed.Said();
        if (!midway) std::printf("note: the apply had ended before the kill (%s)\n", mend);

        if (std::string(mend) == "reconcile") {
            Outcome mended = Zvteam({"reconcile"});
            EXPECT_EQ(mended.status, 0) << mended.Said();
        } else {
            // eth1 is not in the document, so this change has nothing in common with the killed
            // apply and still has to lead to its undoing.
            Outcome next = Zvteam({"add-vlan", "--adapter", Id("eth1"), "--id", "40"});
            EXPECT_EQ(next.status, 0) << next.Said();
        }
        // The killed apply is undone by the next program that opens the machine, in the kernel too.
        json after = List();
        // Only the two teams of the document must be gone. In the second round the new Vlan team
        // on eth1 is rightly in the list.
        for (const auto& t : after["teams"])
            EXPECT_TRUE(t["name"] != "Uplink" && t["name"] != "Storage") << "left by the killed apply: " << t.dump();
        EXPECT_TRUE(KernelMatches(after));
    }
}

// The watcher of an unconfirmed change killed while it undoes at the deadline: its netlink requests
// are slowed under strace, so that the kill comes at a chosen point of the undo and before its end.
// Reconcile, and in a second round the next change, undo the change whole, in the kernel too: every
// link as before the change, the members of the team it made back to their MTU and up.
TEST_F(Kernel, AWatcherKilledWhileItUndoesIsMendedByReconcileAndByTheNextChange) {
    Failsafe("Uplink", "a0", "a1");
    const json before = List()["teams"];
    const std::map<std::string, std::string> links = LinkStates();
    struct Round {
        std::string mend;
        const char* killed;
        std::function<bool(const std::map<std::string, std::string>& changed)> when;
    };
    const Round rounds[] = {
        {"reconcile", "at its first change of the kernel", [](const auto& changed) { return LinkStates() != changed; }},
        // The bonding driver closes the members it lets go: the mend must bring them up again.
        {"next change", "once Storage's bond let go of a2", [](const auto&) { return MasterOf("a2").empty(); }},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.mend + ", the watcher killed " + round.killed);
        json answer;
        ASSERT_NO_FATAL_FAILURE(ApplyUnconfirmed(answer));
        const std::map<std::string, std::string> changed = LinkStates();
        Started tracer = Start({"strace", "-p", std::to_string(watcher_), "-o", "/dev/null", "-e", "trace=sendmsg",
                                "-e", "inject=sendmsg:delay_enter=300000"});
        bool attached = WaitFor([&] { return ReadFile(tracer.errName).find("attached") != std::string::npos; }, 20, 20);
        if (!attached) kill(tracer.pid, SIGKILL);
        ASSERT_TRUE(attached) << Finish(tracer).Said();
        ReleaseWriteLock();
        bool undoing = WaitFor([&] { return round.when(changed); }, 60, 5);
        kill(watcher_, SIGKILL);
        Outcome traced = Finish(tracer);
        watcher_ = -1;
        ASSERT_TRUE(undoing) << "the watcher did not get that far\n" << traced.Said();
        EXPECT_NE(LinkStates(), links) << "the watcher had undone the change in the kernel before the kill";

        Outcome mended = round.mend == "reconcile" ? Zvteam({"reconcile"})
                                                   : Zvteam({"add-vlan", "--adapter", Id("eth1"), "--id", "40"});
        EXPECT_EQ(mended.status, 0) << mended.Said();
        EXPECT_NE(mended.err.find("was not confirmed in time; it was undone"), std::string::npos) << mended.Said();
        json after = List();
        EXPECT_TRUE(KernelMatches(after));
        std::map<std::string, std::string> now = LinkStates();
        json teams = json::array();
        for (const auto& t : after["teams"])
            if (t["type"] != "vlan") teams.push_back(t);  // the next change's Vlan team of eth1
        for (const auto& v : VlanLinks())
            if (v.lower == "eth1" && v.vid == 40) now.erase(v.name);
        EXPECT_EQ(teams, before);
        EXPECT_EQ(now, links);
    }
}

// Another program adds a VLAN to Uplink while the change waits: at the deadline Uplink is left as
// that program left it, in the kernel too, Storage goes, and the record of changes has the undo.
TEST_F(Kernel, AnUnconfirmedChangeIsUndoneAtTheDeadlineButForTheTeamAnotherProgramChanged) {
    Failsafe("Uplink", "a0", "a1");
    const std::map<std::string, std::string> links = LinkStates();
    const fs::path log = dir_ / "changes.log";
    json answer;
    ASSERT_NO_FATAL_FAILURE(ApplyUnconfirmed(answer, {"--log", log.string()}));
    ASSERT_TRUE(StopAsleep());
    ReleaseWriteLock();
    Outcome other = Zvteam({"--log", log.string(), "add-vlan", "Uplink", "--id", "30", "--name", "Other"});
    ASSERT_EQ(other.status, 0) << other.Said();
    json uplink = List()["teams"];
    uplink.erase(std::remove_if(uplink.begin(), uplink.end(), [](const json& t) { return t["name"] != "Uplink"; }),
                 uplink.end());
    // The kernel as the other program left it, but Storage's bond and VLAN, whose members get back
    // what they had before the change.
    const std::string bond = MasterOf("a0");
    std::map<std::string, std::string> expected = LinkStates();
    for (const auto& v : VlanLinks())
        if (v.lower != bond && !links.count(v.name)) expected.erase(v.name);
    expected.erase(MasterOf("a2"));
    for (const char* member : {"a2", "a3"}) expected[member] = links.at(member);

    auto undos = [&] {
        std::vector<json> found;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            if (json e = json::parse(line, nullptr, false); e.is_object() && e["event"] == "undo-change")
                found.push_back(e);
        return found;
    };
    ASSERT_TRUE(undos().empty());
    kill(watcher_, SIGCONT);
    EXPECT_TRUE(WaitFor([&] { return Gone(watcher_); }, 60));
    watcher_ = -1;
    std::vector<json> records = undos();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["change"], answer["change"]);
    EXPECT_EQ(records[0]["result"], 50033);
    EXPECT_NE(records[0].value("message", "").find("not put back: \"Uplink\""), std::string::npos) << records[0];
    json after = List();
    EXPECT_EQ(after["teams"], uplink);
    EXPECT_TRUE(KernelMatches(after));
    EXPECT_EQ(LinkStates(), expected);
    EXPECT_EQ(Sys(bond, "bonding/updelay"), "5000");
}

// The kernel refuses the last step of an apply (Jumbo Packet on Edge, which eth2 cannot take) after
// the apply made Storage and gave Edge VLAN 10: the apply is rolled back, and the kernel is exactly
// as before it, every link under its ifindex.
TEST_F(Kernel, AnApplyWhoseStepTheKernelRefusesLeavesTheKernelExactlyAsBefore) {
    Failsafe("Uplink", "a0", "a1");
    Failsafe("Edge", "eth1", "eth2");
    const json before = List()["teams"];
    const std::map<std::string, std::string> links = LinkStates();
    json document = Export();
    for (json& t : document["teams"])
        if (t["name"] == "Edge") {
            t["vlans"].push_back({{"name", "Sales"}, {"id", 10}, {"tagged", true}});
            t["properties"] = {{"*JumboPacket", 9014}};
        }
    document["teams"].push_back(Storage());
    fs::path file = dir_ / "teams.json";
    std::ofstream(file) << document.dump(1);

    Outcome refused = Zvteam({"apply", file.string()});
    EXPECT_EQ(refused.status, 1) << refused.Said();
    json answer = refused.Json();
    ASSERT_TRUE(answer["plan"].is_array()) << refused.Said();
    EXPECT_EQ(answer["failedStep"], answer["plan"].size()) << refused.Said();
    EXPECT_EQ(answer["plan"].back()["action"], "set-properties") << refused.Said();
    EXPECT_EQ(answer["rolledBack"], true) << refused.Said();
    EXPECT_EQ(answer["changed"], false) << refused.Said();
    EXPECT_EQ(LinkStates(), links);
    json after = List();
    EXPECT_EQ(after["teams"], before);
    EXPECT_TRUE(KernelMatches(after));
}

TEST_F(Kernel, ApplyChecksThenChangesTheKernelOnceAndTheAnsibleModuleDoesTheSame) {
    json document = {{"version", 1},
                     {"teams",
                      {{{"name", "Uplink"},
                        {"type", "failsafe"},
                        {"members", {Name("a0"), Name("a1")}},
                        {"preferredPrimary", Name("a0")},
                        {"vlans", {{{"name", "Sales"}, {"id", 10}, {"tagged", true}}}}}}}};
    fs::path file = dir_ / "teams.json";
    std::ofstream(file) << document.dump(1);

    // With --check the exit status carries the answer, and the two checks after it prove that
    // nothing was made in the kernel.
    Outcome checked = Zvteam({"apply", file.string(), "--check"});
    ASSERT_EQ(checked.status, 4) << "4: the document would change the machine\n" << checked.Said();
    EXPECT_EQ(MasterOf("a0"), "");
    EXPECT_TRUE(MachineLinks().empty());

    Outcome applied = Zvteam({"apply", file.string()});
    ASSERT_EQ(applied.status, 0) << applied.Said();
    EXPECT_TRUE(KernelMatches(List()));
    EXPECT_EQ(BondOption(MasterOf("a0"), "mode"), "active-backup");
    // Two links are expected, the bond and the link of VLAN 10. The map is kept to show later that
    // neither the second apply nor the playbook replaces them.
    std::map<std::string, int> links = MachineLinks();
    EXPECT_EQ(links.size(), 2u);

    Outcome again = Zvteam({"apply", file.string()});
    ASSERT_EQ(again.status, 0) << again.Said();
    // The default is true, so an answer without the changed field fails the check and does not
    // pass as unchanged.
    EXPECT_EQ(again.Json().value("changed", true), false) << again.Said();
    EXPECT_EQ(MachineLinks(), links);

    // The module: a second team over a2 and a3, checked, applied, applied again.
    json vars = {{"zvteam", (BinDir() / "zvteam").string()},
                 {"state_dir", state_.string()},
                 {"work", dir_.string()},
                 {"a2", Name("a2")},
                 {"a3", Name("a3")},
                 {"uplink", document["teams"][0]}};
    std::ofstream(dir_ / "vars.json") << vars.dump(1);
    Outcome play = RunProgram({ZV_KERNEL_DIR "/run_playbook.sh", (dir_ / "vars.json").string()});
    EXPECT_EQ(play.status, 0) << play.Said();
    EXPECT_TRUE(KernelMatches(List()));
    EXPECT_EQ(MasterOf("a2"), MasterOf("a3"));
    // Uplink's bond must still have the index from the first apply, although the playbook has
    // changed the machine since then. at throws when the bond is not among the links, which fails
    // the test as well.
    EXPECT_EQ(MachineLinks().at(MasterOf("a0")), links.at(MasterOf("a0")));
}

// The monitor on the kernel: each carrier change is one link event, every event following the one
// before it, also while the team over the adapter is made and deleted (its members are taken down
// and up again meanwhile); and each commit is one team event, in order.
TEST_F(Kernel, TheMonitorHasEveryLinkChangeAndEveryCommitAlsoDuringDeletes) {
    constexpr int kRounds = 6, kFlaps = 20;
    std::time_t t0 = std::time(nullptr) - 1;
    char since[32];
    std::strftime(since, sizeof since, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t0));
    Started monitor = Start(ZvteamArgs({"monitor"}));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(monitor.errName).find("watching") != std::string::npos; }, 120))
        << ReadFile(monitor.errName);
    std::thread flaps([&] {
        for (int i = 0; i < kFlaps; ++i) {
            bool plugged = i % 2 == 1;
            Cable(0, plugged);
            Cable(2, plugged);
            // Each flip is one the kernel shows before the next.
            WaitFor([&] { return Sys("a2", "carrier") == (plugged ? "1" : "0"); }, 2, 20);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        Failsafe("Uplink", "a0", "a1");
        Outcome o = Zvteam({"delete", "Uplink", "--yes"});
        EXPECT_EQ(o.status, 0) << o.Said();
    }
    flaps.join();
    auto lines = [&](std::string text) {
        std::vector<json> all;
        text += "\n";
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            if (end > at) all.push_back(json::parse(text.substr(at, end - at), nullptr, false));
        return all;
    };
    auto count = [&](const std::string& adapter) {
        int n = 0;
        for (const json& l : lines(ReadFile(monitor.outName)))
            n += l.is_object() && l["event"] == "link" && l["adapterId"] == adapter;
        return n;
    };
    EXPECT_TRUE(WaitFor([&] { return count(Id("a2")) >= kFlaps; }, 10)) << ReadFile(monitor.outName);
    kill(monitor.pid, SIGTERM);
    Outcome o = Finish(monitor);
    ASSERT_EQ(o.status, 0) << o.Said();

    std::vector<json> seen = lines(o.out);
    std::map<std::string, std::string> link = {{Id("a0"), "up"}, {Id("a2"), "up"}};
    int a2 = 0, created = 0, deleted = 0;
    std::uint64_t seq = 0;
    for (const json& e : seen) {
        ASSERT_TRUE(e.is_object()) << o.out;
        if (e["seq"].is_null()) continue;
        EXPECT_EQ(e["seq"].get<std::uint64_t>(), ++seq) << e;
        if (e["event"] == "link") {
            std::string id = e["adapterId"];
            ASSERT_TRUE(link.count(id)) << e;
            EXPECT_EQ(e["from"], link[id]) << "a change no event announced: " << e;
            link[id] = e["to"];
            a2 += id == Id("a2");
        }
        created += e["event"] == "teamCreated";
        deleted += e["event"] == "teamDeleted";
    }
    EXPECT_EQ(a2, kFlaps) << o.out;
    EXPECT_EQ(link[Id("a2")], "up") << "the last flip put the cable back";
    EXPECT_EQ(created, kRounds);
    EXPECT_EQ(deleted, kRounds);

    // A cable pulled while no monitor runs: the next one, from the same time on, replays all and
    // says that the link went, from the last link the record has.
    Cable(2, false);
    ASSERT_TRUE(WaitFor([&] { return Sys("a2", "carrier") == "0"; }, 5));
    Started again = Start(ZvteamArgs({"monitor", "--since", since}));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(again.errName).find("watching") != std::string::npos; }, 120));
    kill(again.pid, SIGTERM);
    Outcome later = Finish(again);
    ASSERT_EQ(later.status, 0) << later.Said();
    std::vector<json> replayed = lines(later.out);
    ASSERT_EQ(replayed.size(), seq + 1) << later.out;
    EXPECT_EQ(replayed.back()["adapterId"], Id("a2")) << later.out;
    EXPECT_EQ(replayed.back()["from"], "up");
    EXPECT_EQ(replayed.back()["to"], "down");
    for (std::size_t i = 0; i < seq; ++i) EXPECT_EQ(replayed[i]["seq"], i + 1);
}

}  // namespace

// An apply left unconfirmed is undone in the kernel at its deadline by its watcher alone (no other
// program opens the machine meanwhile), a watcher that keeps CAP_NET_ADMIN and nothing more.
TEST_F(Kernel, AnUnconfirmedApplyIsUndoneInTheKernelByItsWatcher) {
    // The machine is --machine's alone, as a command line typed by hand has it.
    ::unsetenv("ZV_MACHINE");
    json document = {{"version", 1},
                     {"teams", {{{"name", "Uplink"}, {"type", "failsafe"}, {"members", {Name("a0"), Name("a1")}}}}}};
    fs::path file = dir_ / "teams.json";
    std::ofstream(file) << document.dump(1);
    Outcome applied = Zvteam({"apply", file.string(), "--confirm-timeout", "3"});
    ASSERT_EQ(applied.status, 0) << applied.Said();
    ASSERT_FALSE(MasterOf("a0").empty());
    pid_t watcher = applied.Json()["pending"]["watcher"].get<pid_t>();
    std::map<std::string, std::string> caps;
    auto read = [&] {
        caps.clear();
        std::ifstream status("/proc/" + std::to_string(watcher) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Cap", 0) == 0)
                caps[line.substr(0, line.find(':'))] = line.substr(line.find_last_of(" \t") + 1);
        return caps["CapEff"] == "0000000000001000";
    };
    // The watcher gives them up as it starts, which takes the guest a while.
    WaitFor(read, 10, 50);
    EXPECT_EQ(caps["CapEff"], "0000000000001000") << "CAP_NET_ADMIN only";
    EXPECT_EQ(caps["CapBnd"], "0000000000001000");
    EXPECT_TRUE(WaitFor([] { return MasterOf("a0").empty() && MasterOf("a1").empty(); }, 20, 200))
        << "the bond is still in the kernel after the deadline";
    EXPECT_TRUE(MachineLinks().empty());
    EXPECT_TRUE(KernelMatches(List()));
}

}  // namespace kt
