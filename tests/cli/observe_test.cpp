// What the programs tell an administrator when a team's active member loses its link: the
// structured status, and why each member carries no traffic.
#include "tests/support/program_outcome.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

using zvtest::Quote;
using zvtest::Slurp;

namespace fs = std::filesystem;
using nlohmann::json;

// Tests compare whole names with this text, while the programs also print a short form made of the
// trailing number, such as "#1" in the standby reason and in activeChanged events.
const char kA1[] = "Trevik Gigabit Server Adapter #1";
const char kA2[] = "Trevik Gigabit Server Adapter #2";

// Every program runs as its own process, so what one run changes reaches the next through the
// state directory under dir_. Command builds the shell line; Run adds the check for exit status 0,
// Json parses what Run returns, and Capture serves commands that are meant to fail.
class ObserveTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs and tests apart: process 4321 running
        // RefusalsNameTheirCause gets zvobserve-4321-RefusalsNameTheirCause.
        dir_ = fs::temp_directory_path() / ("zvobserve-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that ended before TearDown may have left a folder of
        // this name, with an old team in its state.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // The programs must be built into the same folder as this test binary; the working directory
    // and PATH play no part in finding them.
    fs::path Bin(const std::string& program) const { return fs::canonical("/proc/self/exe").parent_path() / program; }
    // Under a time limit, unless `limited` is false (a process the test signals itself).
    std::string Command(const std::string& program, const std::vector<std::string>& args, bool limited = true) const {
        // Going through env, rather than a bare assignment, lets the line follow the shell's exec,
        // which takes a program name as its first word.
        std::string command = "env ZV_LOG_FILE=" + Quote((dir_ / "log.jsonl").string()) +
                              (limited ? " timeout 60 " : " ") + Quote(Bin(program).string()) + " --state " +
                              Quote((dir_ / "state").string());
        // Each argument is quoted by itself, so an adapter name with spaces and a "#" arrives as
        // one argument.
        for (const std::string& a : args) command += " " + Quote(a);
        return command;
    }
    // Runs to its end; standard output is returned, and the exit status must be 0.
    std::string Run(const std::string& program, const std::vector<std::string>& args) {
        std::string command = Command(program, args) + " >" + Quote((dir_ / "out").string()) + " 2>" +
                              Quote((dir_ / "err").string()) + " </dev/null";
        // system() gives a wait status, not an exit code, hence the macros below. A run stopped by
        // timeout exits 124 and so fails the check. The check is not fatal: the output is still
        // returned.
        int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n"
                                                                   << Slurp(dir_ / "out") << Slurp(dir_ / "err");
        return Slurp(dir_ / "out");
    }
    // Whatever the command writes on its standard output, whatever its exit status.
    static std::string Capture(const std::string& command) {
        std::string out;
        // If popen fails the result is an empty string, which the callers' searches and JSON
        // checks then report.
        if (FILE* p = popen(command.c_str(), "r")) {
            // A line longer than 511 characters arrives in pieces, which the appends join again.
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
            pclose(p);
        }
        return out;
    }
    json Json(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--json"};
        all.insert(all.end(), args.begin(), args.end());
        std::string out = Run("zvteam", all);
        try {
            return json::parse(out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not JSON: " << e.what() << "\n" << out;
            // The failure is already recorded; a null value lets the caller go on to its own
            // checks.
            return json();
        }
    }
    // The primary is kA1, so it starts as the active member and kA2 as the standby. The tests that
    // unplug kA1 depend on this.
    void MakeOffice() {
        Run("zvteam",
            {"create", "--name", "Office", "--type", "failsafe", "--member", kA1, "--member", kA2, "--primary", kA1});
    }
    // The result points into `team`, which must outlive it and stay unchanged; nullptr means no
    // member has that name. `team` must hold "members", since operator[] on a const json cannot
    // add a missing key.
    static const json* Member(const json& team, const std::string& name) {
        for (const json& m : team["members"])
            if (m["name"] == name) return &m;
        return nullptr;
    }

    fs::path dir_;
};

TEST_F(ObserveTest, UnpluggedActiveMemberShowsInTheStructuredStatus) {
    MakeOffice();
    json before = Json({"status", "Office"});
    EXPECT_EQ(before["type"], "failsafe");
    EXPECT_EQ(before["activeAdapters"], json::array({kA1}));
    // This holds for a JSON null and also for an absent key, which operator[] on a non-const json
    // adds as null.
    EXPECT_EQ(before["lacp"], nullptr);
    ASSERT_NE(Member(before, kA2), nullptr);
    EXPECT_EQ((*Member(before, kA2))["state"], "standby");
    EXPECT_EQ((*Member(before, kA2))["why"], "standby: the team is Failsafe and #1 is active");
    EXPECT_EQ((*Member(before, kA1))["why"], nullptr);

    Run("zvsim", {"adapter", "unplug", kA1});
    json after = Json({"status", "Office"});
    EXPECT_EQ(after["activeAdapters"], json::array({kA2}));
    const json* a1 = Member(after, kA1);
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ((*a1)["link"], "down");
    EXPECT_EQ((*a1)["state"], "down");
    EXPECT_EQ((*a1)["why"], "no link");
    EXPECT_EQ((*Member(after, kA2))["link"], "up");
    EXPECT_EQ((*Member(after, kA2))["speedMbps"], 1000);

    // The adapter itself: its own answers, and its verdict as a member.
    json adapter = Json({"status", kA1});
    EXPECT_EQ(adapter["link"], "down");
    EXPECT_EQ(adapter["duplex"], "full");
    // The count is not fixed, so only its type is checked.
    EXPECT_TRUE(adapter["bytesSent"].is_number());
    EXPECT_EQ(adapter["ipv4"], nullptr);  // a member's interface is the team's
    EXPECT_EQ(adapter["team"], "Office");
    EXPECT_EQ(adapter["why"], "no link");

    // The text forms: the why after the member's name, and as a Team Data line of the member.
    std::string text = Run("zvteam", {"status", "Office"});
    // The indent and the newline are part of the search, so the reason must follow the name
    // directly and end the line.
    EXPECT_NE(text.find("    " + std::string(kA1) + " (no link)\n"), std::string::npos) << text;
    text = Run("zvteam", {"status", kA1});
    // Both lines are in one search string, so they must be adjacent and in this order.
    EXPECT_NE(text.find("  Bind Status: Adapter is in failed state\n  Not carrying traffic: no link\n"),
              std::string::npos)
        << text;

    // Without a name: every team.
    json all = Json({"status"});
    ASSERT_EQ(all["teams"].size(), 1u);
    EXPECT_EQ(all["teams"][0]["name"], "Office");
}

// A refusal keeps the library's message and says its cause after it, on the terminal and in --json.
TEST_F(ObserveTest, RefusalsNameTheirCause) {
    // Office holds both adapters and VLAN 10 "Sales", so each row below collides with something
    // that exists. Id 11 is free, for example, but the name Sales is taken, which gives 50025 and
    // a cause naming VLAN 10.
    MakeOffice();
    Run("zvteam", {"add-vlan", "Office", "--id", "10", "--name", "Sales"});
    // `cause` is matched as a beginning only: a row ending in "{" leaves the details after the
    // brace open.
    struct Row {
        std::vector<std::string> args;
        int code;
        std::string cause;
    } rows[] = {
        {{"create", "--name", "Backup", "--type", "failsafe", "--member", kA1},
         50013,
         "\"Trevik Gigabit Server Adapter #1\" is already in team \"Office\""},
        {{"add-member", "Office", kA2}, 50017, "\"Trevik Gigabit Server Adapter #2\" is already in team \"Office\""},
        {{"create", "--name", "Office", "--type", "failsafe", "--member", "Trevik Gigabit Server Adapter #3"},
         50010,
         "team \"Office\" {"},
        {{"add-vlan", "Office", "--id", "10", "--name", "Other"}, 50024, "VLAN id 10 is in use by \"Sales\" {"},
        {{"add-vlan", "Office", "--id", "11", "--name", "Sales"}, 50025, "VLAN 10 {"},
    };
    // Each row runs twice, as text and as JSON, so the first refusal must leave the state
    // unchanged for the second to give the same code.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0] + " " + row.args[1]);
        std::string command = Command("zvteam", row.args) + " 2>&1 </dev/null";
        std::string said = Capture(command);
        EXPECT_NE(said.find("error " + std::to_string(row.code) + ": "), std::string::npos) << said;
        EXPECT_NE(said.find(": " + row.cause), std::string::npos) << said;

        std::vector<std::string> jsonArgs = {"--json"};
        jsonArgs.insert(jsonArgs.end(), row.args.begin(), row.args.end());
        std::string out = Capture(Command("zvteam", jsonArgs) + " 2>/dev/null </dev/null");
        // With exceptions off, bad or empty output gives a discarded value, which is not an object
        // and stops at the assertion with the output shown.
        json doc = json::parse(out, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << out;
        EXPECT_EQ(doc["code"], row.code);
        // rfind with position 0 can match only at the start, so this is a "begins with" test.
        EXPECT_EQ(doc["cause"].get<std::string>().rfind(row.cause, 0), 0u) << out;
    }

    // The lock's holder, in --json too.
    Run("zvteam", {"settings", "--lock-retries", "0"});
    // Run waits for zvsim to end, so the lock has to stay held after that process is gone for the
    // next command to meet it.
    Run("zvsim", {"lock", "hold", "30", "--holder", "Backup Agent"});
    std::string out = Capture(Command("zvteam", {"--json", "add-vlan", "Office", "--id", "12"}) + " 2>/dev/null");
    json doc = json::parse(out, nullptr, false);
    EXPECT_EQ(doc["code"], 50039) << out;
    EXPECT_EQ(doc["lockHolder"], "Backup Agent") << out;
    EXPECT_EQ(doc["cause"], "held by Backup Agent") << out;
}

// The monitor, started before the unplug, says within 2 seconds that the link went and the team moved
// to the other member; the failover is in the log file, beside the change that made the team; an
// interrupt ends the monitor cleanly.
TEST_F(ObserveTest, MonitorSeesTheFailoverAndTheLogKeepsIt) {
    MakeOffice();
    const fs::path out = dir_ / "monitor.out", err = dir_ / "monitor.err";
    // exec replaces the shell, and env then becomes zvteam, so the forked pid is the monitor
    // itself and receives the signal sent below.
    std::string command = "exec " + Command("zvteam", {"--json", "monitor"}, false) + " >" + Quote(out.string()) +
                          " 2>" + Quote(err.string()) + " </dev/null";
    pid_t monitor = fork();
    ASSERT_GE(monitor, 0);
    if (monitor == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and buffered output the child
        // copied from the test process.
        _exit(127);
    }
    using Clock = std::chrono::steady_clock;
    auto waitFor = [](auto done, std::chrono::milliseconds limit) {
        for (auto end = Clock::now() + limit; Clock::now() < end;
             std::this_thread::sleep_for(std::chrono::milliseconds(20)))
            if (done()) return true;
        // One last look after the deadline catches a condition that came true during the final 20
        // ms sleep.
        return done();
    };
    // The unplug must wait for this message, or the change could come before the monitor watches.
    // Start-up gets its own 20 seconds, outside the 2 allowed for the events.
    ASSERT_TRUE(
        waitFor([&] { return Slurp(err).find("watching for events") != std::string::npos; }, std::chrono::seconds(20)))
        << Slurp(err);

    Run("zvsim", {"adapter", "unplug", kA1});
    // Only text ending in a newline counts, so a line still being written is left for the next
    // poll: one full line and half of another give one entry.
    auto lines = [&] {
        std::vector<json> all;
        std::string text = Slurp(out);
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            all.push_back(json::parse(text.substr(at, end - at), nullptr, false));
        return all;
    };
    auto has = [&](const std::string& event) {
        for (const json& line : lines())
            if (line.is_object() && line["event"] == event) return true;
        return false;
    };
    EXPECT_TRUE(waitFor([&] { return has("link") && has("activeChanged"); }, std::chrono::milliseconds(2000)))
        << Slurp(out);

    kill(monitor, SIGINT);
    int status = 0;
    waitpid(monitor, &status, 0);
    // A monitor killed by the signal, rather than exiting on its own, fails WIFEXITED.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Read again after the monitor has ended, so late output counts too; exactly two events means
    // a repeated or extra one fails the test.
    std::vector<json> seen = lines();
    ASSERT_EQ(seen.size(), 2u) << Slurp(out);
    EXPECT_EQ(seen[0]["machine"], "sim");
    EXPECT_EQ(seen[0]["event"], "link");
    EXPECT_EQ(seen[0]["team"], "Office");
    EXPECT_EQ(seen[0]["adapter"], kA1);
    EXPECT_EQ(seen[0]["from"], "up");
    EXPECT_EQ(seen[0]["to"], "down");
    EXPECT_TRUE(seen[0]["time"].is_string());
    EXPECT_EQ(seen[1]["event"], "activeChanged");
    EXPECT_EQ(seen[1]["adapter"], kA2);
    // For activeChanged, `from` and `to` are short member numbers and `adapter` is the full name
    // of the new active member; for link they are link states.
    EXPECT_EQ(seen[1]["from"], "#1");
    EXPECT_EQ(seen[1]["to"], "#2");

    // The log: the change that made the team, then the failover, read back by zvteam log.
    json log = Json({"log"});
    ASSERT_GE(log["entries"].size(), 3u) << log;
    // Entries are expected oldest first, so the creation is at index 0.
    const json& created = log["entries"][0];
    EXPECT_EQ(created["event"], "create-team");
    EXPECT_EQ(created["who"], "zvteam");
    EXPECT_EQ(created["team"], "Office");
    EXPECT_EQ(created["result"], 50000);
    // The failover's place among the entries is not fixed, so the whole log is searched for it.
    bool failover = false;
    for (const json& e : log["entries"])
        failover = failover || (e["event"] == "activeChanged" && e["team"] == "Office" && e["to"] == "#2");
    EXPECT_TRUE(failover) << log;
    // Entries from a time on: none from the future.
    EXPECT_TRUE(Json({"log", "--since", "2999-01-01T00:00:00Z"})["entries"].empty());
}

}  // namespace
