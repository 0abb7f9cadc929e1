// zvteam restore with any single fault: every call the restore makes (each occurrence of it) fails
// in turn, in the zvteam process itself. Afterwards `zvteam --json list` shows exactly the teams of
// before or exactly the file's, and the exit code says which: 0 or 3 the file's, 1 those of before.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/text.h"
#include "sim/machine.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/process.h"
#include "tvvtapi/tvvtapi.h"

extern char** environ;

namespace {

using namespace reltest;
namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RestoreSweep : public testing::Test {
protected:
    Outcome Zvteam(std::vector<std::string> args) {
        std::string program = (fs::canonical("/proc/self/exe").parent_path() / "zvteam").string();
        args.insert(args.begin(), {program, "--state", state_});
        std::string out = dir_ / "out", err = dir_ / "err";
        int status = zvtest::WaitProgram(zvtest::StartProgram(args, out, err));
        return {status, Slurp(out), Slurp(err)};
    }
    // What `zvteam --json list` shows of the teams, less the ids the service makes up.
    std::string Listed() {
        Outcome list = Zvteam({"--json", "list"});
        EXPECT_EQ(list.status, 0) << list.err;
        nlohmann::json shown = nlohmann::json::parse(list.out, nullptr, false);
        if (!shown.is_object() || !shown.contains("teams")) return "unreadable: " + list.out;
        for (auto& t : shown["teams"]) {
            t.erase("id");
            for (auto& v : t["vlans"]) v.erase("id");
        }
        return shown["teams"].dump(1);
    }

    // Runs the restore of `file` from `start` once cleanly (which must give `fileTeams`, the list
    // at the time of the save), then with each of its calls failing.
    void Sweep(const core::Profile& start, const std::string& file, const std::string& fileTeams) {
        core::Machine::ResetStateDir(state_, start);
        const std::string before = Listed();
        // The calls the restore makes, as this process sees them: each name is then failed at
        // each of its occurrences in the zvteam process, until one is not reached.
        std::set<std::string> names;
        {
            auto machine = sim::Open(state_);
            machine->Install();
            zvtest::ComScope com;
            machine->StartRecording();
            tvvt::tvvt_restore_config(win::Utf8ToUtf16(file).c_str());
            machine->StopRecording();
            for (auto& c : machine->RecordedCalls())
                if (c.rfind("CreateFileW(", 0) != 0) names.insert(c);
        }
        core::Machine::ResetStateDir(state_, start);
        Outcome clean = Zvteam({"restore", file, "--yes"});
        ASSERT_EQ(clean.status, 0) << clean.err;
        const std::string restored = Listed();
        ASSERT_EQ(restored, fileTeams);
        ASSERT_NE(restored, before) << "the file changes nothing";

        int runs = 0;
        for (const std::string& call : names) {
            for (int occurrence = 0;; ++occurrence) {
                core::Machine::ResetStateDir(state_, start);
                sim::Open(state_)->AddFault(FailureOf(call, occurrence));
                Outcome r = Zvteam({"restore", file, "--yes"});
                bool reached = sim::Open(state_)->ClearFaults() == 0;
                if (!reached) break;
                ++runs;
                std::string where = call + " failing (occurrence " + std::to_string(occurrence + 1) + ")";
                std::string now = Listed();
                if (r.status == 0 || r.status == 3) {
                    EXPECT_EQ(now, restored) << where << ": exit " << r.status << " without the file's teams";
                } else {
                    EXPECT_EQ(r.status, 1) << where << ": " << r.err;
                    EXPECT_EQ(now, before) << where << ": exit 1 (" << r.err << ") without the teams of before";
                }
            }
        }
        RecordProperty("runs", runs);
        EXPECT_GT(runs, 50);
    }

    ScratchDir dir_{"restore-sweep"};
    std::string state_ = dir_ / "state";
};

// The configured machine's file restored on a machine with another team.
TEST_F(RestoreSweep, AnyFaultLeavesTheTeamsOfBeforeOrTheFiles) {
    core::Profile configured = ConfiguredProfile();
    core::Machine::ResetStateDir(state_, configured);
    std::string file = dir_ / "saved.zvs";
    ASSERT_EQ(Zvteam({"save", file}).status, 0);
    const std::string saved = Listed();
    core::Profile other = configured;
    other.teams.erase(other.teams.begin() + 1, other.teams.end());
    other.teams[0].name = u"Omega";
    other.teams[0].members = {kGigabit3};
    other.teams[0].preferredPrimary.reset();
    Sweep(other, file, saved);
}

}  // namespace

namespace {

// A file whose teams need the VLAN steps: tagged VLANs only (the service's untagged one goes), and
// an untagged VLAN of its own name; restored over the configured machine.
TEST_F(RestoreSweep, AnyFaultInTheVlanStepsLeavesTheTeamsOfBeforeOrTheFiles) {
    core::Profile vlans = ConfiguredProfile();
    vlans.teams.resize(2);
    vlans.teams[0].virtuals = {{kAlphaUntagged, u"Native", 0, 0}};
    vlans.teams[1].virtuals.clear();
    for (std::uint32_t id = 1; id <= 3; ++id)
        vlans.teams[1].virtuals.push_back(
            {win::GUID{0x7E5A7E00, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 2, static_cast<std::uint8_t>(id)}},
             u"Trunk" + win::Utf8ToUtf16(std::to_string(id)), 1, id});
    core::Machine::ResetStateDir(state_, vlans);
    std::string file = dir_ / "vlans.zvs";
    ASSERT_EQ(Zvteam({"save", file}).status, 0);
    Sweep(ConfiguredProfile(), file, Listed());
}

}  // namespace
