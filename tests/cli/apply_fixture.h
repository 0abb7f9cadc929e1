// The fixture of the export, apply and undo tests: zvteam and zvsim run as a fleet's tooling runs
// them, each test on state directories of its own.
#pragma once

#include "tests/support/answer_json.h"
#include "tests/support/program_outcome.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zvtest {

namespace fs = std::filesystem;
using nlohmann::json;

inline const char kA1[] = "Trevik Gigabit Server Adapter #1";
inline const char kA2[] = "Trevik Gigabit Server Adapter #2";
inline const char kA3[] = "Trevik Gigabit Server Adapter #3";
inline const char kTenGig[] = "Trevik 10G Server Adapter";
inline const char kCna[] = "Trevik Converged Network Adapter";
inline const char kPart1[] = "Trevik Converged Adapter Partition 1";
inline const char kPart2[] = "Trevik Converged Adapter Partition 2";
inline const char kDesktop[] = "Trevik Gigabit Desktop Adapter";
inline const char kOther[] = "Oxbend Fast Ethernet Controller";

class ApplyTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zvapply-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        state_ = dir_ / "state";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A program of the build on `state`, standard input not a terminal; `before` goes in front of
    // it (NAME=value words, a wrapper such as timeout).
    Outcome Run(const std::string& program, const std::vector<std::string>& args, const fs::path& state,
                const std::string& before = "") {
        fs::path bin = fs::canonical("/proc/self/exe").parent_path();
        std::string command = "TMPDIR=" + Quote(dir_.string()) + " " + before + " " + Quote((bin / program).string()) +
                              " --state " + Quote(state.string());
        for (const std::string& a : args) command += " " + Quote(a);
        command += " >" + Quote((dir_ / "out").string()) + " 2>" + Quote((dir_ / "err").string()) + " </dev/null";
        Outcome run;
        int status = std::system(command.c_str());
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = Slurp(dir_ / "out");
        run.err = Slurp(dir_ / "err");
        return run;
    }
    Outcome Zv(const std::vector<std::string>& args, const fs::path& state) { return Run("zvteam", args, state); }
    Outcome Zv(const std::vector<std::string>& args) { return Zv(args, state_); }
    void Must(const std::vector<std::string>& args) {
        Outcome run = Zv(args);
        ASSERT_EQ(run.status, 0) << run.Said();
    }
    void Sim(const std::vector<std::string>& args) {
        Outcome run = Run("zvsim", args, state_);
        ASSERT_EQ(run.status, 0) << run.Said();
    }

    json Export(const fs::path& state) {
        Outcome run = Zv({"export"}, state);
        EXPECT_EQ(run.status, 0) << run.Said();
        return json::parse(run.out);
    }
    json Export() { return Export(state_); }
    // The teams by name: a team made again comes at the end of the list.
    json Sorted(json document) {
        std::sort(document["teams"].begin(), document["teams"].end(),
                  [](const json& a, const json& b) { return a["name"] < b["name"]; });
        return document;
    }

    fs::path Write(const std::string& name, const json& document) {
        fs::path file = dir_ / name;
        std::ofstream(file) << document.dump(2);
        return file;
    }

    // --json apply; the test fails unless standard output is one JSON document.
    json Apply(const fs::path& file, std::vector<std::string> options, int status, const fs::path& state,
               Outcome* said = nullptr) {
        std::vector<std::string> args = {"--json", "apply", file.string()};
        args.insert(args.end(), options.begin(), options.end());
        Outcome run = Zv(args, state);
        if (said) *said = run;
        EXPECT_EQ(run.status, status) << run.Said();
        try {
            return WithoutMachine(json::parse(run.out));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not JSON: " << e.what() << "\n" << run.Said();
            return json();
        }
    }
    json Apply(const fs::path& file, std::vector<std::string> options = {}, int status = 0, Outcome* said = nullptr) {
        return Apply(file, options, status, state_, said);
    }

    // Every kind of team: Failsafe with a primary, a renamed untagged VLAN and a tagged one;
    // 802.3ad Dynamic, passive, MAC distribution; load balancing with a static MAC; a Vlan team
    // of an adapter in no team; changed properties.
    void BuildEveryKind() {
        Must({"create", "--name", "Uplink", "--type", "failsafe", "--member", kA1, "--member", kA2, "--primary", kA1,
              "--failback", "primary", "--delay", "30", "--property", "*JumboPacket=9014"});
        Must({"modify-vlan", "Uplink", "Vlan0", "--name", "Native"});
        Must({"add-vlan", "Uplink", "--id", "10", "--name", "Sales"});
        Must({"create", "--name", "Trunk", "--type", "dynamic", "--lacp", "passive", "--distribution", "mac",
              "--member", kA3, "--member", kTenGig, "--property", "*RSS=0"});
        Must({"create", "--name", "Spread", "--type", "slb", "--member", kPart1, "--member", kDesktop, "--mac",
              "02-00-5E-10-00-01"});
        Must({"add-vlan", "--adapter", kCna, "--id", "20", "--name", "Storage"});
        Must({"add-vlan", kCna, "--id", "21"});
        Must({"set-property", kCna, "*InterruptModeration=0"});
    }

    // The state directory as it is now, kept aside; and the state directory made that again.
    fs::path KeepState() {
        fs::path kept = dir_ / "pristine";
        fs::remove_all(kept);
        fs::copy(state_, kept, fs::copy_options::recursive);
        return kept;
    }
    void BackTo(const fs::path& kept) {
        fs::remove_all(state_);
        fs::copy(kept, state_, fs::copy_options::recursive);
    }

    fs::path dir_, state_;
};

}  // namespace zvtest
