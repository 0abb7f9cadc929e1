// A team's whole life from the tab through the host's scripts, checked with zvteam on the same
// machine: create, modify, fill, empty and delete, and the dialogs' refusals.
#include <gtest/gtest.h>

#include "tests/e2e/script_fixture.h"

namespace {

using namespace zvtest;

constexpr char kServer1[] = "Trevik Gigabit Server Adapter #1";
constexpr char kServer2[] = "Trevik Gigabit Server Adapter #2";

// Here the runs of a test build on each other: Run, Zvteam and Zvsim use the one machine in
// state_, where RunScript would start a new one each time. What the dialogs did can thus be read
// back with zvteam.
class TeamDialogsTest : public ScriptTest {
protected:
    fs::path Bin(const char* name) { return fs::canonical("/proc/self/exe").parent_path() / name; }
    // Returns what the command printed, errors included, and drops its exit status. A failing
    // zvteam is noticed in Zvteam when its text does not parse as JSON, which throws.
    std::string Output(const std::string& command) {
        std::string out;
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        std::array<char, 4096> buffer;
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
        pclose(pipe);
        return out;
    }
    json Zvteam(const std::string& args) {
        return json::parse(Output(Bin("zvteam").string() + " --state " + state_.string() + " --json " + args));
    }
    void Zvsim(const std::string& args) { Output(Bin("zvsim").string() + " --state " + state_.string() + " " + args); }
    ScriptRun Run(const std::string& script, const fs::path& profile = {}) {
        return RunScriptOn(state_, script, profile);
    }
    // Keeps the order of the team's members, so comparisons with it check the order as well as the
    // names.
    json Members(const json& team) {
        json names = json::array();
        for (const json& m : team["members"]) names.push_back(m["name"]);
        return names;
    }
    // Named by the process alone, so tests run in one process get the same path; removing it in
    // TearDown is what gives the next one a new machine. It lies outside dir_, which the base
    // class removes.
    fs::path state_ = fs::temp_directory_path() / ("zv-teams-" + std::to_string(getpid()));
    void TearDown() override {
        fs::remove_all(state_);
        ScriptTest::TearDown();
    }
};

TEST_F(TeamDialogsTest, CreateModifyFillEmptyAndDelete) {
    // The raw string is closed and reopened around the adapter names, so a line reads check 1002
    // "Trevik Gigabit Server Adapter #1" on. The values set here are looked up again below: the
    // name Uplink, the delay 30 and the packet size 9014.
    ScriptRun create = Run(std::string(R"(menu Teams "Create Team"
set 1017 Uplink
check 1002 ")") + kServer1 +
                           R"(" on
check 1002 ")" + kServer2 + R"(" on
choose 1032 ")" + kServer1 +
                           R"("
choose 1034 on
set 1080 30
click 1015
edit "Jumbo Packet"
set 1018 9014
click 1038
click 1
click 1
wait
)");
    ASSERT_EQ(create.status, 0) << create.err;
    // Read by a separate program after the host has ended, so these checks are on what was saved
    // and not on what the dialog showed.
    json list = Zvteam("list");
    ASSERT_EQ(list["teams"].size(), 1u);
    json team = list["teams"][0];
    EXPECT_EQ(team["name"], "Uplink");
    EXPECT_EQ(team["typeName"], "Failsafe");
    EXPECT_EQ(team["failback"], "primary");
    EXPECT_EQ(team["failbackDelay"], 30);
    // The script chose the primary by name, while the team holds the adapter's id.
    EXPECT_EQ(team["preferredPrimary"], "{7E5A0001-F00D-4C0D-8E00-000000000001}");
    EXPECT_EQ(Members(team), json({kServer1, kServer2}));
    // Stays null when the keyword is not listed, and the comparison with 9014 then fails.
    json jumbo;
    json properties = Zvteam("properties Uplink");
    for (const json& p : properties["properties"])
        if (p["keyword"] == "*JumboPacket") jumbo = p["value"];
    EXPECT_EQ(jumbo, 9014);

    // An untouched OK makes no call: one would fail here and show its error.
    Zvsim("fault add NotifyObject::ZvUiModifyTeam --hresult 0x80004005 --times always");
    // The dump stands between opening the dialog and closing it; later, "dialog" would no longer
    // describe it.
    ScriptRun modify = Run(R"(menu Teams/Uplink "Modify Team"
dump )" + (dir_ / "modify.json").string() +
                           R"(
click 1064
wait
)");
    EXPECT_EQ(modify.status, 0) << modify.err;
    std::ifstream in(dir_ / "modify.json");
    json shown = json::parse(in)["dialog"];
    EXPECT_EQ(shown["id"], 302);
    EXPECT_EQ(shown["title"], "Modify Team Properties");
    // The fault was added with times always, so it has to be taken away before the steps below
    // change the team.
    Zvsim("fault clear");

    // The preferred primary stays; the 10G adapter joins from the submenu.
    ScriptRun members = Run(std::string(R"(answer ok
menu "Teams/Uplink/Physical Adapters/)") +
                            kServer1 + R"(" "Remove From Team"
menu "Trevik Adapters/Trevik 10G Server Adapter" "Add to Team/Uplink"
wait
dump )" + (dir_ / "members.json").string() +
                            "\n");
    EXPECT_EQ(members.status, 0) << members.err;
    std::ifstream membersIn(dir_ / "members.json");
    json messages = json::parse(membersIn)["messages"];
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["text"], "Removal of the current primary adapter is not permissible.");
    EXPECT_EQ(messages[0]["icon"], "error");
    // The refused adapter is still first and the new one comes last.
    EXPECT_EQ(Members(Zvteam("list")["teams"][0]), json({kServer1, kServer2, "Trevik 10G Server Adapter"}));

    // Deleted after the question.
    ScriptRun remove = Run(R"(answer no
menu Teams/Uplink "Delete Team"
answer yes
menu Teams/Uplink "Delete Team"
wait
)");
    EXPECT_EQ(remove.status, 0) << remove.err;
    EXPECT_TRUE(Zvteam("list")["teams"].empty());
}

TEST_F(TeamDialogsTest, ConvergedAdapterRefusedOn8023adDynamic) {
    ScriptRun run = Run(R"(menu Teams "Create Team"
choose 1027 on
check 1002 "Trevik Converged Network Adapter" on
)");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("script line 3: the dialog refused to check 'Trevik Converged Network Adapter': "
                           "LACP team type is not supported for CNA."),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(Zvteam("list")["teams"].empty());
}

TEST_F(TeamDialogsTest, SeventeenthAdapterRefused) {
    // Starts from the default profile as zvsim prints it and replaces its adapters with twenty
    // copies of the first.
    json profile = json::parse(Output(Bin("zvsim").string() + " default-profile"));
    json first = profile["adapters"][0];
    // Taken out of the template, or the twenty copies would each repeat the same switch entry.
    first.erase("switch");
    profile["adapters"] = json::array();
    std::string script = "menu Teams \"Create Team\"\n";
    for (int i = 1; i <= 20; ++i) {
        json a = first;
        char id[64];
        // The number goes into both ends of the id in hexadecimal to keep the copies distinct: 17
        // gives 1011 in the first group and 11 as the last two digits. The mac below ends in 11 as
        // well.
        std::snprintf(id, sizeof id, "{7E5A%04X-F00D-4C0D-8E00-0000000010%02X}", 0x1000 + i, i);
        a["id"] = id;
        a["name"] = "Port " + std::to_string(i);
        char mac[32];
        std::snprintf(mac, sizeof mac, "00-0E-1E-40-00-%02X", i);
        a["mac"] = mac;
        profile["adapters"].push_back(a);
        if (i <= 17) script += "check 1002 \"Port " + std::to_string(i) + "\" on\n";
    }
    fs::path file = dir_ / "twenty.json";
    std::ofstream(file) << profile.dump(1);
    ScriptRun run = Run(script, file);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.err.find("script line 18: the dialog refused to check 'Port 17': A team can have at most 16 adapters."),
        std::string::npos)
        << run.err;
}

}  // namespace
