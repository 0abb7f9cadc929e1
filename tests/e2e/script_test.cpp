// The host's scripts: the dump of the sheet on profiles in the repository against golden files,
// the menus as a right click opens them, and the script's own errors.
//
// ZV_UPDATE_GOLDEN=1 rewrites the golden files from what the host dumps now.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <chrono>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/e2e/script_fixture.h"
#include "tests/support/process.h"

namespace {

using namespace zvtest;
namespace fs = std::filesystem;
using nlohmann::json;

using zvtest::Steady;

// Rewrites the texts in place, through the whole tree. On an item without "children" the lookup
// adds a null, and looping over null does nothing, which ends the recursion. An item without
// "text" would throw.
void MaskCounters(json& items) {
    for (auto& item : items) {
        item["text"] = Steady(item["text"].get<std::string>());
        MaskCounters(item["children"]);
    }
}

// A missing file gives null, and fields looked up in null are null too, so a dump the host never
// wrote shows up as a failed comparison in the caller and not as a parse error.
json Load(const fs::path& file) {
    std::ifstream in(file);
    return in ? json::parse(in) : json();
}

// A team, a member of an 802.3ad Dynamic team with its LACP partner, a member the driver did
// not bind, a virtual adapter and a Vlan team, as the Team Data view shows them.
TEST_F(ScriptTest, TeamDataMatchesTheGoldenDump) {
    // The first of each pair names both the dump's file and its key in the golden file; the second
    // is the node's path as the select step takes it. Renaming a key therefore means making the
    // golden file again.
    const std::pair<const char*, const char*> nodes[] = {
        {"failsafe", "Teams/Office"},
        {"dynamic", "Teams/Storage"},
        {"member", "Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #4"},
        {"unbound", "Teams/Office/Physical Adapters/Trevik Converged Adapter Partition 2"},
        {"virtual", "Teams/Storage/Virtual Adapters/Vlan20"},
        {"vlanTeam", "Trevik Adapters/Trevik Converged Network Adapter"},
        {"folder", "Teams/Storage/Physical Adapters"},
    };
    std::string script;
    for (auto& [name, path] : nodes)
        script += "select \"" + std::string(path) + "\"\ndump " + (dir_ / name).string() + ".json\n";
    // One run of the host serves all the nodes, so every dump comes from the same machine.
    ScriptRun run = RunScript(script, kProfiles / "teams.json");
    ASSERT_EQ(run.status, 0) << run.err;
    json all = json::object();
    for (auto& [name, path] : nodes) {
        json data = Load(dir_ / (std::string(name) + ".json"))["teamData"];
        // Masked before the golden comparison, which is also before ExpectGolden may rewrite the
        // file, so the stored texts are masked as well.
        MaskCounters(data["items"]);
        all[name] = data;
    }
    ExpectGolden(all, "teams-team-data.json");
}

// The host has to be alive while another program changes its machine, so this test opens the pipe
// itself: RunScript returns only after the host has ended. The first dump tells the test that the
// host is ready, the unplugging follows, and wait-refresh holds the script until the sheet has
// taken it in.
TEST_F(ScriptTest, WaitRefreshSeesACablePulledByAnotherProgram) {
    const char* member = "Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #1";
    fs::path before = dir_ / "before.json", after = dir_ / "after.json";
    std::string script = "select \"" + std::string(member) + "\"\ndump " + before.string() + "\nwait-refresh 5\ndump " +
                         after.string() + "\n";
    std::ofstream(dir_ / "script.txt") << script;
    fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    fs::path state = dir_ / "watched";
    std::string host = (bin / "mivora-properties").string() + " --state " + state.string() + " --profile " +
                       (kProfiles / "teams.json").string() + " --script " + (dir_ / "script.txt").string() + " 2>&1";
    FILE* pipe = popen(host.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Polls for at most 1000 times 10 ms, about ten seconds. Unplugging before the first dump
    // exists could spoil the "Connected" state it is meant to record.
    for (int i = 0; i < 1000 && !fs::exists(before); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The simulator is given the same state directory as the host; that directory is all the two
    // commands have in common.
    std::string unplug = (bin / "zvsim").string() + " --state " + state.string() +
                         " adapter unplug \"Trevik Gigabit Server Adapter #1\" >/dev/null 2>&1";
    EXPECT_EQ(std::system(unplug.c_str()), 0);
    std::string out;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    // Goes down by position: the root Teams, its second team Storage, that team's Physical
    // Adapters, and the first member there. A change in the order of teams or folders in the
    // profile breaks these indexes.
    auto memberNode = [](const json& dump) { return dump["teams"][0]["children"][1]["children"][1]["children"][0]; };
    // Looks only in the third top-level item of the Team Data. `rfind` with position 0 matches at
    // the start of the text only, so it is a test for the prefix; without such a line the result
    // is empty and the comparison fails.
    auto linkStatus = [](const json& dump) {
        for (auto& line : dump["teamData"]["items"][2]["children"])
            if (line["text"].get<std::string>().rfind("Link Status: ", 0) == 0) return line["text"].get<std::string>();
        return std::string();
    };
    json was = Load(before), is = Load(after);
    EXPECT_EQ(memberNode(was)["image"], 0);
    EXPECT_EQ(memberNode(is)["image"], 12);
    // The refresh must also keep the selection, or the second dump's Team Data would not be this
    // member's.
    EXPECT_EQ(memberNode(is)["selected"], true);
    EXPECT_EQ(linkStatus(was), "Link Status: Connected");
    EXPECT_EQ(linkStatus(is), "Link Status: Disconnected");
}

// On the demo machine the sheet opens wide enough that no node's label and no line of any node's
// Team Data is cut (the screen, 1280 pixels wide under xvfb-run, has room for them).
TEST_F(ScriptTest, TheDemoMachineShowsEveryLineWholeAtTheSizeTheSheetOpensAt) {
    const fs::path demo = fs::path(ZV_E2E_DIR) / "../../sim/profiles/demo.json";
    // The first run is there to learn the tree; the paths found in it become the script of the
    // second run, on a new machine made from the same profile.
    json first = Dump("wait\n", demo);
    EXPECT_EQ(first["cut"]["teams"], json::array());
    std::vector<std::string> paths;
    // Depth first, joining labels with slashes into the paths that select takes: "Office" under
    // "Teams" becomes "Teams/Office". It is a std::function because the lambda has to call itself
    // by name.
    std::function<void(const json&, const std::string&)> walk = [&](const json& items, const std::string& at) {
        for (const json& item : items) {
            std::string path =
                at.empty() ? item["text"].get<std::string>() : at + "/" + item["text"].get<std::string>();
            // A folder is left out of the list, but the walk still goes into its children.
            if (item["image"] != 2) paths.push_back(path);  // folders show no data
            walk(item["children"], path);
        }
    };
    walk(first["teams"], "");
    // Without this an empty or stunted tree would let the loop below pass with next to nothing
    // checked.
    ASSERT_GT(paths.size(), 10u);
    std::string script;
    for (std::size_t i = 0; i < paths.size(); ++i)
        script +=
            "select \"" + paths[i] + "\"\ndump " + (dir_ / ("node" + std::to_string(i) + ".json")).string() + "\n";
    ScriptRun run = RunScript(script, demo);
    ASSERT_EQ(run.status, 0) << run.err;
    // The index ties a dump to its path: node0.json belongs to paths[0]. A dump that is missing
    // loads as null, which is not equal to an empty array, so it fails here.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        json dump = Load(dir_ / ("node" + std::to_string(i) + ".json"));
        EXPECT_EQ(dump["cut"]["teamData"], json::array()) << paths[i];
        EXPECT_EQ(dump["cut"]["teams"], json::array()) << paths[i];
    }
}

// A size the user gives the sheet is the size it opens at next time, for that user; a file that
// holds no size is passed over.
TEST_F(ScriptTest, TheSheetOpensAtTheSizeTheUserLastGaveIt) {
    // Each call is a new process of the host on the same state directory, and XDG_STATE_HOME stays
    // the same for the whole test. What one run stores is therefore there for the next, which
    // RunScript's separate machines would not change, as the size is kept per user.
    auto sizeAfter = [&](const std::string& steps) {
        fs::path layout = dir_ / "layout.json";
        ScriptRun run =
            RunScriptOn(dir_ / "state", steps + "layout " + layout.string() + "\n", kProfiles / "teams.json");
        EXPECT_EQ(run.status, 0) << run.err;
        return Load(layout)["size"];
    };
    json opened = sizeAfter("");
    json resized = sizeAfter("resize 1100 900\n");
    // Guards the next check: if the resize had no effect, reopening at the same size would prove
    // nothing.
    EXPECT_NE(resized, opened);
    EXPECT_EQ(sizeAfter(""), resized);
    // Replaces the stored size with a word. The stream makes no directories, so this relies on an
    // earlier run having made them. The last run must then open at the size of the first.
    std::ofstream(dir_ / "xdg" / "mivora-team" / "sheet-size") << "wide\n";
    EXPECT_EQ(sizeAfter(""), opened);
}

// The enumeration fails at a refresh while a team's data is shown: the message, the roots alone,
// no node selected, and the Team Data view as it was.
TEST_F(ScriptTest, AFailedRefreshLeavesTheTeamDataAsItWas) {
    fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    // `go` is the signal from the test to the script. The host dumps, then stops at wait-file
    // until the test has set up the fault, so the refresh cannot run ahead of it. The answer step
    // stands before the menu step because the message comes up while the refresh is being done.
    fs::path state = dir_ / "failing", before = dir_ / "before.json", after = dir_ / "after.json", go = dir_ / "go";
    std::ofstream(dir_ / "script.txt") << "select \"Teams/Office\"\ndump " << before.string() << "\nwait-file "
                                       << go.string() << " 30\nanswer ok\nmenu \"Teams/Office\" Refresh\ndump "
                                       << after.string() << "\n";
    std::string host = (bin / "mivora-properties").string() + " --state " + state.string() + " --profile " +
                       (kProfiles / "teams.json").string() + " --script " + (dir_ / "script.txt").string() + " 2>&1";
    FILE* pipe = popen(host.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    for (int i = 0; i < 1000 && !fs::exists(before); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The fault is added only after the first dump, so the enumeration at the start succeeds and
    // there is Team Data to keep. With "--times once" it is meant for a single call.
    EXPECT_EQ(std::system(((bin / "zvsim").string() + " --state " + state.string() +
                           " fault add NotifyObject::ZvUiGetTeamsList --hresult 0x80004005 --times once >/dev/null")
                              .c_str()),
              0);
    // Opening the stream creates the file, which is all the script waits for; the content does not
    // matter.
    std::ofstream(go) << "";
    std::string out;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    json was = Load(before), is = Load(after);
    ASSERT_EQ(is["messages"].size(), 1u);
    EXPECT_EQ(is["messages"][0]["icon"], "error");
    EXPECT_EQ(is["messages"][0]["caption"], "Mivora");
    // The three roots must remain, in this order, with no children and none selected.
    std::vector<std::string> roots;
    for (auto& root : is["teams"]) {
        roots.push_back(root["text"]);
        EXPECT_TRUE(root["children"].empty());
        EXPECT_EQ(root["selected"], false);
    }
    EXPECT_EQ(roots, (std::vector<std::string>{"Teams", "Trevik Adapters", "Other Vendor Adapters"}));
    EXPECT_EQ(was["teamData"]["caption"], "Team Data");
    // Both sides are masked, since the two dumps are taken at different moments and only
    // differences other than the masked ones should fail the test.
    MaskCounters(was["teamData"]["items"]);
    MaskCounters(is["teamData"]["items"]);
    EXPECT_EQ(is["teamData"], was["teamData"]);
}

// The active member of a Failsafe team loses its link while the sheet is open: the status bar says
// so and names the member now in use, the member's Team Data says why it carries nothing, and a
// larger sheet shows the long lines whole (the picture is for looking at).
TEST_F(ScriptTest, AFailoverIsSaidInTheStatusBarAndTheMembersData) {
    fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    fs::path state = dir_ / "failover";
    // Gives back the raw result of std::system, which is 0 only if the command ran and succeeded.
    // Output is discarded, so a failure here shows just the number.
    auto run = [&](const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); };
    // The team is made before the host starts, so the sheet opens with it. No profile is given
    // here or to the host: this is the default machine. Adapter #1 is the primary, so it is the
    // one to unplug.
    ASSERT_EQ(run((bin / "zvteam").string() + " --state " + state.string() +
                  " create --name Office --type failsafe --member \"Trevik Gigabit Server Adapter #1\""
                  " --member \"Trevik Gigabit Server Adapter #2\" --primary \"Trevik Gigabit Server Adapter #1\""),
              0);
    const char* member = "Teams/Office/Physical Adapters/Trevik Gigabit Server Adapter #1";
    fs::path before = dir_ / "before.json", after = dir_ / "after.json", picture = dir_ / "resized.png";
    // The resize comes after the second dump, so it affects the picture alone and not the texts
    // checked below.
    std::string script = "select \"" + std::string(member) + "\"\ndump " + before.string() + "\nwait-refresh 5\ndump " +
                         after.string() + "\nresize 1180 900\nscreenshot " + picture.string() + "\n";
    std::ofstream(dir_ / "script.txt") << script;
    std::string host = (bin / "mivora-properties").string() + " --state " + state.string() + " --script " +
                       (dir_ / "script.txt").string() + " 2>&1";
    FILE* pipe = popen(host.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Waits up to about ten seconds for the first dump, so that the "before" state is recorded
    // with the link still up.
    for (int i = 0; i < 1000 && !fs::exists(before); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(run((bin / "zvsim").string() + " --state " + state.string() +
                  " adapter unplug \"Trevik Gigabit Server Adapter #1\""),
              0);
    std::string out;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;

    // The texts of the third top-level item, in order; the order matters, as two neighbouring
    // lines are checked below.
    auto statusLines = [](const json& dump) {
        std::vector<std::string> lines;
        for (auto& line : dump["teamData"]["items"][2]["children"]) lines.push_back(line["text"]);
        return lines;
    };
    json was = Load(before), is = Load(after);
    EXPECT_EQ(was["status"]["panes"][1], "Done");
    // The same pane goes from "Done" to the failover message, in which the member now in use is
    // shortened to "#2".
    EXPECT_EQ(is["status"]["panes"][1], "Trevik Gigabit Server Adapter #1 lost its link; Office now uses #2");
    std::vector<std::string> lines = statusLines(is);
    auto bind = std::find(lines.begin(), lines.end(), "Bind Status: Adapter is in failed state");
    ASSERT_NE(bind, lines.end()) << is.dump(1);
    // The reason must come directly after the bind status. This check keeps the next line from
    // reading past the end when the bind status is the last one.
    ASSERT_NE(bind + 1, lines.end());
    EXPECT_EQ(*(bind + 1), "Not carrying traffic: no link");
    std::vector<std::string> wasLines = statusLines(was);
    // The reason must be absent while the link is up; otherwise finding it afterwards would not
    // show that the failover brought it.
    EXPECT_EQ(std::count(wasLines.begin(), wasLines.end(), "Not carrying traffic: no link"), 0);

    // A PNG's size is in its header: the picture is of the resized sheet.
    std::ifstream png(picture, std::ios::binary);
    // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type.
    // The width is at offset 16 and the height at 20, four bytes each, so 24 bytes are enough.
    unsigned char header[24] = {};
    png.read(reinterpret_cast<char*>(header), sizeof header);
    ASSERT_TRUE(png) << picture;
    // PNG numbers have their highest byte first: 00 00 04 9C is 4 * 256 + 156 = 1180.
    auto at = [&](int i) { return (header[i] << 24) | (header[i + 1] << 16) | (header[i + 2] << 8) | header[i + 3]; };
    EXPECT_GE(at(16), 1180);
    EXPECT_GE(at(20), 900);
}

// Roots, order, nesting, images and expansion of both machines, and the menus of a folder, a
// team, a member, a virtual adapter and a free adapter (whose "Add to Team" lists the teams).
TEST_F(ScriptTest, TreesAndMenusMatchTheGoldenDumps) {
    // A menu step with a path alone opens the menu without choosing from it, and the dump lists
    // the menus under "menus". Their order here is part of the golden file. The leading wait lets
    // the first refresh end before any node is looked up.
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
    // Only the tree and the menus go into the golden file; messages, failure and status are
    // checked in the code, so rewriting the golden file cannot hide a change in them.
    ExpectGolden({{"teams", teams["teams"]}, {"menus", teams["menus"]}}, "teams-profile.json");
    EXPECT_EQ(teams["messages"], json::array());
    EXPECT_EQ(teams["page"]["failure"], nullptr);
    // Idle: the bar is back at the start once the refresh has ended.
    EXPECT_EQ(teams["status"], json({{"panes", {"", "Done", "Ready"}}, {"gauge", 0}}));

    // No profile is given, so this is the default machine.
    json machine = Dump("wait\n");
    ExpectGolden({{"teams", machine["teams"]}}, "default-machine.json");
    EXPECT_EQ(machine["page"]["howto"]["bold"],
              json({"Network Topology ", "Creating Teams ", "Adding Virtual Adapters ", "Save and Restore "}));
    EXPECT_EQ(machine["dialog"], nullptr);
}

TEST_F(ScriptTest, ARefreshThatFailsShowsItsMessageAnsweredFromTheScript) {
    // The fault is part of the profile, so it is there from the very first enumeration, unlike in
    // the test above that adds it to a running machine.
    fs::path profile = Profile("teams.json", [](json& p) {
        p["faults"] = {{{"call", "NotifyObject::ZvUiGetTeamsList"}, {"hresult", "E_FAIL"}}};
    });
    // The answer has to be in place before the wait during which the message appears.
    json dump = Dump("answer ok\nwait\n", profile);
    ASSERT_EQ(dump["messages"].size(), 1u) << dump["messages"];
    // Compares the whole object, so a field added to the dumped message fails this check too.
    EXPECT_EQ(dump["messages"][0], json({{"text", "Failed to obtain list of teams. Please try again\n"},
                                         {"caption", "Mivora"},
                                         {"icon", "error"},
                                         {"buttons", "ok"},
                                         {"default", "ok"},
                                         {"answer", "ok"}}));
    EXPECT_EQ(dump["teams"].size(), 3u);
    // The roots are drawn even though no list was obtained; they just have nothing under them.
    for (auto& root : dump["teams"]) EXPECT_EQ(root["children"], json::array());
}

TEST_F(ScriptTest, AnIncompatibleNotifyObjectShowsTheFailureView) {
    fs::path profile = Profile("teams.json", [](json& p) {
        for (auto& f : p["files"])
            if (f["path"] == "tolvex.dll") f["version"] = "4.8.16.0";
    });
    // The script has no steps of its own: the failure view must be there as the sheet opens.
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
        {"no such item", "menu \"Teams\" \"Delete Everything\"\n",
         "script line 1: the menu has no item Delete Everything\n"},
        {"answer never asked for", "wait\nanswer yes\nwait\n", "script line 2: answer not used\n"},
        {"bad answer", "answer maybe\n", "script line 1: answer must be yes, no, ok or cancel\n"},
        {"arguments", "dump\n", "script line 1: wrong number of arguments for dump\n"},
        {"quote", "select \"Teams\n", "script line 1: unterminated quote\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptRun run = RunScript(row.script);
        EXPECT_EQ(run.status, 1);
        // Searches instead of comparing the whole, since the text collected also holds whatever
        // else the host printed.
        EXPECT_NE(run.err.find(row.error), std::string::npos) << run.err;
    }
    // A message box nobody answered.
    fs::path profile = Profile("teams.json", [](json& p) {
        p["faults"] = {{{"call", "NotifyObject::ZvUiGetTeamsList"}, {"hresult", "E_FAIL"}}};
    });
    // The same failing enumeration, but with no answer step: a message the script did not expect
    // must end the run with status 1 instead of leaving the host waiting at the box.
    ScriptRun run = RunScript("wait\n", profile);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("unexpected message: Failed to obtain list of teams. Please try again"), std::string::npos)
        << run.err;
}

TEST_F(ScriptTest, RefreshFromTheMenuAndScreenshots) {
    fs::path shot = dir_ / "sheet.png";
    // Dump adds its own step after these, so the tree is recorded once the refresh and the
    // screenshot are done.
    json dump =
        Dump("menu \"Teams/Storage\" Refresh\nwait\nscreenshot " + shot.string() + "\n", kProfiles / "teams.json");
    // The node right-clicked stays selected through the refresh it asked for.
    EXPECT_EQ(dump["teams"][0]["children"][1]["text"], "Storage");
    EXPECT_EQ(dump["teams"][0]["children"][1]["selected"], true);
    std::ifstream png(shot, std::ios::binary);
    std::string head(8, '\0');
    // A file shorter than 8 bytes makes the read fail, so an empty picture is caught here.
    ASSERT_TRUE(png.read(head.data(), 8));
    // These 8 bytes are the signature that every PNG file starts with; the picture's content is
    // not checked.
    EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
