/*
 * Sets up a network test bed in the running kernel, runs programs against it and reads the result
 * back from sysfs and procfs. SetUp skips outside the guest, clears leftover links, builds the
 * veth pairs and the fixture's own bond and VLANs, then learns the adapters from a first list.
 * Programs go through Start and Finish, which pass output through temporary files. KernelMatches
 * compares a configuration with the kernel's bonds and VLAN links, and TearDown checks that the
 * fixture's own links survived before it removes them.
 */
#include "tests/kernel/kernel_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

namespace kt {

namespace {

// A file that cannot be opened also gives an empty string, so callers cannot tell a missing
// attribute from an empty one.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    try {
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    } catch (const std::ios_base::failure&) {
        return "";  // a read that fails (the attribute of a link going away), which libstdc++ throws for
    }
}

// The links this fixture makes itself, besides the veth pairs: a bond with a VLAN and an
// address, and a VLAN on an adapter. The machine must leave them as they are.
const char* const kForeign[] = {"keep0", "keep0.7", "eth0.99"};

// Everything a test may have left: every link but lo and the NICs, the switch, the NICs' VLANs;
// in one batch of ip, each process being slow to start in the guest.
void CleanKernel() {
    // Deleting the namespace takes the pN ends with it, and a veth end never outlives its peer.
    // Commands that then find nothing to delete fail harmlessly, because -force carries the batch
    // on past errors.
    std::string batch = "netns del sw\n";
    for (const auto& entry : fs::directory_iterator("/sys/class/net")) {
        std::string name = entry.path().filename();
        // bonding_masters is a file among the link directories, not a link. The test for a dot
        // keeps eth0 but lets eth0.99 be deleted.
        if (name == "lo" || name == "bonding_masters" ||
            (name.rfind("eth", 0) == 0 && name.find('.') == std::string::npos))
            continue;
        batch += "link del " + name + "\n";
    }
    for (const char* nic : {"eth0", "eth1", "eth2"})
        batch += std::string("link set ") + nic + " nomaster mtu 1500 up\n";
    // The quoted EOF keeps the shell from expanding anything in the batch text.
    RunProgram({"/bin/sh", "-c", "ip -force -batch - >/dev/null 2>&1 <<'EOF'\n" + batch + "EOF\n"});
}

}  // namespace

std::string Outcome::Said() const {
    return "exit " + std::to_string(status) + "\nstdout:\n" + out + "\nstderr:\n" + err;
}

// With exceptions turned off, text that does not parse gives a discarded value instead of a throw;
// contains() and is_array() are false on it, so callers can test the shape directly.
json Outcome::Json() const {
    return json::parse(out, nullptr, false);
}

// Inside single quotes the shell treats only the quote itself as special, so each one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Output goes to files rather than pipes, so a program that writes a lot cannot block while nobody
// is reading. Each Started needs one Finish, which reaps the process and deletes both files.
Started Start(const std::vector<std::string>& argv) {
    Started started;
    char outName[] = "/tmp/kt-out-XXXXXX", errName[] = "/tmp/kt-err-XXXXXX";
    int out = mkstemp(outName), err = mkstemp(errName);
    started.outName = outName;
    started.errName = errName;
    started.pid = fork();
    if (started.pid == 0) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit leaves the forked copy without running the test
        // process's exit handlers or flushing its buffered output a second time; 127 is the
        // shell's code for a command not found.
        _exit(127);
    }
    // The child has its own copies of the descriptors, and Finish opens the files again by name.
    close(out);
    close(err);
    return started;
}

Outcome Finish(const Started& started) {
    int status = 0;
    waitpid(started.pid, &status, 0);
    Outcome o;
    // Death by a signal is reported the way a shell does it: signal 9 gives 137.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = Slurp(started.outName);
    o.err = Slurp(started.errName);
    unlink(started.outName.c_str());
    unlink(started.errName.c_str());
    return o;
}

Outcome RunProgram(const std::vector<std::string>& argv) {
    return Finish(Start(argv));
}

// The failure recorded here does not end the test; a caller that cannot go on must check the
// result, as SetUp does with ASSERT_TRUE.
bool Sh(const std::string& command) {
    Outcome o = RunProgram({"/bin/sh", "-c", command});
    if (o.status != 0) ADD_FAILURE() << "setup: " << command << "\n" << o.Said();
    return o.status == 0;
}

std::string ReadFile(const fs::path& file) {
    std::string text = Slurp(file);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

std::string Sys(const std::string& ifname, const std::string& attribute) {
    return ReadFile(fs::path("/sys/class/net") / ifname / attribute);
}

std::string BondOption(const std::string& bond, const std::string& option) {
    std::string text = Sys(bond, "bonding/" + option);
    // The kernel prints a mode as its name and number, so "active-backup 1" gives "active-backup".
    // Without a space, find returns npos and the whole text is kept.
    return text.substr(0, text.find(' '));
}

bool Exists(const std::string& ifname) {
    // An empty name would otherwise resolve to /sys/class/net itself, which exists.
    return !ifname.empty() && fs::exists(fs::path("/sys/class/net") / ifname);
}

int IfIndex(const std::string& ifname) {
    std::string text = ifname.empty() ? "" : Sys(ifname, "ifindex");
    return text.empty() ? 0 : std::stoi(text);
}

std::string MasterOf(const std::string& ifname) {
    std::error_code ec;
    // master is a symbolic link whose last component is the name of the upper device. The error
    // code covers both a missing interface and one without a master.
    fs::path target = fs::read_symlink(fs::path("/sys/class/net") / ifname / "master", ec);
    return ec ? "" : target.filename().string();
}

std::vector<std::string> Bonds() {
    std::istringstream in(ReadFile("/sys/class/net/bonding_masters"));
    std::vector<std::string> bonds;
    for (std::string b; in >> b;) bonds.push_back(b);
    return bonds;
}

std::vector<std::string> SlavesOf(const std::string& bond) {
    std::istringstream in(Sys(bond, "bonding/slaves"));
    std::vector<std::string> slaves;
    for (std::string s; in >> s;) slaves.push_back(s);
    // Sorted so that KernelMatches can compare it directly with its own sorted member list.
    std::sort(slaves.begin(), slaves.end());
    return slaves;
}

std::vector<VlanLink> VlanLinks() {
    std::vector<VlanLink> links;
    std::istringstream in(Slurp("/proc/net/vlan/config"));
    std::string line;
    while (std::getline(in, line)) {
        // "NAME | VID | LOWER"; the first two lines are headings.
        auto a = line.find('|'), b = line.rfind('|');
        // Skips a line with no bar or only one, since both name and lower link are cut out around
        // two separate bars.
        if (a == std::string::npos || a == b) continue;
        // Text of spaces alone comes out empty: the first erase removes everything, and in the
        // second npos + 1 wraps to 0.
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(' '));
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        std::string vid = trim(line.substr(a + 1, b - a - 1));
        // std::stoi would throw on a field that does not start with a number. A line "eth0.99 | 99
        // | eth0" passes and gives name eth0.99, lower eth0 and vid 99.
        if (vid.empty() || !std::isdigit(static_cast<unsigned char>(vid[0]))) continue;
        links.push_back({trim(line.substr(0, a)), trim(line.substr(b + 1)), std::stoi(vid)});
    }
    return links;
}

// Returns the first match in directory order, which is unspecified. An empty alias matches a link
// that has none.
std::string LinkByAlias(const std::string& alias) {
    for (const auto& entry : fs::directory_iterator("/sys/class/net")) {
        std::string name = entry.path().filename();
        if (name != "bonding_masters" && Sys(name, "ifalias") == alias) return name;
    }
    return "";
}

std::map<std::string, std::string> LinkStates() {
    std::map<std::string, std::string> links;
    for (const auto& entry : fs::directory_iterator("/sys/class/net")) {
        std::string name = entry.path().filename();
        if (name == "bonding_masters") continue;
        std::string flags = Sys(name, "flags");
        // Bit 0 of the flags is IFF_UP, the administrative state rather than the carrier: 0x1003
        // counts as up, 0x1002 as down. The empty check keeps std::stoul from throwing when the
        // attribute could not be read.
        bool up = !flags.empty() && (std::stoul(flags, nullptr, 16) & 1u) != 0;
        std::string text = "ifindex " + Sys(name, "ifindex") + ", mtu " + Sys(name, "mtu") +
                           (up ? ", up, " : ", down, ") + Sys(name, "address");
        if (std::string master = MasterOf(name); !master.empty()) text += ", in " + master;
        if (fs::exists(entry.path() / "bonding"))
            text += ", " + Sys(name, "bonding/mode") + ", updelay " + Sys(name, "bonding/updelay");
        links[name] = text;
    }
    return links;
}

bool Gone(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The process name stands in parentheses and may itself contain spaces or parentheses, so the
    // search is for the last one. The state letter follows two places on: in "12 (a b) Z 1" the
    // parenthesis is at 7 and the Z at 9.
    auto name = stat.rfind(')');
    return name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] == 'Z';
}

bool WaitFor(const std::function<bool()>& done, double seconds, int intervalMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        // The condition is tested before the clock, so it is tried at least once even with zero
        // seconds, and once more after the last sleep. The wait can therefore run past the limit
        // by one interval and the time the condition takes.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
}

// A line is tested before its children, and its children before the next sibling, so the first
// match in reading order wins. Anything but an array counts as having no lines.
std::string FindLine(const json& lines, const std::string& prefix) {
    if (!lines.is_array()) return "";
    for (const auto& line : lines) {
        std::string text = line.value("text", "");
        if (text.rfind(prefix, 0) == 0) return text;
        std::string inner = FindLine(line.value("children", json::array()), prefix);
        if (!inner.empty()) return inner;
    }
    return "";
}

// Sections are searched in this fixed order, so a prefix found in properties hides the same prefix
// in status.
std::string FindStatusLine(const json& status, const std::string& prefix) {
    for (const char* section : {"properties", "information", "status"}) {
        if (!status.contains(section)) continue;
        std::string text = FindLine(status[section], prefix);
        if (!text.empty()) return text;
    }
    return "";
}

void KernelTest::SetUp() {
    if (!fs::exists("/sys/class/net/bonding_masters"))
        GTEST_SKIP()
            << "not in a kernel with bonding: run the suite with scripts/kernel-guest.sh (scripts/test.sh does)";
    if (geteuid() != 0) GTEST_SKIP() << "the kernel suite needs root (CAP_NET_ADMIN), as in scripts/kernel-guest.sh";
    if (std::getenv("ZV_KERNEL_GUEST") == nullptr)
        GTEST_SKIP() << "the kernel suite changes the kernel's links: it runs only in scripts/kernel-guest.sh";
    // The probe passes only --help and looks at the error text, so a program without the option
    // skips the test instead of failing it.
    if (withMachine_) {
        Outcome probe = RunProgram({(BinDir() / "zvteam").string(), "--machine", "kernel", "--help"});
        if (probe.err.find("unknown option --machine") != std::string::npos)
            GTEST_SKIP() << "the kernel machine does not yet exist: zvteam has no --machine";
    }
    // Set only once every skip is behind us. TearDown runs even after a skipped SetUp, and this
    // flag is what keeps it from touching the links of a machine that is not the guest.
    inGuest_ = true;
    dir_ = fs::path("/tmp/kernel-tests") / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    state_ = dir_ / "state";
    fs::create_directories(state_);

    // Run before building as well as after the test, since a run that was cut short may have left
    // links whose names would clash.
    CleanKernel();
    // Two batches are built: one for the current namespace and one run inside sw. For i = 0 the
    // first makes a0 with its peer p0 already in sw, and the second brings p0 up. The second can
    // only run after the first has created both.
    std::string here = "netns add sw\n", there = "link set lo up\n";
    for (int i = 0; i < kPairs; ++i) {
        std::string a = "a" + std::to_string(i), p = "p" + std::to_string(i);
        here += "link add " + a + " type veth peer name " + p + " netns sw\nlink set " + a + " up\n";
        there += "link set " + p + " up\n";
    }
    here +=
        "link add keep0 type bond mode balance-rr miimon 50\n"
        "link add link keep0 name keep0.7 type vlan id 7\n"
        "addr add 198.51.100.1/24 dev keep0\n"
        "link set keep0 up\nlink set keep0.7 up\n"
        "link add link eth0 name eth0.99 type vlan id 99\n";
    // set -e stops at the first batch that fails, so its error becomes the status Sh sees rather
    // than being covered by the second batch.
    std::string setup = "set -e\nip -batch - <<'EOF'\n" + here + "EOF\nip -n sw -batch - <<'EOF'\n" + there + "EOF\n";
    ASSERT_TRUE(Sh(setup));
    // A link that is deleted and made again under the same name gets a new ifindex, which is how
    // TearDown notices a replacement.
    for (const char* name : kForeign) foreign_[name] = IfIndex(name);

    WriteSettings({{"makerVendors", {"1af4"}}, {"makerDrivers", {"veth"}}});
    // Without the machine ids_ and names_ stay empty, so Id and Name fail for any interface in
    // such a test.
    if (!withMachine_) return;
    json list = List();
    ASSERT_TRUE(list.contains("adapters")) << list.dump();
    for (const auto& adapter : list["adapters"]) {
        std::string ifname = adapter.value("interface", "");
        ids_[ifname] = adapter.value("id", "");
        names_[ifname] = adapter.value("name", "");
    }
    for (const char* need : {"a0", "a1", "eth1", "eth2"})
        ASSERT_TRUE(ids_.count(need)) << "no adapter for " << need << " in " << list.dump(1);
}

void KernelTest::TearDown() {
    if (!inGuest_) return;
    // The test's own links are as it made them, whatever the machine did.
    for (const auto& [name, index] : foreign_) EXPECT_EQ(IfIndex(name), index) << name << " was replaced or deleted";
    EXPECT_EQ(Sys("keep0", "bonding/mode"), "balance-rr 0");
    EXPECT_EQ(Sys("keep0", "bonding/miimon"), "50");
    std::string flags = Sys("keep0", "flags");
    EXPECT_TRUE(!flags.empty() && (std::stoul(flags, nullptr, 16) & 1u) != 0) << "keep0 is no longer up";
    Outcome addr = RunProgram({"ip", "-4", "-o", "addr", "show", "dev", "keep0"});
    EXPECT_NE(addr.out.find("198.51.100.1/24"), std::string::npos) << addr.Said();
    EXPECT_EQ(MasterOf("eth0"), "");
    bool vlan99 = false;
    for (const auto& v : VlanLinks()) vlan99 |= v.name == "eth0.99" && v.lower == "eth0" && v.vid == 99;
    EXPECT_TRUE(vlan99);
    // Must come after the checks above, because it deletes the fixture's own links too.
    CleanKernel();
    // After a failure the directory stays, with its state and script, until the same test runs
    // again and SetUp clears it.
    if (!HasFailure()) fs::remove_all(dir_);
}

void KernelTest::WriteSettings(const json& settings) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // program is started.
    std::ofstream(state_ / "kernel.json") << settings.dump(1) << "\n";
}

fs::path KernelTest::BinDir() const {
    // The programs are expected beside the test binary, whatever the working directory is.
    return fs::canonical("/proc/self/exe").parent_path();
}

std::vector<std::string> KernelTest::ZvteamArgs(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {
        (BinDir() / "zvteam").string(), "--machine", "kernel", "--state", state_.string(), "--json"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

Outcome KernelTest::Zvteam(const std::vector<std::string>& args) {
    return RunProgram(ZvteamArgs(args));
}

// A failing status is recorded but the output is still returned, possibly as a discarded value, so
// callers check for the keys they need.
json KernelTest::List() {
    Outcome o = Zvteam({"list"});
    EXPECT_EQ(o.status, 0) << o.Said();
    return o.Json();
}

std::string KernelTest::Id(const std::string& ifname) {
    EXPECT_TRUE(ids_.count(ifname)) << "no adapter for " << ifname;
    return ids_[ifname];
}

std::string KernelTest::Name(const std::string& ifname) {
    EXPECT_TRUE(names_.count(ifname)) << "no adapter for " << ifname;
    return names_[ifname];
}

std::string KernelTest::InterfaceOf(const json& adapter) {
    // A record may name its interface itself; otherwise its id is looked up among those SetUp
    // collected, and an id not seen then gives an empty string.
    if (adapter.contains("interface")) return adapter["interface"].get<std::string>();
    std::string id = adapter.value("id", "");
    for (const auto& [ifname, known] : ids_)
        if (known == id) return ifname;
    return "";
}

// Only the switch end changes: aN stays administratively up but loses its carrier, as with a
// pulled cable.
void KernelTest::Cable(int pair, bool plugged) {
    Sh("ip -n sw link set p" + std::to_string(pair) + (plugged ? " up" : " down"));
}

// Each call overwrites the same script file, so a host started earlier must have read its script
// before the next call. The -a option lets xvfb-run pick a free display number.
std::vector<std::string> KernelTest::HostArgs(const std::string& script) {
    fs::path file = dir_ / "script.txt";
    std::ofstream(file) << script;
    return {"xvfb-run",   "-a",     "-s",      "-screen 0 1280x1024x24", (BinDir() / "mivora-properties").string(),
            "--machine",  "kernel", "--state", state_.string(),          "--script",
            file.string()};
}

// Works in two passes. Each team is first checked against the link it should sit on, collecting
// the bonds and tagged VLANs it accounts for; then the kernel's full sets must equal those
// collected, which catches leftovers that belong to no team.
testing::AssertionResult KernelTest::KernelMatches(const json& list) {
    if (!list.contains("teams")) return testing::AssertionFailure() << "no teams in " << list.dump();
    static const std::map<std::string, std::set<std::string>> kModes = {{"failsafe", {"active-backup"}},
                                                                        {"static", {"balance-xor"}},
                                                                        {"dynamic", {"802.3ad"}},
                                                                        {"slb", {"balance-alb", "balance-tlb"}}};
    std::set<std::string> teamBonds;
    std::set<std::pair<std::string, int>> wantedVlans;
    for (const auto& team : list["teams"]) {
        std::string name = team.value("name", "");
        std::string type = team.value("type", "");
        std::vector<std::string> members;
        for (const auto& m : team["members"]) members.push_back(InterfaceOf(m));
        std::sort(members.begin(), members.end());
        // An empty string sorts first, so looking at the first member finds a missing interface
        // anywhere in the list.
        if (members.empty() || members[0].empty())
            return testing::AssertionFailure() << "team " << name << " has members without interfaces";
        std::string lower;
        if (type == "vlan") {
            // A vlan team has no bond: its VLAN links sit directly on its first adapter, which
            // must not belong to one.
            lower = members[0];
            if (!MasterOf(lower).empty())
                return testing::AssertionFailure()
                       << "Vlan team adapter " << lower << " is in bond " << MasterOf(lower);
        } else {
            // The bond is found through the first member alone; the comparison with SlavesOf then
            // covers the rest. With members a0 and a1, a bond holding only a0 fails there, and so
            // does one holding an extra a2.
            lower = MasterOf(members[0]);
            if (lower.empty())
                return testing::AssertionFailure() << "team " << name << ": " << members[0] << " is in no bond";
            if (SlavesOf(lower) != members)
                return testing::AssertionFailure()
                       << "team " << name << ": bond " << lower << " has members " << Sys(lower, "bonding/slaves");
            if (Sys(lower, "ifalias") != name)
                return testing::AssertionFailure()
                       << "bond " << lower << " has alias '" << Sys(lower, "ifalias") << "', not '" << name << "'";
            std::string mode = BondOption(lower, "mode");
            // The count comes first because at() would throw on a type that is not in the table.
            if (!kModes.count(type) || !kModes.at(type).count(mode))
                return testing::AssertionFailure() << "team " << name << " of type " << type << ": bond mode " << mode;
            teamBonds.insert(lower);
        }
        for (const auto& vlan : team["vlans"])
            if (vlan.value("tagged", false)) wantedVlans.insert({lower, vlan.value("vlanId", 0)});
    }
    std::set<std::string> bonds;
    // keep0 belongs to the fixture, not to a team, and would otherwise count as a leftover; the
    // VLAN links below leave out keep0.7 and eth0.99 likewise.
    for (const auto& b : Bonds())
        if (b != "keep0") bonds.insert(b);
    if (bonds != teamBonds) {
        std::string all;
        for (const auto& b : bonds) all += " " + b;
        return testing::AssertionFailure()
               << "the kernel's bonds are" << all << "; the teams have " << teamBonds.size();
    }
    std::set<std::pair<std::string, int>> vlans;
    for (const auto& v : VlanLinks())
        if (v.name != "keep0.7" && v.name != "eth0.99") vlans.insert({v.lower, v.vid});
    // Pairs are compared instead of link names, so a VLAN link may have any name as long as its id
    // and lower link are right.
    if (vlans != wantedVlans) {
        std::string all;
        for (const auto& [lower, vid] : vlans) all += " " + lower + ":" + std::to_string(vid);
        return testing::AssertionFailure()
               << "the kernel's VLAN links are" << all << "; the teams have " << wantedVlans.size() << " tagged VLANs";
    }
    return testing::AssertionSuccess();
}

}  // namespace kt
