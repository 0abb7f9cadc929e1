// `zvteam monitor` as an alerting program uses it: every committed change and every cable flap is
// one event, in commit order, with the process that made it, however fast they come; a monitor
// started again with --since goes on where the last one stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/program_outcome.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zvtest::Slurp;

const char kA1[] = "Trevik Gigabit Server Adapter #1";
const char kA2[] = "Trevik Gigabit Server Adapter #2";
const char kA3[] = "Trevik Gigabit Server Adapter #3";

// One program run by a writer: its pid, its exit status, and the event its success must give.
struct Step {
    pid_t pid = 0;
    int status = -1;
    std::string expected;
};

class MonitorTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zvmonitor-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        for (pid_t pid : monitors_) {
            kill(pid, SIGTERM);
            zvtest::WaitProgram(pid);
        }
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path Bin(const std::string& program) const { return fs::canonical("/proc/self/exe").parent_path() / program; }
    std::vector<std::string> Env() const { return {"ZV_LOG_FILE=" + (dir_ / "log.jsonl").string()}; }
    std::vector<std::string> Argv(const std::string& program, std::vector<std::string> args) const {
        std::vector<std::string> argv = {Bin(program).string(), "--state", (dir_ / "state").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    Step Run(const std::string& program, std::vector<std::string> args, std::string expected = "") {
        Step s;
        s.pid = zvtest::StartProgram(Argv(program, std::move(args)), "/dev/null", "/dev/null", Env());
        s.status = zvtest::WaitProgram(s.pid);
        s.expected = std::move(expected);
        return s;
    }
    // A monitor writing JSON lines to `name`.out, watching once it says so.
    pid_t StartMonitor(const std::string& name, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--json", "monitor"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_t pid = zvtest::StartProgram(Argv("zvteam", args), (dir_ / (name + ".out")).string(),
                                         (dir_ / (name + ".err")).string(), Env());
        monitors_.push_back(pid);
        EXPECT_TRUE(WaitFor([&] { return Slurp(dir_ / (name + ".err")).find("watching") != std::string::npos; }))
            << Slurp(dir_ / (name + ".err"));
        return pid;
    }
    void Stop(pid_t pid) {
        kill(pid, SIGTERM);
        EXPECT_EQ(zvtest::WaitProgram(pid), 0);
        std::erase(monitors_, pid);
    }
    // The monitor's events from the machine's record (failovers read from the drivers have no seq).
    std::vector<json> Recorded(const std::string& name) const {
        std::vector<json> lines;
        std::string text = Slurp(dir_ / (name + ".out"));
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            json line = json::parse(text.substr(at, end - at), nullptr, false);
            EXPECT_TRUE(line.is_object()) << text.substr(at, end - at);
            if (line.is_object() && !line["seq"].is_null()) lines.push_back(line);
        }
        return lines;
    }
    template <class Done>
    static bool WaitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(std::chrono::milliseconds(20)))
            if (done()) return true;
        return done();
    }
    static std::string UtcNow(int offsetSeconds = 0) {
        std::time_t t = std::time(nullptr) + offsetSeconds;
        std::tm utc{};
        gmtime_r(&t, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
        return text;
    }

    fs::path dir_;
    std::vector<pid_t> monitors_;
};

// Three writers (a team made, given and stripped of a VLAN and deleted; a Vlan team of an adapter
// in no team made, grown, shrunk and deleted; both machine-wide settings) and cable flaps, all at
// once and as fast as the programs go. About 180 programs by default, so that it stays cheap;
// ZV_BURST_ROUNDS=100 ZV_BURST_FLAPS=300 makes it 1,000 changes and 300 flaps.
TEST_F(MonitorTest, ABurstFromThreeWritersAndCableFlapsIsEveryChangeOnceInOrder) {
    auto count = [](const char* name, int fallback) {
        const char* text = std::getenv(name);
        return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
    };
    const int kRounds = count("ZV_BURST_ROUNDS", 12), kFlaps = count("ZV_BURST_FLAPS", 60);
    pid_t monitor = StartMonitor("monitor");

    std::mutex mutex;
    std::vector<Step> steps;
    auto keep = [&](Step s) {
        std::lock_guard lock(mutex);
        steps.push_back(std::move(s));
    };
    std::thread teams([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::string name = "Office" + std::to_string(i);
            keep(Run("zvteam", {"create", "--name", name, "--type", "failsafe", "--member", kA1, "--member", kA2},
                     "teamCreated"));
            keep(Run("zvteam", {"add-vlan", name, "--id", "10"}, "teamChanged"));
            keep(Run("zvteam", {"remove-vlan", name, "Vlan10", "--yes"}, "teamChanged"));
            keep(Run("zvteam", {"delete", name, "--yes"}, "teamDeleted"));
        }
    });
    std::thread vlans([&] {
        for (int i = 0; i < kRounds; ++i) {
            keep(Run("zvteam", {"add-vlan", "--adapter", kA3, "--id", "20"}, "teamCreated"));
            keep(Run("zvteam", {"add-vlan", "--adapter", kA3, "--id", "21"}, "teamChanged"));
            keep(Run("zvteam", {"remove-vlan", kA3, "Vlan21", "--yes"}, "teamChanged"));
            keep(Run("zvteam", {"remove-vlan", kA3, "Vlan20", "--yes"}, "teamDeleted"));
        }
    });
    std::thread settings([&] {
        for (int i = 0; i < kRounds; ++i) {
            keep(Run("zvteam", {"settings", "--lock-retries", std::to_string(10 + i % 2)}, "settingsChanged"));
            keep(Run("zvteam", {"settings", "--allow-8023ad-over-cna", i % 2 == 0 ? "on" : "off"}, "settingsChanged"));
        }
    });
    std::thread flaps([&] {
        for (int i = 0; i < kFlaps; ++i)
            keep(Run("zvsim", {"adapter", i % 2 == 0 ? "unplug" : "connect", kA1}, "link"));
    });
    teams.join();
    vlans.join();
    settings.join();
    flaps.join();

    std::size_t made = 0;
    for (const Step& s : steps) made += s.status == 0 ? 1 : 0;
    // Contention may refuse some (the lock's wait runs out); most must have gone through.
    ASSERT_GT(made, steps.size() / 2);
    ASSERT_TRUE(WaitFor([&] { return Recorded("monitor").size() >= made; }))
        << Recorded("monitor").size() << " of " << made;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Stop(monitor);

    std::vector<json> seen = Recorded("monitor");
    // Numbered 1, 2, ... as committed: none missed, none twice.
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i]["seq"], i + 1) << seen[i];
    // Each program that succeeded gave exactly its event; one that failed gave none.
    std::map<long long, std::vector<json>> byPid;
    for (const json& e : seen) byPid[e["pid"].get<long long>()].push_back(e);
    for (const Step& s : steps) {
        auto it = byPid.find(s.pid);
        if (s.status != 0) {
            EXPECT_TRUE(it == byPid.end()) << "a failed program's change: " << it->second.front();
            continue;
        }
        ASSERT_TRUE(it != byPid.end()) << "no event for pid " << s.pid << " (" << s.expected << ")";
        ASSERT_EQ(it->second.size(), 1u) << it->second.front() << "\n" << it->second.back();
        EXPECT_EQ(it->second.front()["event"], s.expected) << it->second.front();
        EXPECT_EQ(it->second.front()["who"], s.expected == "link" ? "zvsim" : "zvteam");
        byPid.erase(it);
    }
    EXPECT_TRUE(byPid.empty()) << "events nobody made: " << byPid.begin()->second.front();
    // In commit order: a team's (and the Vlan team's) events go created, changed..., deleted; the
    // cable alternates.
    std::map<std::string, std::string> lastOfTeam;
    std::string cable = "up";
    for (const json& e : seen) {
        if (e["event"] == "link") {
            EXPECT_EQ(e["from"], cable) << e;
            cable = e["to"];
            continue;
        }
        if (e["event"] == "settingsChanged") continue;
        std::string& last = lastOfTeam[e["teamId"].get<std::string>()];
        EXPECT_EQ(last == "" || last == "teamDeleted", e["event"] == "teamCreated") << e;
        last = e["event"];
    }
    // The Vlan team is a team like any other: named after its adapter.
    bool vlanTeam = false;
    for (const json& e : seen) vlanTeam = vlanTeam || (e["event"] == "teamCreated" && e["team"] == kA3);
    EXPECT_TRUE(vlanTeam);
}

// A monitor stopped and started again with --since: what was committed while none ran is
// replayed, nothing twice, and it goes on following.
TEST_F(MonitorTest, ARestartedMonitorWithSinceContinuesWithoutAGap) {
    std::string start = UtcNow(-1);
    pid_t first = StartMonitor("first");
    auto change = [&](int i) {
        Step s = Run("zvteam", {"settings", "--lock-retries", std::to_string(20 + i)});
        ASSERT_EQ(s.status, 0);
    };
    for (int i = 0; i < 3; ++i) change(i);
    ASSERT_TRUE(WaitFor([&] { return Recorded("first").size() == 3; }));
    Stop(first);
    // While nobody watches.
    for (int i = 3; i < 6; ++i) change(i);
    ASSERT_EQ(Run("zvsim", {"adapter", "unplug", kA1}).status, 0);

    pid_t again = StartMonitor("again", {"--since", start});
    change(6);
    ASSERT_TRUE(WaitFor([&] { return Recorded("again").size() == 8; })) << Slurp(dir_ / "again.out");
    Stop(again);
    std::vector<json> before = Recorded("first"), after = Recorded("again");
    ASSERT_EQ(after.size(), 8u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i]["seq"], i + 1);
        // Replayed up to what was committed before it watched; the last one seen live.
        EXPECT_EQ(after[i]["replayed"], i < 7) << after[i];
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        json a = before[i], b = after[i];
        a.erase("replayed");
        b.erase("replayed");
        EXPECT_EQ(a, b);
    }
    EXPECT_EQ(after[6]["event"], "link");
    EXPECT_EQ(after[7]["to"], "26");

    // From a time to come: nothing replayed. A time that is none: refused before it watches.
    pid_t later = StartMonitor("later", {"--since", UtcNow(3600)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Stop(later);
    EXPECT_TRUE(Recorded("later").empty());
    pid_t bad = zvtest::StartProgram(Argv("zvteam", {"monitor", "--since", "the day before"}),
                                     (dir_ / "bad.out").string(), (dir_ / "bad.err").string(), Env());
    EXPECT_EQ(zvtest::WaitProgram(bad), 2);
    EXPECT_NE(Slurp(dir_ / "bad.err").find("--since takes what journalctl --since takes"), std::string::npos)
        << Slurp(dir_ / "bad.err");
}

// An apply's steps are written at its end: the monitor has each team's event once, then, with the
// apply's change id, and a Vlan team in the document like any other.
TEST_F(MonitorTest, AnApplysChangesAreEventsOfItsChange) {
    pid_t monitor = StartMonitor("monitor");
    json document = {{"version", 1},
                     {"teams",
                      {{{"name", "Office"}, {"type", "failsafe"}, {"members", {kA1, kA2}}},
                       {{"type", "vlan"}, {"members", {kA3}}, {"vlans", {{{"name", "Storage"}, {"id", 20}}}}}}}};
    fs::path file = dir_ / "teams.json";
    std::ofstream(file) << document.dump();
    ASSERT_EQ(Run("zvteam", {"apply", file.string()}).status, 0);
    document["teams"][1]["vlans"].push_back({{"name", "Backup"}, {"id", 30}});
    std::ofstream(file) << document.dump();
    ASSERT_EQ(Run("zvteam", {"apply", file.string()}).status, 0);
    ASSERT_TRUE(WaitFor([&] { return Recorded("monitor").size() >= 3; })) << Slurp(dir_ / "monitor.out");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Stop(monitor);
    std::vector<json> seen = Recorded("monitor");
    ASSERT_EQ(seen.size(), 3u) << Slurp(dir_ / "monitor.out");
    EXPECT_EQ(seen[0]["event"], "teamCreated");
    EXPECT_EQ(seen[0]["team"], "Office");
    EXPECT_EQ(seen[1]["event"], "teamCreated");
    EXPECT_EQ(seen[1]["team"], kA3);
    EXPECT_TRUE(seen[0]["change"].is_string()) << seen[0];
    EXPECT_EQ(seen[0]["change"], seen[1]["change"]);
    EXPECT_EQ(seen[0]["pid"], seen[1]["pid"]);
    EXPECT_EQ(seen[2]["event"], "teamChanged");
    EXPECT_EQ(seen[2]["team"], kA3);
    EXPECT_NE(seen[2]["message"].get<std::string>().find("VLAN \"Backup\" (30) added"), std::string::npos) << seen[2];
    EXPECT_NE(seen[2]["change"], seen[0]["change"]);
}

}  // namespace
