// The control tool from outside: what it prints, and how its changes reach another process.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/registry.h"
#include "sim/machine.h"
#include "tests/sim/sim_helpers.h"
#include "tests/support/machine_fixture.h"

namespace {

using simtest::RunZvsim;

// Runs the control tool as a separate process on a state directory and checks its output, its exit
// code and the effect on the machine. Most tests also open the same directory in this process
// through sim::Open, so a change made on one side has to show on the other. Where a test goes
// through the Windows calls, it installs the opened machine first.
class ZvsimTest : public testing::Test {
protected:
    // A path inside the temporary directory, so profile files that a test writes lie beside the
    // machine's state and not in it.
    std::string State() { return dir_ / "machine"; }
    simtest::TempDir dir_;
};

TEST_F(ZvsimTest, ShowJsonOnAFreshDirectoryPrintsTheDefaultMachine) {
    auto run = RunZvsim({"--state", State(), "show", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Compares parsed values, so key order and spacing in the output do not matter.
    EXPECT_EQ(nlohmann::json::parse(run.out), core::ProfileToJson(sim::DefaultProfile()));

    run = RunZvsim({"--state", State(), "show"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Write lock: free"), std::string::npos);
    EXPECT_NE(run.out.find("Trevik Gigabit Desktop Adapter"), std::string::npos);

    run = RunZvsim({"default-profile"});
    EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json::parse(sim::DefaultProfileText()));
}

TEST_F(ZvsimTest, LockHoldMakesAnotherProcessWaitForThatHolder) {
    // The tool exits while the lock stays held, so the hold does not depend on the process that
    // asked for it.
    auto run = RunZvsim({"--state", State(), "lock", "hold", "3", "--holder", "Network Connections"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto machine = sim::Open(State());
    machine->Install();
    zvtest::ComScope com;
    simtest::ServiceSession session;
    // S_FALSE is a success code that SUCCEEDED would accept, so the test compares the exact value
    // to tell a refused lock from a granted one.
    EXPECT_EQ(session.Open(true), win::S_FALSE);
    EXPECT_EQ(session.holder, u"Network Connections");
    EXPECT_NE(RunZvsim({"--state", State(), "show"}).out.find("held by \"Network Connections\""), std::string::npos);

    ASSERT_EQ(RunZvsim({"--state", State(), "lock", "release"}).exitCode, 0);
    // The session is closed before the second attempt, which then starts afresh and must get the
    // lock.
    session.Close(false);
    EXPECT_EQ(session.Open(true), win::S_OK);
}

TEST_F(ZvsimTest, AdapterCommandsChangeTheMachineOthersSee) {
    // Opened once, before any command runs, so each check in the loop shows that an already open
    // machine picks up another process's change.
    auto machine = sim::Open(State());
    const std::string first = "{7E5A0001-F00D-4C0D-8E00-000000000001}";
    win::GUID id = *win::GuidFromUtf8(first);
    // A command line and the condition that adapter 1 must meet once it has run.
    struct Case {
        std::vector<std::string> args;
        std::function<bool(const core::AdapterProfile&)> holds;
    };
    // The rows share one machine and run in order, so some rely on earlier ones: connect undoes
    // unplug, enable undoes disable, and add brings back what remove took away.
    const Case cases[] = {
        {{"adapter", "unplug", first}, [](auto& a) { return a.cable == core::Cable::Unplugged; }},
        {{"adapter", "connect", "1"}, [](auto& a) { return a.cable == core::Cable::Connected; }},
        {{"adapter", "disable", "Trevik Gigabit Server Adapter #1"}, [](auto& a) { return !a.enabled; }},
        {{"adapter", "enable", "1"}, [](auto& a) { return a.enabled; }},
        {{"adapter", "remove", "1"}, [](auto& a) { return !a.present; }},
        // A removed adapter has no number: it is named by its id (or name) to put it back.
        {{"adapter", "add", first}, [](auto& a) { return a.present; }},
        {{"adapter", "status", "1", "hardware-malfunction"}, [](auto& a) { return a.connectionStatus == 6u; }},
        {{"adapter", "status", "1", "auto"}, [](auto& a) { return !a.connectionStatus; }},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--state", State()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[1]);
        auto run = RunZvsim(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(c.holds(*machine->FindAdapter(id)));
    }
    auto run = RunZvsim({"--state", State(), "adapter", "add", "--name", "Hot-plugged", "--hardware-id",
                         "PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0001F00D", "--maker"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto adapters = machine->Snapshot().adapters;
    // The remove and add rows cancel out, so this is ten adapters plus the new one, which is
    // expected at the end.
    ASSERT_EQ(adapters.size(), 11u);
    EXPECT_EQ(adapters.back().name, u"Hot-plugged");
    EXPECT_TRUE(adapters.back().maker);
}

TEST_F(ZvsimTest, FaultsAddedByTheToolFireInAnotherProcess) {
    // Error 5 is ERROR_ACCESS_DENIED. With once, the first matching call uses the fault up: the
    // first open below fails, the second succeeds and the list is then empty.
    auto run = RunZvsim({"--state", State(), "fault", "add", "RegOpenKeyExW", "--error", "5", "--times", "once"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto machine = sim::Open(State());
    machine->Install();
    auto open = [] {
        win::HKEY key = nullptr;
        win::LSTATUS status = win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, u"SYSTEM", 0, win::KEY_READ, &key);
        // A key exists to be closed only when the open succeeded.
        if (status == 0) win::RegCloseKey(key);
        return status;
    };
    EXPECT_EQ(open(), win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(open(), win::ERROR_SUCCESS);
    EXPECT_EQ(RunZvsim({"--state", State(), "fault", "list"}).out, "");

    ASSERT_EQ(RunZvsim({"--state", State(), "fault", "add", "NotifyObject::*", "--reboot"}).exitCode, 0);
    // A single fault is printed as one JSON object, not as an array, and the reboot option shows
    // up as an hresult.
    EXPECT_EQ(nlohmann::json::parse(RunZvsim({"--state", State(), "fault", "list"}).out),
              nlohmann::json({{"call", "NotifyObject::*"}, {"hresult", "0x0004A020"}}));
    ASSERT_EQ(RunZvsim({"--state", State(), "fault", "clear"}).exitCode, 0);
    EXPECT_TRUE(machine->Snapshot().faults.empty());
}

TEST_F(ZvsimTest, MistakesGetASentenceAndANonZeroExit) {
    {
        // The hardware id is a number where a string is required, and the expected message names
        // that exact field. The inner block closes the file, so its text is written out before the
        // tool reads it.
        std::ofstream bad(dir_ / "bad.json");
        bad << R"({"adapters": [{"id": "{7E5A0001-F00D-4C0D-8E00-000000000001}", "name": "A", "hardwareId": 7}]})";
    }
    // Gives the machine a known state that the last check looks for after all the refused
    // commands.
    ASSERT_EQ(RunZvsim({"--state", State(), "adapter", "disable", "1"}).exitCode, 0);
    // Profiles are bounded: a huge file (sparse, so cheap) or anything but a regular file is
    // refused without being read to its end, and a FIFO without waiting for a writer.
    std::filesystem::resize_file((std::ofstream(dir_ / "huge.json"), dir_ / "huge.json"), core::kMaxProfileBytes + 1);
    ASSERT_EQ(::mkfifo((dir_ / "fifo.json").c_str(), 0600), 0);
    // Exit code 1 stands for a known command that could not be carried out, 2 for one that is
    // unknown or incomplete.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    // The texts are fragments: paths in the temporary directory differ from run to run, so those
    // rows give at most the file name.
    const Case cases[] = {
        {{"reset", "--profile", dir_ / "bad.json"}, 1, "adapters[0].hardwareId: must be a string"},
        {{"reset", "--profile", dir_ / "missing.json"}, 1, "cannot be read"},
        {{"adapter", "unplug", "99"}, 1, "there is no adapter number 99"},
        {{"adapter", "unplug", "Nobody"}, 1, "no adapter is called \"Nobody\""},
        {{"reset", "--profile", "/dev/zero"}, 1, "/dev/zero: is not a regular file"},
        {{"reset", "--profile", dir_ / "fifo.json"}, 1, "fifo.json: is not a regular file"},
        {{"reset", "--profile", dir_ / "huge.json"}, 1, "huge.json: is larger than 16 MB"},
        {{"lock", "hold", "soon"}, 1, "is not a number of seconds"},
        // The message says what the check allows.
        {{"lock", "hold", "0"}, 1, "\"0\" is not a number of seconds above 0, up to 86400"},
        {{"fault", "add", "X", "--hresult", "E_NOPE"}, 1, "faults[0].hresult"},
        {{"fault", "clear", "X"}, 1, "no fault is set on X"},
        {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{"adapter"}, 2, "missing an adapter command"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--state", State()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.says);
        auto run = RunZvsim(args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Searches the error stream only, so a message printed to standard output would not pass.
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // None of it changed the machine.
    EXPECT_FALSE(sim::Open(State())->Snapshot().adapters[0].enabled);
}

}  // namespace
