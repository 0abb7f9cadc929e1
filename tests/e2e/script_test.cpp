// The host's scripts: the dump of the sheet on profiles in the repository against golden files,
// the menus as a right click opens them, and the script's own errors.
//
// ZV_UPDATE_GOLDEN=1 rewrites the golden files from what the host dumps now.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/e2e/script_fixture.h"

namespace {

using namespace zvtest;
namespace fs = std::filesystem;
using nlohmann::json;


// Roots, order, nesting, images and expansion of both machines, and the menus of a folder, a
// team, a member, a virtual adapter and a free adapter (whose "Add to Team" lists the teams).
TEST_F(ScriptTest, TreesAndMenusMatchTheGoldenDumps) {
    json teams = Dump(R"(wait
menu "Teams"
menu "Teams/Office"
menu "Teams/Office/Physical Adapters"
menu "Teams/Office/Physical Adapters/Trevik Converged Adapter Partition 2"
menu "Teams/Storage/Virtual Adapters/Vlan20"
menu "Trevik Adapters/Trevik Gigabit Server Adapter #6"
menu "Trevik Adapters/Trevik Converged Network Adapter"
select "Teams/Storage"
)",
                      kProfiles / "teams.json");
    ExpectGolden({{"teams", teams["teams"]}, {"menus", teams["menus"]}}, "teams-profile.json");
    EXPECT_EQ(teams["messages"], json::array());
    EXPECT_EQ(teams["page"]["failure"], nullptr);
    EXPECT_EQ(teams["status"], json({{"panes", {"", "Done", "Ready"}}, {"gauge", 100}}));

    json machine = Dump("wait\n");
    ExpectGolden({{"teams", machine["teams"]}}, "default-machine.json");
    EXPECT_EQ(machine["page"]["howto"]["bold"],
              json({"Network Topology ", "Creating Teams ", "Adding Virtual Adapters ", "Save and Restore "}));
    EXPECT_EQ(machine["dialog"], nullptr);
}

TEST_F(ScriptTest, ARefreshThatFailsShowsItsMessageAnsweredFromTheScript) {
    fs::path profile = Profile("teams.json", [](json& p) {
        p["faults"] = {{{"call", "NotifyObject::ZvUiGetTeamsList"}, {"hresult", "E_FAIL"}}};
    });
    json dump = Dump("answer ok\nwait\n", profile);
    ASSERT_EQ(dump["messages"].size(), 1u) << dump["messages"];
    EXPECT_EQ(dump["messages"][0],
              json({{"text", "Failed to obtain list of teams. Please try again\n"},
                    {"caption", "Mivora"},
                    {"icon", "error"},
                    {"buttons", "ok"},
                    {"answer", "ok"}}));
    EXPECT_EQ(dump["teams"].size(), 3u);
    for (auto& root : dump["teams"]) EXPECT_EQ(root["children"], json::array());
}

TEST_F(ScriptTest, AnIncompatibleNotifyObjectShowsTheFailureView) {
    fs::path profile = Profile("teams.json", [](json& p) {
        for (auto& f : p["files"])
            if (f["path"] == "tolvex.dll") f["version"] = "4.8.16.0";
    });
    json dump = Dump("", profile);
    EXPECT_EQ(dump["page"]["failure"],
              "Notify Object version (4.8.16) is not compatible with \nthe application version (4.7.16). Please "
              "reinstall Mivora.");
}

TEST_F(ScriptTest, StepsThatCannotBeDoneFailTheScriptWithTheirLine) {
    struct Row {
        const char* name;
        const char* script;
        const char* error;
    } rows[] = {
        {"unknown step", "wait\nfrobnicate\n", "script line 2: unknown step frobnicate\n"},
        {"no such node", "select \"Teams/Nowhere\"\n", "script line 1: no node Teams/Nowhere\n"},
        {"grayed item", "# the team menu\nmenu \"Teams\" \"Delete Team\"\n",
         "script line 2: the menu item Delete Team is grayed\n"},
        {"no such item", "menu \"Teams\" \"Delete Everything\"\n", "script line 1: the menu has no item Delete Everything\n"},
        {"answer never asked for", "wait\nanswer yes\nwait\n", "script line 2: answer not used\n"},
        {"bad answer", "answer maybe\n", "script line 1: answer must be yes, no, ok or cancel\n"},
        {"arguments", "dump\n", "script line 1: wrong number of arguments for dump\n"},
        {"quote", "select \"Teams\n", "script line 1: unterminated quote\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptRun run = RunScript(row.script);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(row.error), std::string::npos) << run.err;
    }
    // A message box nobody answered.
    fs::path profile = Profile("teams.json", [](json& p) {
        p["faults"] = {{{"call", "NotifyObject::ZvUiGetTeamsList"}, {"hresult", "E_FAIL"}}};
    });
    ScriptRun run = RunScript("wait\n", profile);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("unexpected message: Failed to obtain list of teams. Please try again"), std::string::npos)
        << run.err;
}

TEST_F(ScriptTest, RefreshFromTheMenuAndScreenshots) {
    fs::path shot = dir_ / "sheet.png";
    json dump = Dump("menu \"Teams/Storage\" Refresh\nwait\nscreenshot " + shot.string() + "\n",
                     kProfiles / "teams.json");
    // The node right-clicked stays selected through the refresh it asked for.
    EXPECT_EQ(dump["teams"][0]["children"][1]["text"], "Storage");
    EXPECT_EQ(dump["teams"][0]["children"][1]["selected"], true);
    std::ifstream png(shot, std::ios::binary);
    std::string head(8, '\0');
    ASSERT_TRUE(png.read(head.data(), 8));
    EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
