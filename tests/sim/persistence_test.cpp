// A machine kept in a state directory: shared by processes, written atomically, seeded once,
// and never lost to a damaged file.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/machine.h"
#include "platform/registry.h"
#include "sim/machine.h"
#include "tests/sim/sim_helpers.h"
#include "tests/support/machine_fixture.h"

namespace {

using simtest::ServiceSession;

// Copies the whole file through its stream buffer. A file that cannot be opened gives an empty
// string and no error, so a missing file shows up as a failed comparison in the test that reads
// it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PersistenceTest : public testing::Test {
protected:
    simtest::TempDir dir_;
};

TEST_F(PersistenceTest, AppliedTeamsReachAnotherProcess) {
    pid_t child = ::fork();
    if (child == 0) {
        auto machine = sim::Open(dir_.path());
        machine->Install();
        win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
        ServiceSession session;
        if (session.Open(true) != win::S_OK) ::_exit(1);
        auto team = simtest::NewTeam(1, u"Made elsewhere", {machine->Snapshot().adapters[0].id});
        if (session->ZvUiCreateTeam(team.get()) != win::S_OK) ::_exit(2);
        ::_exit(session.Close(true) == win::S_OK ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    auto machine = sim::Open(dir_.path());
    auto teams = machine->Snapshot().teams;
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams[0].name, u"Made elsewhere");
}

TEST_F(PersistenceTest, EachMachineOnTheDirectorySeesTheOthersChanges) {
    auto one = sim::Open(dir_.path());
    auto two = sim::Open(dir_.path());
    win::GUID first = one->Snapshot().adapters[0].id;
    ASSERT_TRUE(two->UpdateAdapter(first, [](core::AdapterProfile& a) { a.cable = core::Cable::Unplugged; }));
    EXPECT_EQ(one->FindAdapter(first)->cable, core::Cable::Unplugged);

    // A session holds what it saw at Initialize until it is done.
    one->Install();
    zvtest::ComScope com;
    ServiceSession session;
    ASSERT_EQ(session.Open(true), win::S_OK);
    two->UpdateAdapter(first, [](core::AdapterProfile& a) { a.name = u"Renamed meanwhile"; });
    EXPECT_EQ(std::u16string(simtest::AllAdapters(session)->adapters[0].name), u"Trevik Gigabit Server Adapter #1");
    auto team = simtest::NewTeam(1, u"Team", {first});
    ASSERT_EQ(session->ZvUiCreateTeam(team.get()), win::S_OK);
    ASSERT_EQ(session.Close(true), win::S_OK);
    // Applying teams keeps the adapter change another machine made.
    auto state = two->Snapshot();
    EXPECT_EQ(state.teams.size(), 1u);
    EXPECT_EQ(state.adapters[0].name, u"Renamed meanwhile");

    // Registry values are state as well.
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Tolvex\\Parameters", 0,
                                 win::KEY_SET_VALUE, &key),
              win::ERROR_SUCCESS);
    win::DWORD wait = 7;
    ASSERT_EQ(win::RegSetValueExW(key, u"NetConfLockWait", 0, win::REG_DWORD, reinterpret_cast<win::BYTE*>(&wait), 4),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);
    core::Profile seen = two->Snapshot();
    auto& values = seen.registry.at(0).values;
    auto it = std::find_if(values.begin(), values.end(), [](auto& v) { return v.name == u"NetConfLockWait"; });
    ASSERT_NE(it, values.end());
    EXPECT_EQ(it->data, (std::vector<std::uint8_t>{7, 0, 0, 0}));
}

// Within a command (a refresh, a menu command, a zvteam run) the machine answers from the state
// it took in as the command began; it looks again when a command begins, at the write lock, and on
// other threads, and it always sees its own changes.
TEST_F(PersistenceTest, ACommandSeesOtherProgramsChangesAsItBeginsAndAtTheWriteLock) {
    auto one = sim::Open(dir_.path());
    auto two = sim::Open(dir_.path());
    one->Install();
    win::GUID first = one->Snapshot().adapters[0].id, second = one->Snapshot().adapters[1].id;
    auto cable = [&](const win::GUID& id) { return one->FindAdapter(id)->cable; };
    auto unplug = [&](core::Machine& m, const win::GUID& id) {
        m.UpdateAdapter(id, [](core::AdapterProfile& a) { a.cable = core::Cable::Unplugged; });
    };
    {
        win::MachineCommand command;
        unplug(*two, first);
        EXPECT_EQ(cable(first), core::Cable::Connected) << "the command's state changed under it";
        core::Cable elsewhere{};
        std::thread([&] { elsewhere = cable(first); }).join();
        EXPECT_EQ(elsewhere, core::Cable::Unplugged) << "another thread's calls are not in the command";
        {
            win::MachineCommand nested;
            EXPECT_EQ(cable(first), core::Cable::Unplugged) << "a command that begins looks again";
        }
        two->InjectFault("Probe", 5);
        EXPECT_FALSE(one->TakeFault("Probe"));
        std::u16string holder;
        EXPECT_TRUE(one->TryAcquireWriteLock(u"Test", holder));
        EXPECT_TRUE(one->TakeFault("Probe")) << "the write lock looks again";
        unplug(*one, second);
        EXPECT_EQ(cable(second), core::Cable::Unplugged) << "its own change";
    }
    two->UpdateAdapter(first, [](core::AdapterProfile& a) { a.cable = core::Cable::Connected; });
    EXPECT_EQ(cable(first), core::Cable::Connected) << "outside a command every call looks";
}

TEST_F(PersistenceTest, ProfileSeedsANewDirectoryOnly) {
    core::Profile small = simtest::ProfileWithAdapters(2);
    {
        std::ofstream out(dir_ / "small.json");
        out << core::ProfileToJson(small).dump();
    }
    std::string stateDir = dir_ / "machine";
    EXPECT_EQ(sim::Open(stateDir, dir_ / "small.json")->Snapshot().adapters.size(), 2u);
    sim::Open(stateDir)->UpdateAdapter(small.adapters[0].id, [](auto& a) { a.enabled = false; });
    // An existing machine keeps its state; a new profile needs a reset.
    auto again = sim::Open(stateDir, dir_ / "not-read.json");
    EXPECT_FALSE(again->Snapshot().adapters[0].enabled);
    core::Machine::ResetStateDir(stateDir, sim::DefaultProfile());
    EXPECT_EQ(again->Snapshot().adapters.size(), 10u);
}

TEST_F(PersistenceTest, StateIsWrittenWholeAndPrivately) {
    auto machine = sim::Open(dir_.path());
    for (int i = 0; i < 5; ++i) machine->HoldWriteLock(u"Holder", 0.001 * i);
    machine->ClearFaults();
    for (auto& entry : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".state-", 0), std::string::npos)
            << "left behind: " << entry.path();
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "state.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NO_THROW(core::ParseProfile(ReadFile(dir_ / "state.json")));
}

TEST_F(PersistenceTest, DamagedStateIsRefusedByNameAndKept) {
    auto running = sim::Open(dir_.path());
    std::string damaged = R"({"adapters": [{"id": "{7E5A0001-F00D-4C0D-8E00-000000000001}", "name": 5}]})";
    {
        std::ofstream out(dir_ / "state.json");
        out << damaged;
    }
    try {
        sim::Open(dir_.path());
        FAIL() << "a damaged state was accepted";
    } catch (const core::ProfileError& e) {
        EXPECT_NE(std::string(e.what()).find("state.json"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("adapters[0].name"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(dir_ / "state.json"), damaged);

    // A machine already running writes its next change over it, and the damaged file is kept aside.
    running->HoldWriteLock(u"Holder", 60);
    EXPECT_EQ(sim::Open(dir_.path())->WriteLock().holder, u"Holder");
    int kept = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        if (entry.path().filename().string().rfind("state.json.damaged-", 0) == 0) {
            ++kept;
            EXPECT_EQ(ReadFile(entry.path()), damaged);
        }
    }
    EXPECT_EQ(kept, 1);
}

// A change that would leave a state nobody can read (here two teams with one id) is refused and
// the state stays as it was.
TEST_F(PersistenceTest, AChangeThatWouldNotReadBackIsRefused) {
    auto machine = sim::Open(dir_.path());
    std::string before = ReadFile(dir_ / "state.json");
    core::Profile p = machine->Snapshot();
    core::TeamProfile team;
    team.id = win::GUID{0x7E5A7E00, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
    team.name = u"Twice";
    team.members = {p.adapters[0].id};
    p.teams = {team, team};
    p.teams[1].name = u"Twice again";
    p.teams[1].members = {p.adapters[1].id};
    EXPECT_THROW(machine->Reset(p), core::MachineError);
    EXPECT_EQ(ReadFile(dir_ / "state.json"), before);
    EXPECT_NO_THROW(sim::Open(dir_.path()));
}

}  // namespace
