// The programs on the kernel machine, against the running kernel's bonds and VLANs. A fixture
// per test: a fresh state directory, a "switch" network namespace `sw` with veth pairs aN/pN (the
// aN ends are the adapters, the pN ends sit in the switch; a pulled cable is pN going down), and a
// bond and VLANs of the test's own that the machine must never touch.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kt {

namespace fs = std::filesystem;
using nlohmann::json;

struct Outcome {
    int status = -1;
    std::string out, err;
    std::string Said() const;  // for failure messages
    json Json() const;         // the standard output as JSON, null when it is not
};

// Runs a program (no shell) and waits for it; or starts it, and waits for it later.
Outcome RunProgram(const std::vector<std::string>& argv);
struct Started {
    pid_t pid = -1;
    std::string outName, errName;
};
Started Start(const std::vector<std::string>& argv);
Outcome Finish(const Started& started);
// Test setup through the shell; a failure fails the test with what the command said.
bool Sh(const std::string& command);
std::string Quote(const std::string& word);

// Sysfs and procfs, read back as the kernel has them.
std::string ReadFile(const fs::path& file);  // trailing whitespace dropped; "" when unreadable
std::string Sys(const std::string& ifname, const std::string& attribute);    // /sys/class/net/IF/ATTR
std::string BondOption(const std::string& bond, const std::string& option);  // first word of bonding/OPTION
bool Exists(const std::string& ifname);
int IfIndex(const std::string& ifname);           // 0 when missing
std::string MasterOf(const std::string& ifname);  // "" when in no bond
std::vector<std::string> Bonds();
std::vector<std::string> SlavesOf(const std::string& bond);
struct VlanLink {
    std::string name, lower;
    int vid = 0;
};
std::vector<VlanLink> VlanLinks();
std::string LinkByAlias(const std::string& alias);  // "" when none
// Every link with its ifindex, MTU, up flag, address and bond (a bond's mode and updelay too): the
// kernel as a test compares it with itself before.
std::map<std::string, std::string> LinkStates();
// Whether a process is gone (or a zombie): for one a program of the test started, not the test.
bool Gone(pid_t pid);

// Polls until `done` holds or `seconds` pass; true when it held.
bool WaitFor(const std::function<bool()>& done, double seconds, int intervalMs = 100);

// Lines of a `zvteam --json status` document, or of a host dump's Team Data, searched in depth.
std::string FindLine(const json& lines, const std::string& prefix);
std::string FindStatusLine(const json& status, const std::string& prefix);

class KernelTest : public testing::Test {
protected:
    static constexpr int kPairs = 4;

    void SetUp() override;
    void TearDown() override;

    // kernel.json in the state directory.
    void WriteSettings(const json& settings);
    // zvteam --machine kernel --state DIR --json ARGS...
    Outcome Zvteam(const std::vector<std::string>& args);
    json List();
    // The adapter of an interface, as zvteam names it: its braced id, its display name.
    std::string Id(const std::string& ifname);
    std::string Name(const std::string& ifname);
    // The interface of an adapter record of `zvteam --json list`.
    std::string InterfaceOf(const json& adapter);

    // A pulled or replugged cable between aN and the switch.
    void Cable(int pair, bool plugged);
    // The argument list of zvteam for ARGS, and of the host running a script under a virtual
    // display (both on the kernel machine, this test's state).
    std::vector<std::string> ZvteamArgs(const std::vector<std::string>& args) const;
    std::vector<std::string> HostArgs(const std::string& script);
    Outcome Host(const std::string& script) { return RunProgram(HostArgs(script)); }
    fs::path BinDir() const;

    // Whether the kernel is what the committed configuration says (zvteam --json list).
    testing::AssertionResult KernelMatches(const json& list);

    fs::path dir_, state_;
    bool withMachine_ = true;  // false: the test bed alone, no program asked
    bool inGuest_ = false;
    std::map<std::string, std::string> ids_, names_;  // interface -> id, name; from the first list

private:
    std::map<std::string, int> foreign_;  // the test's own links and their ifindex
};

}  // namespace kt
