// zvteam apply stopped at a system call: by SIGKILL at each point where it could die, after which
// any command finds the machine exactly as before or exactly as the document says; and by
// SIGTERM, SIGINT or SIGHUP, which it answers after undoing its own steps.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sim/machine.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/process.h"

extern char** environ;

namespace {

using namespace reltest;
namespace fs = std::filesystem;
using nlohmann::json;

fs::path BinDir() {
    return fs::canonical("/proc/self/exe").parent_path();
}

bool HaveStrace() {
    return std::system("command -v strace >/dev/null 2>&1") == 0;
}

// strace and what it runs: LeakSanitizer cannot work under ptrace, so a sanitized build's leak
// check is off for the traced program (and only for it).
std::vector<std::string> Strace() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    return {"strace", "-f", "-qq", "-E", "ASAN_OPTIONS=" + options};
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The teams exactly, ids included, in a stable order.
std::string ExactTeams(const std::vector<core::TeamProfile>& teams) {
    core::Profile p;
    p.teams = teams;
    json all = core::ProfileToJson(p);
    std::vector<std::string> each;
    for (auto& t : all["teams"]) each.push_back(t.dump());
    std::sort(each.begin(), each.end());
    std::string text;
    for (auto& e : each) text += e + "\n";
    return text;
}

class ApplyKillTest : public testing::Test {
protected:
    void SetUp() override {
        pristine_ = dir_ / "pristine";
        core::Machine::ResetStateDir(pristine_, ConfiguredProfile());
        before_ = sim::Open(pristine_)->Snapshot().teams;
        // A rename, a new VLAN, a deletion (prune), a new team and a property change.
        json document = json::parse(Export(pristine_));
        for (json& team : document["teams"]) {
            if (team["name"] == "Alpha") {
                team["name"] = "Alpha2";
                team["vlans"].push_back({{"id", 11}, {"name", "Eleven"}});
            }
            if (team["name"] == "Gamma") team["properties"] = {{"*JumboPacket", 9014}};
        }
        document["teams"].erase(std::remove_if(document["teams"].begin(), document["teams"].end(),
                                               [](const json& t) { return t["name"] == "Beta"; }),
                                document["teams"].end());
        document["teams"].push_back(
            {{"name", "Delta"}, {"type", "failsafe"}, {"members", {"Trevik Gigabit Server Adapter #3"}}});
        document_ = dir_ / "teams.json";
        std::ofstream(document_) << document.dump(2);
        // What the apply makes when nothing stops it.
        fs::path clean = Fresh("clean");
        ASSERT_EQ(Wait(Start({Zvteam(), "--state", clean.string(), "apply", document_.string(), "--prune"})), 0);
        after_ = CanonicalTeams(sim::Open(clean)->Snapshot().teams);
        ASSERT_NE(after_, CanonicalTeams(before_));
    }

    std::string Zvteam() const { return (BinDir() / "zvteam").string(); }

    std::string Export(const fs::path& state) {
        fs::path out = dir_ / "export.json";
        Wait(Start({Zvteam(), "--state", state.string(), "export", out.string()}));
        return Slurp(out);
    }

    // A copy of the machine before the apply.
    fs::path Fresh(const std::string& name) {
        fs::path state = dir_ / name;
        fs::remove_all(state);
        fs::copy(pristine_, state, fs::copy_options::recursive);
        return state;
    }

    pid_t Start(std::vector<std::string> argv, const fs::path& out = "/dev/null") {
        return zvtest::StartProgram(std::move(argv), out.string());
    }
    static int Wait(pid_t pid) { return zvtest::WaitProgram(pid); }

    std::vector<std::string> UnderStrace(const fs::path& state, const std::string& inject) {
        std::vector<std::string> argv = Strace();
        argv.insert(argv.end(), {"-o", "/dev/null", "-e", "inject=" + inject, Zvteam(), "--state", state.string(),
                                 "--json", "apply", document_.string(), "--prune"});
        return argv;
    }

    ScratchDir dir_{"apply-kill"};
    fs::path pristine_, document_;
    std::vector<core::TeamProfile> before_;
    std::string after_;
};

// Every occurrence of the calls that read, write, lock or rename files, killed in turn: then a
// command (list) finds the machine as it was (ids and all) or as the document says, and no record
// of the apply is left behind.
TEST_F(ApplyKillTest, KilledAtEachSystemCallTheNextCommandFindsBeforeOrAfter) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    const std::string calls = "openat,read,write,pwrite64,ftruncate,fsync,close,flock,rename,renameat,unlink,unlinkat";
    // Which calls the apply makes, in order, and how often each.
    fs::path counted = Fresh("counted");
    fs::path trace = dir_ / "trace.txt";
    std::vector<std::string> traced = Strace();
    traced.insert(traced.end(), {"-o", trace.string(), "-e", "trace=" + calls, Zvteam(), "--state", counted.string(),
                                 "apply", document_.string(), "--prune"});
    ASSERT_EQ(Wait(Start(traced)), 0);
    std::map<std::string, int> occurrences;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = line.find_first_not_of("0123456789 ");
        std::size_t paren = line.find('(', at);
        if (at == std::string::npos || paren == std::string::npos || line.compare(at, 12, "<... resumed") == 0)
            continue;
        ++occurrences[line.substr(at, paren - at)];
    }
    struct Point {
        std::string call;
        int when;
        fs::path state;
        pid_t pid = -1;
    };
    std::vector<Point> points;
    for (auto& [call, count] : occurrences)
        for (int when = 1; when <= count; ++when) points.push_back({call, when, {}});
    ASSERT_GT(points.size(), 50u);

    int killed = 0, applied = 0, untouched = 0;
    // A few at a time, each on a machine of its own.
    const std::size_t batch = 6;
    for (std::size_t first = 0; first < points.size(); first += batch) {
        std::size_t last = std::min(points.size(), first + batch);
        for (std::size_t i = first; i < last; ++i) {
            Point& p = points[i];
            p.state = Fresh("point-" + std::to_string(i - first));
            p.pid = Start(UnderStrace(p.state, p.call + ":signal=KILL:when=" + std::to_string(p.when)));
        }
        for (std::size_t i = first; i < last; ++i) {
            Point& p = points[i];
            SCOPED_TRACE(p.call + " #" + std::to_string(p.when));
            int status = Wait(p.pid);
            killed += status != 0 ? 1 : 0;
            // Any command: it finishes off what the apply left.
            Wait(Start({Zvteam(), "--state", p.state.string(), "list"}));
            EXPECT_FALSE(fs::exists(p.state / "intent.json")) << "the apply's record is still there";
            std::vector<core::TeamProfile> teams = sim::Open(p.state)->Snapshot().teams;
            bool asBefore = ExactTeams(teams) == ExactTeams(before_);
            bool asDocument = CanonicalTeams(teams) == after_;
            EXPECT_TRUE(asBefore || asDocument) << CanonicalTeams(teams);
            untouched += asBefore ? 1 : 0;
            applied += asDocument ? 1 : 0;
        }
    }
    // The sweep reached the apply's steps: some kills left it undone, later ones after it was made.
    EXPECT_GT(killed, 50);
    EXPECT_GT(untouched, 0);
    EXPECT_GT(applied, 0);
}

// A stop signal between two steps: the apply undoes its own steps, then gives its one answer.
TEST_F(ApplyKillTest, AStopSignalRollsBackAndAnswers) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    // Each step looks at the state file once, as it takes the write lock: the moments to signal are
    // those looks after the apply's record is written, counted among all the program's stats.
    fs::path counted = Fresh("counted");
    fs::path trace = dir_ / "trace.txt";
    std::vector<std::string> traced = Strace();
    traced.insert(traced.end(), {"-o", trace.string(), "-e", "trace=newfstatat,renameat", Zvteam(), "--state",
                                 counted.string(), "apply", document_.string(), "--prune"});
    ASSERT_EQ(Wait(Start(traced)), 0);
    std::vector<int> steps;
    int stats = 0;
    bool recorded = false;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" renameat(") != std::string::npos && line.find("intent.json\"") != std::string::npos)
            recorded = true;
        if (line.find(" newfstatat(") == std::string::npos) continue;
        ++stats;
        if (recorded && line.find("state.json\"") != std::string::npos) steps.push_back(stats);
    }
    ASSERT_GT(steps.size(), 3u) << Slurp(trace);
    struct Row {
        const char* signal;
        const char* name;
        int step;  // the step it comes in, from 1
    } rows[] = {{"TERM", "SIGTERM", 1}, {"INT", "SIGINT", 2}, {"HUP", "SIGHUP", 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::path state = Fresh("signal");
        fs::path out = dir_ / "answer.json";
        int status = Wait(Start(UnderStrace(state, "newfstatat:signal=" + std::string(row.signal) +
                                                       ":when=" + std::to_string(steps[row.step - 1])),
                                out));
        EXPECT_EQ(status, 1);
        json answer = json::parse(Slurp(out));
        EXPECT_EQ(answer["signal"], row.name) << answer.dump(2);
        EXPECT_EQ(answer["rolledBack"], true) << answer.dump(2);
        EXPECT_EQ(answer["changed"], false) << answer.dump(2);
        EXPECT_NE(answer["detail"].get<std::string>().find(std::string("stopped by ") + row.name + " before step " +
                                                           std::to_string(row.step + 1)),
                  std::string::npos)
            << answer.dump(2);
        EXPECT_FALSE(fs::exists(state / "intent.json"));
        EXPECT_EQ(CanonicalTeams(sim::Open(state)->Snapshot().teams), CanonicalTeams(before_));
    }
}

}  // namespace
