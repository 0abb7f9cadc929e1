// zvteam and zvsim killed (SIGKILL) in the middle of a save or a change: no target appears before
// it is whole, and what a killed process leaves (staging files beside the target and in the state
// directory, digest copies in the temporary folder) is removed by the next command of its kind.
// Kills come at random moments, and, where strace is installed, exactly at a system call.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sim/machine.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/process.h"
#include "tvvtapi/config_file.h"

extern char** environ;

namespace {

using namespace reltest;
namespace fs = std::filesystem;

fs::path BinDir() {
    return fs::canonical("/proc/self/exe").parent_path();
}

bool HaveStrace() {
    return std::system("command -v strace >/dev/null 2>&1") == 0;
}

// The names in `folder` that begin with `prefix`.
std::vector<std::string> Litter(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (auto& f : fs::directory_iterator(folder)) {
        std::string name = f.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

class KillTest : public testing::Test {
protected:
    void SetUp() override {
        state_ = dir_ / "state";
        core::Machine::ResetStateDir(state_, ConfiguredProfile());
        fs::create_directories(tmp_);
        fs::create_directories(out_);
    }

    // argv of `program` (zvteam or zvsim) on the machine, under strace injecting `inject` when given.
    std::vector<std::string> Command(const std::string& program, std::vector<std::string> args,
                                     const std::string& inject = "") {
        std::vector<std::string> argv;
        if (!inject.empty()) argv = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=" + inject};
        argv.push_back((BinDir() / program).string());
        argv.push_back("--state");
        argv.push_back(state_);
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    pid_t Start(std::vector<std::string> argv) {
        return zvtest::StartProgram(std::move(argv), "/dev/null", "/dev/null", {"TMPDIR=" + tmp_.string()});
    }
    // The exit status, -1 when killed by a signal.
    static int Wait(pid_t pid) { return zvtest::WaitProgram(pid); }
    int Run(std::vector<std::string> argv) { return Wait(Start(std::move(argv))); }

    // The target is there only as a whole configuration file, or not at all.
    void ExpectWholeOrAbsent(const fs::path& target) {
        std::error_code e;
        if (!fs::exists(fs::symlink_status(target))) return;
        EXPECT_EQ(fs::file_size(target, e), sizeof(tvvt::ConfigFileImage)) << target << " is there but not whole";
        EXPECT_EQ(Run(Command("zvteam", {"verify", target.string()})), 0) << target;
    }

    ScratchDir dir_{"kill"};
    std::string state_;
    fs::path tmp_ = fs::path(dir_.path()) / "tmp";
    fs::path out_ = fs::path(dir_.path()) / "out";
};

// Killed at moments spread over its whole run, a save never leaves an empty or partial target;
// the next save removes every staging file and digest copy the killed ones left.
TEST_F(KillTest, ASaveKilledAnywhereLeavesNoPartOfItsTarget) {
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Run(Command("zvteam", {"save", (out_ / "timed.zvs").string()})), 0);
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 random(20261224);
    for (int kill = 0; kill < 16; ++kill) {
        fs::path target = out_ / ("killed-" + std::to_string(kill) + ".zvs");
        SCOPED_TRACE(target.string());
        pid_t save = Start(Command("zvteam", {"save", target.string()}));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (took.count() + 1)));
        ::kill(save, SIGKILL);
        Wait(save);
        ExpectWholeOrAbsent(target);
    }
    ASSERT_EQ(Run(Command("zvteam", {"save", (out_ / "after.zvs").string()})), 0);
    EXPECT_EQ(Litter(out_, "ZVS"), std::vector<std::string>{});
    EXPECT_EQ(Litter(tmp_, "ZVS"), std::vector<std::string>{});
}

// At the exact system calls: before the rename the target is not there; what was staged beside
// it and the digest copy are gone after the next save.
TEST_F(KillTest, ASaveKilledAtASystemCallLeavesNothingAfterTheNextSave) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    struct Row {
        const char* quirk;
        const char* inject;
    } rows[] = {
        {"at the rename of the staged file", "rename:signal=KILL"},
        {"as the digest copy loses its name", "unlink:signal=KILL"},
        {"at the staged file's write", "fsync:signal=KILL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        fs::path target = out_ / "teams.zvs";
        EXPECT_NE(Run(Command("zvteam", {"save", target.string()}, row.inject)), 0);
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(Litter(out_, "ZVS").empty()) << "the kill came too late to leave a staging file";
        ASSERT_EQ(Run(Command("zvteam", {"save", target.string()})), 0);
        ExpectWholeOrAbsent(target);
        EXPECT_EQ(Litter(out_, "ZVS"), std::vector<std::string>{});
        EXPECT_EQ(Litter(tmp_, "ZVS"), std::vector<std::string>{});
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
        fs::remove(target);
    }
    // Restore's digest copy (ZVR) the same way: left by a kill before it loses its name, gone after
    // the next restore's check.
    fs::path saved = out_ / "saved.zvs";
    ASSERT_EQ(Run(Command("zvteam", {"save", saved.string()})), 0);
    EXPECT_NE(Run(Command("zvteam", {"restore", saved.string(), "--yes"}, "unlink:signal=KILL")), 0);
    EXPECT_EQ(Litter(tmp_, "ZVR").size(), 1u);
    ASSERT_EQ(Run(Command("zvteam", {"restore", saved.string(), "--yes"})), 0);
    EXPECT_EQ(Litter(tmp_, "ZVR"), std::vector<std::string>{});
}

// Changes killed at moments spread over their run: whatever staging files they leave, the next
// change removes them, and the state reads throughout.
TEST_F(KillTest, StateStagingFilesOfChangesKilledAnywhereGoWithTheNextChange) {
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Run(Command("zvsim", {"lock", "hold", "5"})), 0);
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 random(20261225);
    for (int kill = 0; kill < 16; ++kill) {
        std::vector<std::string> args =
            kill % 2 ? std::vector<std::string>{"lock", "release"} : std::vector<std::string>{"lock", "hold", "5"};
        pid_t change = Start(Command("zvsim", args));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (took.count() + 1)));
        ::kill(change, SIGKILL);
        Wait(change);
        EXPECT_NO_THROW(sim::Open(state_)) << "the state cannot be read after kill " << kill;
    }
    ASSERT_EQ(Run(Command("zvsim", {"lock", "release"})), 0);
    EXPECT_EQ(Litter(state_, ".state-"), std::vector<std::string>{});
}

// A change killed between its staging file and the rename leaves the staging file; the next
// change removes it, and a reset removes every one, held or not.
TEST_F(KillTest, StateStagingFilesOfAKilledChangeGoWithTheNextChange) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    // The staged state is written and flushed, then renamed (in its directory): a kill at the flush or
    // at the rename.
    for (const char* inject : {"fsync:signal=KILL", "renameat:signal=KILL"}) {
        SCOPED_TRACE(inject);
        EXPECT_NE(Run(Command("zvsim", {"lock", "hold", "5"}, inject)), 0);
        EXPECT_EQ(Litter(state_, ".state-").size(), 1u);
        EXPECT_NO_THROW(sim::Open(state_)) << "the state cannot be read after the kill";
        ASSERT_EQ(Run(Command("zvsim", {"lock", "release"})), 0);
        EXPECT_EQ(Litter(state_, ".state-"), std::vector<std::string>{});
    }
    // zvteam's changes write the state the same way.
    EXPECT_NE(Run(Command("zvteam", {"delete", "Gamma", "--yes"}, "renameat:signal=KILL")), 0);
    EXPECT_EQ(Litter(state_, ".state-").size(), 1u);
    ASSERT_EQ(Run(Command("zvteam", {"delete", "Gamma", "--yes"})), 0);
    EXPECT_EQ(Litter(state_, ".state-"), std::vector<std::string>{});

    // One that a live process holds is left by a change; a reset takes it too.
    std::string held = state_ + "/.state-Held00";
    std::ofstream(held) << "{}";
    int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ASSERT_EQ(Run(Command("zvsim", {"lock", "release"})), 0);
    EXPECT_TRUE(fs::exists(held));
    ASSERT_EQ(Run(Command("zvsim", {"reset"})), 0);
    EXPECT_FALSE(fs::exists(held));
    ::close(fd);
}

}  // namespace
