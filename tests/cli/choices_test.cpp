// zvteam choices and removal: what a front end without the dialogs is told it may do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/program_outcome.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test runs the zvteam program as a child process and checks the JSON it prints. Json puts
// --json in front and calls Run, which adds the program path and a state directory, waits for the
// exit and reads back the output. The state directory lasts for one test, so commands build on
// each other: a team must be created before its removal can be asked about.
const char kA1[] = "Trevik Gigabit Server Adapter #1";
const char kA2[] = "Trevik Gigabit Server Adapter #2";
const char kCnaId[] = "{7E5A0004-F00D-4C0D-8E00-000000000004}";
const char kPartitionId[] = "{7E5A0005-F00D-4C0D-8E00-000000000005}";
const char kA1Id[] = "{7E5A0001-F00D-4C0D-8E00-000000000001}";

class ChoicesTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zvchoices-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // A leftover directory with the same pid and test name would bring old teams into this
        // test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    int Run(std::vector<std::string> args, std::string& out) {
        // The program is looked up beside the test's own executable. Inserting at the front gives,
        // for example, zvteam --state <dir>/state --json choices.
        args.insert(args.begin(), {(fs::canonical("/proc/self/exe").parent_path() / "zvteam").string(), "--state",
                                   (dir_ / "state").string()});
        int status = zvtest::WaitProgram(zvtest::StartProgram(args, (dir_ / "out").string(), (dir_ / "err").string()));
        out = zvtest::Slurp(dir_ / "out");
        return status;
    }
    json Json(std::vector<std::string> args) {
        args.insert(args.begin(), "--json");
        std::string out;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. Parsing therefore still runs after a bad exit, and throws if the output is not
        // JSON.
        EXPECT_EQ(Run(args, out), 0) << out << zvtest::Slurp(dir_ / "err");
        return json::parse(out);
    }
    // The result refers into the caller's document, which must outlive its use. When the type is
    // not found, the failure is recorded and the whole document comes back, so the reference stays
    // valid.
    const json& Type(const json& choices, const std::string& type) {
        for (const json& t : choices["types"])
            if (t["type"] == type) return t;
        ADD_FAILURE() << "no type " << type;
        return choices;
    }

    fs::path dir_;
};

TEST_F(ChoicesTest, EachTypeOffersTheDialogsButtonsAndRefusals) {
    json c = Json({"choices", "--member", kA1});
    EXPECT_EQ(c["defaultName"], "Team - 1");
    // ASSERT stops the test before [0] is read from an empty list.
    ASSERT_EQ(c["primaryCandidates"].size(), 1u);
    EXPECT_EQ(c["primaryCandidates"][0]["name"], kA1);
    EXPECT_EQ(c["questions"]["deleteTeam"], "This operation cannot be undone. Proceed?");

    const json& failsafe = Type(c, "failsafe");
    EXPECT_EQ(failsafe["group"], "Failback Type");
    EXPECT_EQ(failsafe["proposed"], json({{"withoutPrimary", "none"}, {"withPrimary", "auto"}}));
    EXPECT_EQ(failsafe["delayWith"], json({"primary", "auto"}));
    EXPECT_TRUE(failsafe["refusals"][kCnaId].is_null());

    // 802.3ad keeps converged adapters (unless allowed) and partitions out; SLB always distributes.
    struct Row {
        const char* type;
        bool cnaRefused, lacp, noneEnabled;
    } rows[] = {{"static", true, false, true}, {"dynamic", true, true, true}, {"slb", false, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const json& t = Type(c, row.type);
        EXPECT_EQ(t["group"], "Distribution Type");
        // A refusal is a non-null entry under the adapter's id; null means the type accepts it.
        EXPECT_EQ(!t["refusals"][kCnaId].is_null(), row.cnaRefused);
        EXPECT_EQ(!t["refusals"][kPartitionId].is_null(), row.cnaRefused);
        EXPECT_EQ(t["lacpMode"], row.lacp);
        for (const json& b : t["buttons"]) {
            if (b["value"] == "none") {
                EXPECT_EQ(b["enabled"], row.noneEnabled);
            }
        }
    }

    std::string out;
    ASSERT_EQ(Run({"--json", "settings", "--allow-8023ad-over-cna", "on"}, out), 0);
    // The temporary document lives until the end of this full expression, so the reference from
    // Type holds.
    EXPECT_TRUE(Type(Json({"choices", "--type", "dynamic"}), "dynamic")["refusals"][kCnaId].is_null());
    // Only adapters in no team can be chosen.
    ASSERT_EQ(Run({"create", "--name", "Office", "--type", "failsafe", "--member", kA1, "--member", kA2}, out), 0);
    // Calls Run directly, since Json would report the expected status 2 as a failure.
    EXPECT_EQ(Run({"--json", "choices", "--member", kA1}, out), 2);
    // One team exists, named Office, and the proposal still moves from 1 to 2.
    EXPECT_EQ(Json({"choices"})["defaultName"], "Team - 2");
}

TEST_F(ChoicesTest, RemovalSaysWhatTheTabWouldDo) {
    std::string out;
    ASSERT_EQ(
        Run({"create", "--name", "Office", "--type", "failsafe", "--member", kA1, "--member", kA2, "--primary", kA1},
            out),
        0);
    struct Row {
        const char* part;
        const char* removal;
        const char* text;
    } rows[] = {
        {kA1, "refused", "Removal of the current primary adapter is not permissible."},
        {kA2, "remove", nullptr},
        {"Vlan0", "deletes-team",
         "Deleting this virtual will result in deletion of the team. Do you want to proceed? "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.part);
        json r = Json({"removal", "Office", row.part});
        EXPECT_EQ(r["removal"], row.removal);
        // A null text expects JSON null, which json() makes.
        EXPECT_EQ(r["text"], row.text ? json(row.text) : json());
    }
    // The order matters: with kA2 gone and the primary cleared, kA1 is the last member and no
    // longer refused as primary, so its removal now means deleting the team.
    ASSERT_EQ(Run({"remove-member", "Office", kA2}, out), 0);
    ASSERT_EQ(Run({"modify", "Office", "--primary", "none"}, out), 0);
    EXPECT_EQ(Json({"removal", "Office", kA1Id})["removal"], "deletes-team");
    // Nothing was changed by asking.
    EXPECT_EQ(Json({"list"})["teams"][0]["members"].size(), 1u);
}

}  // namespace
