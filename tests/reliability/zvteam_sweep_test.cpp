// zvteam with each call it makes failing in turn (each of the first occurrences of each call): the
// command gives exactly one answer, whatever fails. With --json standard output is one JSON
// document; its code agrees with the exit status and with the one error line on standard error;
// and when the command failed after part of its effect was made, the answer says what was made.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/text.h"
#include "sim/machine.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/process.h"

extern char** environ;

namespace {

using namespace reltest;
namespace fs = std::filesystem;
using nlohmann::json;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Row {
    const char* name;
    std::vector<std::string> args;  // after "zvteam --state DIR --json"
    // What a failed run must own up to when the machine's teams show part of the effect; empty
    // when a failure of this command leaves nothing half made.
    std::function<std::string(const std::vector<core::TeamProfile>& before,
                              const std::vector<core::TeamProfile>& after)>
        made = nullptr;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

bool HasTeam(const std::vector<core::TeamProfile>& teams, std::u16string_view name) {
    return std::any_of(teams.begin(), teams.end(), [&](auto& t) { return t.name == name; });
}

std::vector<Row> Rows() {
    const std::string free = "Trevik Gigabit Server Adapter #3";
    return {
        {"list", {"list"}},
        {"status", {"status", "Alpha"}},
        {"properties", {"properties", "Alpha"}},
        {"create",
         {"create", "--name", "Delta", "--type", "failsafe", "--member", free},
         [](auto& before, auto& after) {
             return !HasTeam(before, u"Delta") && HasTeam(after, u"Delta") ? "was created" : "";
         }},
        {"modify", {"modify", "Gamma", "--name", "Gamma2"}},
        {"delete_two",
         {"delete", "Alpha", "Beta", "--yes"},
         [](auto&, auto& after) {
             // One of the two gone, the other not: the answer names what was deleted.
             return HasTeam(after, u"Alpha") != HasTeam(after, u"Beta") ? "deleted" : "";
         }},
        {"add_member", {"add-member", "Gamma", free}},
        {"remove_member", {"remove-member", "Alpha", "Trevik Gigabit Server Adapter #1"}},
        {"reload", {"reload", "Alpha"}},
        {"add_vlan", {"add-vlan", "Alpha", "--id", "30"}},
        {"add_vlan_to_adapter",
         {"add-vlan", "--adapter", free, "--id", "40"},
         [free](auto& before, auto& after) -> std::string {
             std::u16string name = win::Utf8ToUtf16(free);
             if (HasTeam(before, name)) return "";
             for (auto& t : after) {
                 if (t.name != name) continue;
                 bool vlan = std::any_of(t.virtuals.begin(), t.virtuals.end(), [](auto& v) { return v.vlanId == 40; });
                 return vlan ? "the VLAN was added" : "was created";
             }
             return "";
         }},
        {"modify_vlan", {"modify-vlan", "Alpha", "Ten", "--id", "11"}},
        {"remove_vlan", {"remove-vlan", "Alpha", "Ten"}},
        {"set_property", {"set-property", "Alpha", "*JumboPacket=9014"}},
        {"save", {"save", "@out/saved.zvs"}},
        {"restore",
         {"restore", "@in/saved.zvs", "--yes"},
         [](auto& before, auto& after) {
             return CanonicalTeams(before) != CanonicalTeams(after) ? "stopped part way" : "";
         }},
        {"settings", {"settings", "--lock-retries", "7", "--allow-8023ad-over-cna", "on"}},
    };
}

class ZvteamSweep : public testing::TestWithParam<Row> {
protected:
    struct Outcome {
        int status = -1;
        std::string out, err;
        std::vector<std::string> calls;
        std::vector<core::TeamProfile> before, after;
    };

    void SetUp() override {
        state_ = dir_ / "state";
        for (const char* sub : {"tmp", "out", "in"}) fs::create_directories(dir_ / sub);
        // The file restore reads, saved from the machine the runs start on.
        core::Machine::ResetStateDir(state_, ConfiguredProfile());
        Outcome saved = RunZvteam({"save", "@in/saved.zvs"}, nullptr);
        ASSERT_EQ(saved.status, 0) << saved.err;
    }

    // One run on the configured machine, with `fault` set first when given.
    Outcome RunZvteam(std::vector<std::string> args, const core::FaultProfile* fault) {
        core::Machine::ResetStateDir(state_, ConfiguredProfile());
        for (const char* sub : {"out"}) {
            std::error_code ignored;
            for (auto& f : fs::directory_iterator(dir_ / sub)) {
                fs::permissions(f.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
                fs::remove(f.path(), ignored);
            }
        }
        Outcome o;
        {
            auto machine = sim::Open(state_);
            o.before = machine->Snapshot().teams;
            if (fault) machine->AddFault(*fault);
        }
        std::string program = (fs::canonical("/proc/self/exe").parent_path() / "zvteam").string();
        std::vector<std::string> argv = {program, "--state", state_, "--json"};
        for (std::string& a : args) argv.push_back(a.rfind("@", 0) == 0 ? dir_ / a.substr(1) : a);
        pid_t pid = zvtest::StartProgram(argv, dir_ / "stdout", dir_ / "stderr",
                                         {"TMPDIR=" + (dir_ / "tmp"), "ZV_RECORD_CALLS=" + (dir_ / "calls")});
        o.status = zvtest::WaitProgram(pid);
        o.out = Slurp(dir_ / "stdout");
        o.err = Slurp(dir_ / "stderr");
        std::ifstream calls(dir_ / "calls");
        for (std::string line; std::getline(calls, line);) o.calls.push_back(line);
        o.after = sim::Open(state_)->Snapshot().teams;
        return o;
    }

    // What is wrong with one run's answer; empty when it is one answer that agrees with itself.
    static std::string Problems(const Row& row, const Outcome& o) {
        std::string problems;
        auto problem = [&](const std::string& text) { problems += "  - " + text + "\n"; };
        if (o.status != 0 && o.status != 1 && o.status != 3) problem("exit status " + std::to_string(o.status));
        json answer;
        try {
            answer = json::parse(o.out);  // two documents, or none, do not parse
        } catch (const std::exception& e) {
            problem(std::string("standard output is not one JSON document: ") + e.what());
            return problems;
        }
        int errorLines = 0;
        for (std::size_t at = 0; (at = o.err.find("error ", at)) != std::string::npos; ++at)
            errorLines += at == 0 || o.err[at - 1] == '\n';
        bool hasCode = answer.is_object() && answer.contains("code");
        long code = hasCode ? answer["code"].get<long>() : 50000;
        if (answer.is_object() && answer.contains("error")) code = -1;
        int expected = code == 50000 ? 0 : code == 50044 ? 3 : 1;
        if (o.status != expected) problem("exit " + std::to_string(o.status) + " with code " + std::to_string(code));
        if (code > 0 && code != 50000 && code != 50044) {
            if (errorLines != 1) problem(std::to_string(errorLines) + " error lines on standard error");
            if (o.err.find("error " + std::to_string(code) + ": ") == std::string::npos)
                problem("standard error does not name code " + std::to_string(code));
        } else if (errorLines != 0) {
            problem("an error line beside a success");
        }
        if (o.status != 0 && o.status != 3 && row.made) {
            std::string made = row.made(o.before, o.after);
            std::string detail =
                answer.is_object() && answer.contains("detail") ? answer["detail"].get<std::string>() : "";
            if (!made.empty() && detail.find(made) == std::string::npos)
                problem("failed after part of its effect, without saying so (\"" + made + "\"): " + answer.dump());
        }
        return problems;
    }

    ScratchDir dir_{"zvsweep"};
    std::string state_;
};

TEST_P(ZvteamSweep, EachFailingCallGivesOneAnswerThatAgrees) {
    const Row& row = GetParam();
    Outcome clean = RunZvteam(row.args, nullptr);
    ASSERT_EQ(clean.status, 0) << row.name << " does not succeed:\n" << clean.out << clean.err;
    ASSERT_EQ(Problems(row, clean), "");
    ASSERT_FALSE(clean.calls.empty()) << "no calls were recorded";

    // Each call name at its first four occurrences: every step of a command fails once, in bounded
    // time (only allocations and connection walks repeat more often).
    std::map<std::string, int> seen;
    int runs = 0;
    for (const std::string& call : clean.calls) {
        int occurrence = seen[call]++;
        if (occurrence >= 4 || call.rfind("CreateFileW(", 0) == 0) continue;
        core::FaultProfile fault = FailureOf(call, occurrence);
        Outcome o = RunZvteam(row.args, &fault);
        ++runs;
        std::string problems = Problems(row, o);
        EXPECT_TRUE(problems.empty()) << row.name << " with " << call << " failing (occurrence " << occurrence + 1
                                      << "):\n"
                                      << problems << "stdout:\n"
                                      << o.out << "stderr:\n"
                                      << o.err;
    }
    RecordProperty("runs", runs);
}

INSTANTIATE_TEST_SUITE_P(Zvteam, ZvteamSweep, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
