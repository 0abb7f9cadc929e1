// The sheet and its dialogs with the keyboard alone, through the host's real key events: a team
// created with no mouse step, every dialog cancelled by Escape with nothing changed, and the tab
// order of each dialog.
#include <gtest/gtest.h>

#include "tests/e2e/script_fixture.h"

namespace {

using namespace zvtest;

const fs::path kTeams = kProfiles / "teams.json";

class KeyboardTest : public ScriptTest {
protected:
    std::string Output(const std::string& command) {
        std::string out;
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        std::array<char, 4096> buffer;
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
        pclose(pipe);
        return out;
    }
    json Zvteam(const fs::path& state, const std::string& args) {
        fs::path bin = fs::canonical("/proc/self/exe").parent_path() / "zvteam";
        return json::parse(Output(bin.string() + " --state " + state.string() + " --json " + args));
    }
    // What the focus was on after each step of `steps` (one dump after each), as "ID", or the
    // label of a control of the host's that has no system id ("OK"), or "-" for none.
    std::vector<std::string> FocusAfter(const std::vector<std::string>& steps, const fs::path& profile, int depth = 1) {
        std::string script;
        for (std::size_t i = 0; i < steps.size(); ++i)
            script += steps[i] + "\ndump " + (dir_ / ("focus" + std::to_string(i) + ".json")).string() + "\n";
        // Escape closes the dialogs, one by one.
        for (int i = 0; i < depth; ++i) script += "key Escape\n";
        ScriptRun run = RunScript(script, profile);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> focus;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            std::ifstream in(dir_ / ("focus" + std::to_string(i) + ".json"));
            if (!in) break;
            json f = json::parse(in)["focus"];
            if (f.is_null())
                focus.push_back("-");
            else if (!f["id"].is_null())
                focus.push_back(std::to_string(f["id"].get<int>()));
            else
                focus.push_back(f["text"]);
        }
        return focus;
    }
};

TEST_F(KeyboardTest, ATeamIsCreatedWithNoMouseStep) {
    fs::path state = dir_ / "state";
    std::string dump = (dir_ / "dump.json").string();
    ScriptRun run = RunScriptOn(state, R"(# Alt+T: the Teams and Adapters tree, by its frame's letter
key Alt+T Home
# the folder's menu, and its Create Team
key Menu c
type Office
# past the team types to the adapters: tick the first two
key Tab Tab Space Down Space
key Alt+O
wait
dump )" + dump + "\n");
    ASSERT_EQ(run.status, 0) << run.err;
    json list = Zvteam(state, "list");
    ASSERT_EQ(list["teams"].size(), 1u);
    EXPECT_EQ(list["teams"][0]["name"], "Office");
    json members = json::array();
    for (const json& m : list["teams"][0]["members"]) members.push_back(m["name"]);
    EXPECT_EQ(members, json({"Trevik Gigabit Server Adapter #1", "Trevik Gigabit Server Adapter #2"}));
    std::ifstream in(dump);
    json d = json::parse(in);
    EXPECT_TRUE(d["dialog"].is_null());
    ASSERT_EQ(d["menus"].size(), 1u);
    EXPECT_EQ(d["menus"][0]["node"], "Teams");
    EXPECT_EQ(d["focus"]["id"], 1001);
}

TEST_F(KeyboardTest, EscapeCancelsEveryDialogAndChangesNothing) {
    struct Row {
        const char* dialog;
        std::string steps;
        int depth = 1;  // dialogs open, each closed by its Escape
    };
    const Row kRows[] = {
        {"Create Team", "select Teams\nkey Menu c\ntype Extra\nkey Tab Alt+S"},
        {"Advanced Team Properties", "select Teams\nkey Menu c Alt+V Alt+R", 2},
        {"property editor", "select Teams\nkey Menu c Alt+V Alt+D Down Return Down", 3},
        {"Modify Team", "select Teams/Office\nkey Menu m\ntype Renamed\nkey Alt+D"},
        {"Add Vlan", "select Teams/Storage\nkey Menu v\ntype Sales\nkey Tab\ntype 30"},
        {"Modify Vlan", "select \"Teams/Storage/Virtual Adapters/Vlan20\"\nkey Menu n\ntype X\nkey Alt+U"},
        {"Custom Settings", "select Teams\nkey Menu u Alt+A\ntype 5"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.dialog);
        std::string name = row.dialog;
        for (char& c : name) c = c == ' ' ? '-' : c;
        fs::path state = dir_ / ("state-" + name);
        // The machine as the profile makes it, before the dialog.
        ASSERT_EQ(RunScriptOn(state, "wait\n", kTeams).status, 0);
        json before = Zvteam(state, "list");
        json settings = Zvteam(state, "settings");
        std::string dump = (dir_ / "dump.json").string();
        std::string escapes;
        for (int i = 0; i < row.depth; ++i) escapes += " Escape";
        ScriptRun run = RunScriptOn(state, row.steps + "\nkey" + escapes + "\nwait\ndump " + dump + "\n", kTeams);
        ASSERT_EQ(run.status, 0) << run.err;
        std::ifstream in(dump);
        json d = json::parse(in);
        EXPECT_TRUE(d["dialog"].is_null());
        EXPECT_EQ(d["messages"], json::array());
        // The keyboard is back on the node the dialog was for.
        std::string node = row.steps.substr(7, row.steps.find('\n') - 7);
        if (node.front() == '"') node = node.substr(1, node.size() - 2);
        EXPECT_EQ(d["focus"]["id"], 1001);
        EXPECT_EQ(d["focus"]["item"], node);
        EXPECT_EQ(Zvteam(state, "list"), before);
        EXPECT_EQ(Zvteam(state, "settings"), settings);
    }
}

TEST_F(KeyboardTest, TabFollowsEachDialogsTemplateAndSkipsWhatIsGrayed) {
    struct Row {
        const char* dialog;
        std::string open;
        std::vector<std::string> order;  // the focus when the dialog opens, then after each Tab
        int depth = 1;                   // dialogs open
    };
    const Row kRows[] = {
        // The name, the team type (its checked button), the adapters, the MAC check box, Advanced,
        // Cancel: the LACP buttons, the MAC field, the delay, the primary, the failback buttons and
        // OK are grayed, and the help box is no tab stop.
        {"Create Team", "select Teams\nkey Menu c", {"1017", "1025", "1002", "1030", "1015", "2", "1017"}},
        {"Modify Team",
         "select Teams/Office\nkey Menu m",
         {"1036", "1072", "1062", "1081", "1018", "1057", "1064", "1065", "1036"}},
        {"Advanced Team Properties", "select Teams\nkey Menu c Alt+V", {"1002", "1015", "1", "2", "1002"}, 2},
        {"property editor", "select Teams\nkey Menu c Alt+V Alt+D Down Return", {"1018", "1038", "1037", "1018"}, 3},
        {"Add Vlan to an adapter",
         "select \"Trevik Adapters/Trevik Gigabit Server Adapter #6\"\nkey Menu v",
         {"1024", "1018", "1023", "1", "2", "1024"}},
        {"Custom Settings", "select Teams\nkey Menu u", {"1098", "1096", "1", "2", "1098"}},
        // The page: the Teams and Adapters tree, then the sheet's buttons and tabs (the Team Data
        // tree and the how-to box are no tab stops).
        {"the sheet", "select Teams", {"1001", "OK", "Cancel", "Help", "", "1001"}, 0},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.dialog);
        std::vector<std::string> steps{row.open};
        for (std::size_t i = 1; i < row.order.size(); ++i) steps.push_back("key Tab");
        EXPECT_EQ(FocusAfter(steps, kTeams, row.depth), row.order);
    }
    // Shift+Tab goes back the same way.
    EXPECT_EQ(FocusAfter({"select Teams\nkey Menu c", "key Shift+Tab", "key Shift+Tab"}, kTeams),
              (std::vector<std::string>{"1017", "2", "1015"}));
}

}  // namespace
