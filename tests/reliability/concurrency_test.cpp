// Several processes changing the teams of one machine (state directory) at once: the library in
// forked children, zvteam, and this process as the host. No team may be lost or made twice, the
// state must stay readable throughout, every operation must be done or refused with a code, and
// a process killed in the middle of an operation must leave the lock free and the state as one of
// the operations left it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/process.h"
#include "tvvtapi/tvvtapi.h"

extern char** environ;

namespace {

using namespace reltest;
using tvvt::ResultCode;
namespace fs = std::filesystem;

constexpr ResultCode kOk = tvvt::TVVT_SUCCESS;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::unique_ptr<tvvt::TeamCreateParams> Failsafe(std::u16string_view name, const win::GUID& member) {
    auto p = std::make_unique<tvvt::TeamCreateParams>();
    win::WideCopyToField(p->name, tvvt::kTeamNameUnits, name);
    p->type = tvvt::kTeamFailsafe;
    p->members[0] = member;
    p->memberCount = 1;
    return p;
}

std::optional<win::GUID> TeamIdByName(std::u16string_view name) {
    auto teams = std::make_unique<tvvt::TeamsList>();
    auto adapters = std::make_unique<tvvt::AdaptersList>();
    if (tvvt::tvvt_get_teams_and_adapters(teams.get(), adapters.get()) != kOk) return std::nullopt;
    for (std::uint32_t i = 0; i < teams->count; ++i)
        if (std::u16string_view(teams->teams[i].name) == name) return teams->teams[i].id;
    return std::nullopt;
}

const core::TeamProfile* Named(const std::vector<core::TeamProfile>& teams, std::u16string_view name) {
    const core::TeamProfile* found = nullptr;
    for (auto& t : teams) {
        if (t.name != name) continue;
        EXPECT_EQ(found, nullptr) << "two teams named " << win::Utf16ToUtf8(name);
        found = &t;
    }
    return found;
}

// No adapter in two teams, no name twice, no team without members.
void ExpectConsistent(const std::vector<core::TeamProfile>& teams) {
    std::set<std::u16string> names;
    std::set<win::GUID> members;
    for (auto& t : teams) {
        EXPECT_TRUE(names.insert(t.name).second) << "two teams named " << win::Utf16ToUtf8(t.name);
        EXPECT_FALSE(t.members.empty()) << win::Utf16ToUtf8(t.name) << " has no members";
        for (auto& m : t.members) EXPECT_TRUE(members.insert(m).second) << win::GuidToUtf8(m) << " is in two teams";
    }
}

class ConcurrencyTest : public testing::Test {
protected:
    void SetUp() override {
        state_ = dir_ / "state";
        // Teams to start from; the lock is tried as the library does by default (60 retries).
        core::Profile p = ConfiguredProfile();
        for (auto& key : p.registry)
            for (auto& v : key.values)
                if (v.name == u"NetConfLockWait") v.data = {60, 0, 0, 0};
        p.teams.clear();
        start_ = p;
        core::Machine::ResetStateDir(state_, p);
        setenv("TMPDIR", dir_.path().c_str(), 1);
    }
    void TearDown() override {
        for (pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        unsetenv("TMPDIR");
    }

    // A child process on the machine of the state directory; it waits for Go() and then exits
    // with what `body` returns.
    pid_t Child(std::function<int()> body) {
        if (gate_[0] < 0) {
            EXPECT_EQ(::pipe(gate_), 0);
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate_[1]);
            char byte;
            while (::read(gate_[0], &byte, 1) < 0 && errno == EINTR) {
            }
            int code = 100;
            try {
                auto machine = sim::Open(state_);
                machine->Install();
                win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
                code = body();
                win::CoUninitialize();
                machine->Uninstall();
            } catch (...) {
                code = 101;
            }
            ::_exit(code);
        }
        children_.push_back(pid);
        return pid;
    }
    // Lets every waiting child start at once.
    void Go() {
        if (gate_[0] < 0) return;
        ::close(gate_[0]);
        ::close(gate_[1]);
        gate_[0] = gate_[1] = -1;
    }
    int Wait(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::erase(children_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // zvteam on the state directory, started now.
    pid_t Zvteam(std::vector<std::string> args, const std::string& outFile) {
        std::string program = (fs::canonical("/proc/self/exe").parent_path() / "zvteam").string();
        args.insert(args.begin(), {program, "--state", state_, "--json"});
        pid_t pid = zvtest::StartProgram(args, outFile, outFile + ".err");
        children_.push_back(pid);
        return pid;
    }

    // Reads the state as another program would, over and over until `done`; the number of reads
    // that could not be parsed.
    int WatchState(const std::function<bool()>& done) {
        int unreadable = 0;
        do {
            try {
                core::ParseProfile(Slurp(state_ + "/state.json"));
            } catch (const core::ProfileError&) {
                ++unreadable;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (!done());
        return unreadable;
    }

    std::vector<core::TeamProfile> Teams() { return sim::Open(state_)->Snapshot().teams; }

    ScratchDir dir_{"concurrency"};
    std::string state_;
    core::Profile start_;
    int gate_[2] = {-1, -1};
    std::vector<pid_t> children_;
};

// Each child makes a team of its own adapter and puts a VLAN on it; all of them race for one team
// name and for one adapter. Every result is a success or a refusal, and the teams are exactly
// what the successes made.
TEST_F(ConcurrencyTest, ChildrenChangingTeamsAtOnceLoseAndDuplicateNothing) {
    const win::GUID own[] = {kGigabit1, kGigabit2, k10G, kPartition1};
    constexpr int kChildren = 4;
    std::vector<pid_t> pids;
    for (int i = 0; i < kChildren; ++i) {
        std::string results = dir_ / ("child-" + std::to_string(i));
        pids.push_back(Child([i, &own, results] {
            std::ofstream out(results);
            std::u16string n = win::Utf8ToUtf16(std::to_string(i));
            ResultCode mine = tvvt::tvvt_create_team(Failsafe(u"Own " + n, own[i]).get());
            out << "own " << mine << "\n";
            out << "shared " << tvvt::tvvt_create_team(Failsafe(u"Shared", kGigabit3).get()) << "\n";
            out << "spare " << tvvt::tvvt_create_team(Failsafe(u"Spare " + n, kConverged).get()) << "\n";
            if (mine == kOk) {
                auto id = TeamIdByName(u"Own " + n);
                out << "vlan " << (id ? tvvt::tvvt_add_vlan(&*id, 0, 100 + i, nullptr, 0) : 0) << "\n";
            }
            return out.good() ? 0 : 1;
        }));
    }
    Go();
    std::size_t waited = 0;
    int unreadable = WatchState([&] {
        for (; waited < pids.size(); ++waited) {
            int status = 0;
            if (::waitpid(pids[waited], &status, WNOHANG) == 0) return false;
            std::erase(children_, pids[waited]);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "child " << waited << " ended with " << status;
        }
        return true;
    });
    EXPECT_EQ(unreadable, 0) << "the state could not be read while the children worked";

    std::vector<core::TeamProfile> teams = Teams();
    ExpectConsistent(teams);
    int sharedMade = 0, spareMade = 0;
    for (int i = 0; i < kChildren; ++i) {
        SCOPED_TRACE("child " + std::to_string(i));
        std::map<std::string, ResultCode> r;
        std::ifstream in(dir_ / ("child-" + std::to_string(i)));
        for (std::string op; in >> op;) in >> r[op];
        std::u16string n = win::Utf8ToUtf16(std::to_string(i));
        // The lock is waited for, so nothing is refused for it; the races are lost with a code.
        EXPECT_EQ(r["own"], kOk);
        const core::TeamProfile* mine = Named(teams, u"Own " + n);
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->members, std::vector<win::GUID>{own[i]});
        EXPECT_EQ(r["vlan"], kOk);
        bool hasVlan = std::any_of(mine->virtuals.begin(), mine->virtuals.end(),
                                   [&](const core::VirtualProfile& v) { return v.vlanId == 100u + i; });
        EXPECT_TRUE(hasVlan);

        // Whoever comes second finds the adapter taken (no member left) or the name taken.
        EXPECT_TRUE(r["shared"] == kOk || r["shared"] == tvvt::TVVT_E_CREATE_TEAM ||
                    r["shared"] == tvvt::TVVT_E_TEAM_NAME_EXISTS)
            << r["shared"];
        sharedMade += r["shared"] == kOk;
        EXPECT_TRUE(r["spare"] == kOk || r["spare"] == tvvt::TVVT_E_CREATE_TEAM) << r["spare"];
        spareMade += r["spare"] == kOk;
        EXPECT_EQ(Named(teams, u"Spare " + n) != nullptr, r["spare"] == kOk);
    }
    EXPECT_EQ(sharedMade, 1);
    EXPECT_EQ(spareMade, 1);
    ASSERT_NE(Named(teams, u"Shared"), nullptr);
    EXPECT_EQ(teams.size(), kChildren + 2u);
}

// zvteam processes and this process (as the host) on one machine at once.
TEST_F(ConcurrencyTest, ZvteamProcessesAndTheHostAtOnce) {
    struct Run {
        std::string name;
        std::string adapter;
        pid_t pid;
    };
    std::vector<Run> runs = {
        {"Own 1", "Trevik Gigabit Server Adapter #1", 0},    {"Own 2", "Trevik Gigabit Server Adapter #2", 0},
        {"Own 3", "Trevik 10G Server Adapter", 0},           {"Same", "Trevik Gigabit Server Adapter #3", 0},
        {"Same", "Trevik Converged Adapter Partition 1", 0},
    };
    auto machine = sim::Open(state_);
    for (std::size_t i = 0; i < runs.size(); ++i)
        runs[i].pid = Zvteam({"create", "--name", runs[i].name, "--type", "failsafe", "--member", runs[i].adapter},
                             dir_ / ("zvteam-" + std::to_string(i)));
    // The host makes its own team and VLAN meanwhile.
    machine->Install();
    zvtest::ComScope com;
    ResultCode hostTeam = tvvt::tvvt_create_team(Failsafe(u"Host", kPartition2).get());
    auto hostId = TeamIdByName(u"Host");
    ResultCode hostVlan = hostId ? tvvt::tvvt_add_vlan(&*hostId, 0, 7, u"Seven", 0) : 0;

    int sameMade = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        int status = Wait(runs[i].pid);
        std::string out = Slurp(dir_ / ("zvteam-" + std::to_string(i)));
        SCOPED_TRACE(runs[i].name + ": exit " + std::to_string(status) + "\n" + out +
                     Slurp(dir_ / ("zvteam-" + std::to_string(i) + ".err")));
        if (runs[i].name == "Same") {
            ASSERT_TRUE(status == 0 || status == 1);
            if (status == 1) {
                EXPECT_NE(out.find("50010"), std::string::npos);
            }
            sameMade += status == 0;
        } else {
            EXPECT_EQ(status, 0);
        }
    }
    EXPECT_EQ(hostTeam, kOk);
    EXPECT_EQ(hostVlan, kOk);
    EXPECT_EQ(sameMade, 1);

    std::vector<core::TeamProfile> teams = machine->Snapshot().teams;
    ExpectConsistent(teams);
    for (const char16_t* name : {u"Own 1", u"Own 2", u"Own 3", u"Same", u"Host"})
        EXPECT_NE(Named(teams, name), nullptr);
    EXPECT_EQ(teams.size(), 5u);
    const core::TeamProfile* host = Named(teams, u"Host");
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(std::any_of(host->virtuals.begin(), host->virtuals.end(),
                            [](const core::VirtualProfile& v) { return v.name == u"Seven" && v.vlanId == 7; }));
}

// A child holds the lock with a change it has not applied when it is killed: the lock is free at
// once and the change is gone.
TEST_F(ConcurrencyTest, AKilledHolderLeavesTheLockFreeAndTheStateAsBefore) {
    core::Machine::ResetStateDir(state_, ConfiguredProfile());
    std::string before = CanonicalTeams(Teams());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = Child([&] {
        tvvt::TeamingContext context;
        if (tvvt::tvvt_open_context(&context, true) != kOk) return 1;
        if (tvvt::tvvt_create_team_on_context(&context, Failsafe(u"Never applied", kGigabit3).get()) != kOk) return 2;
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) return 3;
        for (;;) ::pause();
    });
    Go();
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the holder did not get the lock";
    auto machine = sim::Open(state_);
    EXPECT_TRUE(machine->WriteLock().held);
    ::kill(holder, SIGKILL);
    EXPECT_EQ(Wait(holder), -1);
    EXPECT_FALSE(machine->WriteLock().held);
    EXPECT_EQ(CanonicalTeams(machine->Snapshot().teams), before);

    // The next operation takes the lock at its first attempt.
    machine->Install();
    zvtest::ComScope com;
    EXPECT_EQ(tvvt::tvvt_create_team(Failsafe(u"After", kGigabit3).get()), kOk);
    EXPECT_NE(Named(machine->Snapshot().teams, u"After"), nullptr);
    ::close(ready[0]);
    ::close(ready[1]);
}

// A child goes round create, add a VLAN, delete; it is killed at moments spread over its work.
// Each time the lock is free, the state reads, and it is one that a whole operation left.
TEST_F(ConcurrencyTest, KilledAnywhereInAnOperationTheStateIsOneAnOperationLeft) {
    // The states the child's round passes through, found by running the round here.
    std::set<std::string> allowed;
    auto round = [](const std::function<void()>& seen) {
        tvvt::tvvt_create_team(Failsafe(u"Cycled", kGigabit1).get());
        seen();
        auto id = TeamIdByName(u"Cycled");
        if (id) tvvt::tvvt_add_vlan(&*id, 0, 42, u"Answer", 0);
        seen();
        if (id) tvvt::tvvt_destroy_team(&*id, 1);
        seen();
    };
    {
        auto machine = sim::Open(state_);
        machine->Install();
        zvtest::ComScope com;
        allowed.insert(CanonicalTeams(machine->Snapshot().teams));
        round([&] { allowed.insert(CanonicalTeams(machine->Snapshot().teams)); });
        ASSERT_EQ(allowed.size(), 3u);
    }
    std::mt19937 random(20261222);
    for (int kill = 0; kill < 12; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        pid_t child = Child([&]() -> int {
            for (;;) round([] {});
        });
        Go();
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 40000));
        ::kill(child, SIGKILL);
        Wait(child);
        std::unique_ptr<core::Machine> machine;
        ASSERT_NO_THROW(machine = sim::Open(state_)) << "the state cannot be read after the kill";
        EXPECT_FALSE(machine->WriteLock().held);
        std::string teams = CanonicalTeams(machine->Snapshot().teams);
        EXPECT_TRUE(allowed.count(teams)) << "a state no whole operation left:\n" << teams;
    }
}

}  // namespace
