// VLANs, configuration files and the custom settings from the tab, through the host's scripts, with
// zvteam and zvsim on the same state directory to set the machine up and to check the outcome.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Holds the shell's exit status and what the command printed. A status of -1 means that the pipe
// did not open or that the shell ended by a signal; it matches no status a test expects.
struct Outcome {
    int status = -1;
    std::string out;
};

// The command goes through the shell, so a name with spaces needs quotes of its own, as in
// --member 'Trevik Gigabit Server Adapter #1'. Standard error is merged into `out`, so that a
// failed expectation can print it.
Outcome Shell(const std::string& command) {
    Outcome run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
    // The loop above reads to the end of the output first; closing the pipe earlier could cut off
    // a command that is still writing. pclose gives a wait status, not an exit code, hence the
    // macros.
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Each test has a directory of its own, which holds its machines' state directories, its
// configuration files, the script and the dumps. The tools are separate processes that share a
// machine only through the --state path, so each step sees what the one before it stored.
class VlanFilesTest : public testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp while `dir_` is still empty. TearDown runs all the same and
        // relies on that to leave the file system alone.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
        // The process id and the test name keep tests that run at the same time apart.
        dir_ = fs::temp_directory_path() / ("zv-vlanfiles-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory kept by an earlier run can have the same name once the process id comes
        // round again.
        fs::remove_all(dir_);
        // The sheet keeps a size the user chose per user: here per test.
        setenv("XDG_STATE_HOME", (dir_ / "xdg").c_str(), 1);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (dir_.empty()) return;
        std::error_code ignored;
        // Saved configuration files are read-only. The owner's rights are added to an entry before
        // the iterator moves on, so a directory is opened up before it is entered.
        for (auto& entry : fs::recursive_directory_iterator(dir_, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        // Any value of ZV_KEEP_E2E, even an empty one, keeps the directory for a look afterwards.
        if (!std::getenv("ZV_KEEP_E2E")) fs::remove_all(dir_, ignored);
    }
    // The programs are looked for beside the test's own executable, so the working directory does
    // not matter.
    static fs::path Bin(const char* name) { return fs::canonical("/proc/self/exe").parent_path() / name; }
    std::string State(const std::string& name) const { return (dir_ / ("state-" + name)).string(); }
    std::string At(const std::string& name) const { return (dir_ / name).string(); }

    // zvteam on a state directory; must succeed unless told.
    json Zvteam(const std::string& state, const std::string& args, int expected = 0) {
        Outcome run = Shell(Bin("zvteam").string() + " --state " + state + " --json " + args);
        // An ASSERT cannot stand in a function that returns a value: a wrong status is recorded
        // and the test goes on with whatever was printed.
        EXPECT_EQ(run.status, expected) << args << "\n" << run.out;
        try {
            return json::parse(run.out);
        } catch (const json::exception&) {
            // Output that is not JSON gives a null value, and standard error counts as output
            // here: one stray warning is enough.
            return json();
        }
    }
    void Zvsim(const std::string& state, const std::string& args) {
        Outcome run = Shell(Bin("zvsim").string() + " --state " + state + " " + args);
        EXPECT_EQ(run.status, 0) << args << "\n" << run.out;
    }
    // Runs a script in the host on `state` and returns the dump it ends with.
    json Script(const std::string& state, const std::string& steps, int expected = 0) {
        // Answers and file names stand in a script before the step that brings up their dialog,
        // because they are taken from what was prepared. The last dump is added here; a test that
        // needs a view from the middle writes a dump line of its own.
        fs::path file = dir_ / "script.txt";
        fs::path dump = dir_ / "dump.json";
        // Without this, a host that stops before its dump would leave the previous script's dump
        // to be read as its own.
        fs::remove(dump);
        // The stream is a temporary, so the script is flushed and closed before the host starts.
        std::ofstream(file) << steps << "\ndump " << dump.string() << "\n";
        Outcome run = Shell(Bin("mivora-properties").string() + " --state " + state + " --script " + file.string());
        EXPECT_EQ(run.status, expected) << steps << "\n" << run.out;
        std::ifstream in(dump);
        return in ? json::parse(in) : json();
    }
    // The result points into `list`, which must outlive it: callers keep the list in a variable or
    // use the pointer within the same expression. Null means no such team.
    static const json* Team(const json& list, const std::string& name) {
        for (const json& team : list["teams"])
            if (team["name"] == name) return &team;
        return nullptr;
    }
    static const json* Vlan(const json& team, const std::string& name) {
        for (const json& vlan : team["vlans"])
            if (vlan["name"] == name) return &vlan;
        return nullptr;
    }
    // Questions are listed along with errors and notices, in the order they came up, so comparing
    // the whole list also shows that nothing else was said.
    static std::vector<std::string> Texts(const json& dump) {
        std::vector<std::string> texts;
        for (const json& m : dump["messages"]) texts.push_back(m["text"]);
        return texts;
    }
    // An Office team of adapter #1 with a tagged VLAN 100 and no untagged one.
    void OfficeWithoutUntagged(const std::string& state) {
        Zvteam(state, "create --name Office --type failsafe --member 'Trevik Gigabit Server Adapter #1'");
        Zvteam(state, "add-vlan Office --id 100 --name Tagged100");
        // Tagged100 is in place by now, so the team still has a VLAN after Vlan0 goes.
        Zvteam(state, "remove-vlan Office Vlan0 --yes");
    }
    fs::path dir_;
};

TEST_F(VlanFilesTest, UntaggedAndTaggedVlansOnATeamAndARename) {
    std::string state = State("a");
    OfficeWithoutUntagged(state);
    // Id 0 makes the untagged VLAN Native. For Top, 4095 is one above the range and is refused;
    // the dialog stays open, so only the id is set again, to 4094, and the name typed before is
    // kept. The last dialog renames Top to Summit.
    json dump = Script(state, R"(menu Teams/Office "Add Vlan"
screenshot )" + At("config-vlan-add.png") +
                                  R"(
set 1024 Native
set 1018 0
click 1
wait
menu Teams/Office "Add Vlan"
set 1024 Top
set 1018 4095
answer ok
click 1
dump )" + At("refused.json") + R"(
set 1018 4094
click 1
wait
menu "Teams/Office/Virtual Adapters/Top" "Modify Vlan"
screenshot )" + At("config-vlan-modify.png") +
                                  R"(
set 1024 Summit
click 1
wait)");
    // Written by the host in mid-script, while the refused dialog was still open; `dump` is the
    // state after the last step.
    std::ifstream in(At("refused.json"));
    json refused = json::parse(in);
    ASSERT_TRUE(refused["dialog"].is_object()) << "the dialog closed on the refused id";
    EXPECT_EQ(refused["dialog"]["id"], 133);
    EXPECT_EQ(Texts(refused), std::vector<std::string>{
                                  "Invalid VLAN Id. Tagged VLAN Id must be in the range 1 to 4094 (both inclusive)"});
    EXPECT_TRUE(dump["dialog"].is_null());
    json list = Zvteam(state, "list");
    const json* office = Team(list, "Office");
    ASSERT_NE(office, nullptr) << list.dump(1);
    ASSERT_NE(Vlan(*office, "Native"), nullptr) << office->dump(1);
    EXPECT_EQ((*Vlan(*office, "Native"))["tagged"], false);
    ASSERT_NE(Vlan(*office, "Summit"), nullptr) << office->dump(1);
    // The id is still 4094 under the new name, and Top is gone: the VLAN was renamed, not added a
    // second time.
    EXPECT_EQ((*Vlan(*office, "Summit"))["vlanId"], 4094);
    EXPECT_EQ(Vlan(*office, "Top"), nullptr);
}

TEST_F(VlanFilesTest, AVlanOnAnAdapterInNoTeamGetsItsVlanTeam) {
    std::string state = State("a");
    // No name is set, so the VLAN gets the one made from its id: 20 gives Vlan20.
    json dump = Script(state, R"(menu "Trevik Adapters/Trevik Gigabit Server Adapter #2" "Add Vlan"
set 1018 20
click 1
wait)");
    EXPECT_TRUE(Texts(dump).empty()) << dump["messages"].dump(1);
    json list = Zvteam(state, "list");
    const json* vlanTeam = Team(list, "Trevik Gigabit Server Adapter #2");
    ASSERT_NE(vlanTeam, nullptr) << list.dump(1);
    EXPECT_NE(Vlan(*vlanTeam, "Vlan20"), nullptr);
    // Shown under the maker's adapters, not under Teams.
    std::string tree = dump["teams"].dump();
    EXPECT_NE(tree.find("Vlan20"), std::string::npos) << tree;
    for (const json& root : dump["teams"])
        if (root["text"] == "Teams") {
            EXPECT_EQ(root.dump().find("Vlan20"), std::string::npos) << root.dump(1);
        }
}

TEST_F(VlanFilesTest, CustomSettingsRoundTrip) {
    std::string state = State("a");
    // 3601 is one above the limit. The refusal leaves the dialog open, and the same dialog then
    // takes 15 and the click on 1096, which turns the CNA setting on.
    json dump = Script(state, R"(menu Teams "Custom Settings"
screenshot )" + At("custom-settings.png") +
                                  R"(
set 1098 3601
answer ok
click 1
set 1098 15
click 1096
click 1
wait)");
    ASSERT_EQ(Texts(dump).size(), 1u);
    EXPECT_EQ(Texts(dump)[0],
              "The lock retry count must be a number from 0 to 3600 (one retry a second, at most an hour).");
    json settings = Zvteam(state, "settings");
    EXPECT_EQ(settings["lockRetries"], 15);
    EXPECT_EQ(settings["allow8023adOverCna"], true);
    // Shown again as stored; Cancel changes nothing.
    json again = Script(state, "menu Teams \"Custom Settings\"\ndump " + At("again.json") + "\nclick 2\nwait");
    std::ifstream in(At("again.json"));
    std::string shown = json::parse(in)["dialog"].dump();
    // The quotes are part of the search, so that 15 within a longer number does not match.
    EXPECT_NE(shown.find("\"15\""), std::string::npos) << shown;
    EXPECT_EQ(Zvteam(state, "settings")["lockRetries"], 15);
}

TEST_F(VlanFilesTest, SaveVerifyAndRestoreOnAFreshMachine) {
    std::string state = State("a");
    OfficeWithoutUntagged(state);
    Zvteam(state, "add-vlan Office --id 4094 --name Top");
    // The name is given without an extension; the file is then found as backup.zvs.
    json saved = Script(state, "file " + At("backup") + "\nanswer ok\nmenu Teams \"Save To File\"");
    EXPECT_EQ(Texts(saved), std::vector<std::string>{"Vlan and teaming data stored successfully"});
    json verified = Zvteam(state, "verify " + At("backup.zvs"));
    EXPECT_EQ(verified["valid"], true);
    ASSERT_NE(Team(verified, "Office"), nullptr) << verified.dump(1);

    // Nothing has been set up on this second state directory, so all that is found there later
    // came from the file.
    std::string fresh = State("fresh");
    json restored =
        Script(fresh, "answer yes\nfile " + At("backup.zvs") + "\nanswer ok\nmenu Teams \"Restore From File\"\nwait");
    EXPECT_EQ(Texts(restored),
              (std::vector<std::string>{
                  "Restoring earlier configuration will destroy current settings. \nDo you want to proceed?",
                  "Team restoration is complete"}));
    json list = Zvteam(fresh, "list");
    const json* office = Team(list, "Office");
    ASSERT_NE(office, nullptr) << list.dump(1);
    EXPECT_NE(Vlan(*office, "Top"), nullptr);
    EXPECT_NE(Vlan(*office, "Tagged100"), nullptr);
    EXPECT_EQ(Vlan(*office, "Vlan0"), nullptr) << "a team saved without its untagged VLAN comes back without it";
    EXPECT_NE(restored["teams"].dump().find("Office"), std::string::npos) << "the tree shows the restored team";
}

// The file dialog asks before it replaces a file; Yes replaces it, read-only as every saved file is,
// and No leaves it as it was.
TEST_F(VlanFilesTest, SavingOverAFileReplacesItAfterYesAndKeepsItAfterNo) {
    std::string state = State("a");
    OfficeWithoutUntagged(state);
    const std::string save = "menu Teams \"Save To File\"";
    const std::string question = "backup.zvs already exists.\nDo you want to replace it?";
    json first = Script(state, "file " + At("backup.zvs") + "\nanswer ok\n" + save);
    ASSERT_EQ(Texts(first), std::vector<std::string>{"Vlan and teaming data stored successfully"});

    Zvteam(state, "add-vlan Office --id 30 --name Added");
    // Yes goes to the question about replacing and ok to the notice of success. The file replaced
    // here is itself read-only.
    json yes = Script(state, "file " + At("backup.zvs") + "\nanswer yes\nanswer ok\n" + save);
    EXPECT_EQ(Texts(yes), (std::vector<std::string>{question, "Vlan and teaming data stored successfully"}));
    EXPECT_EQ(yes["messages"][0]["default"], "no") << "Enter replaces no file";
    json replaced = Zvteam(state, "verify " + At("backup.zvs"));
    ASSERT_NE(Team(replaced, "Office"), nullptr) << replaced.dump(1);
    EXPECT_NE(Vlan(*Team(replaced, "Office"), "Added"), nullptr) << "the file holds the configuration of now";
    EXPECT_EQ(fs::status(At("backup.zvs")).permissions() & fs::perms::owner_write, fs::perms::none);

    // Now the machine lacks Added while the file has it, so a save that went through in spite of
    // No would show.
    Zvteam(state, "remove-vlan Office Added");
    // After No a file is asked for once more, and the cancel ends that without a save or another
    // message.
    json no = Script(state, "file " + At("backup.zvs") + "\nanswer no\nfile cancel\n" + save);
    EXPECT_EQ(Texts(no), std::vector<std::string>{question});
    EXPECT_NE(Vlan(*Team(Zvteam(state, "verify " + At("backup.zvs")), "Office"), "Added"), nullptr)
        << "after No the file is as it was";
}

TEST_F(VlanFilesTest, AFileWithAnLacpTeamOverACnaAdapterTurnsTheSettingOnAfterTheQuestion) {
    std::string source = State("source");
    Zvteam(source, "settings --allow-8023ad-over-cna on");
    Zvteam(source, "create --name Lacp --type static --member 'Trevik Converged Network Adapter'");
    Zvteam(source, "save " + At("lacp.zvs"));
    std::string target = State("target");
    // The first yes accepts the loss of the current settings, the second turns the CNA setting on,
    // and ok closes the final notice.
    json dump = Script(target, "answer yes\nfile " + At("lacp.zvs") +
                                   "\nanswer yes\nanswer ok\nmenu Teams \"Restore From File\"\nwait");
    ASSERT_EQ(Texts(dump).size(), 3u) << dump["messages"].dump(1);
    EXPECT_EQ(Texts(dump)[1],
              "Admin settings conflict with file configuration. Do you want to turn on \"Allow "
              "802.3ad team over CNA\" setting? ");
    EXPECT_EQ(Texts(dump)[2], "Team restoration is complete");
    // The target's own setting was never touched by the test, so the restore turned it on.
    EXPECT_EQ(Zvteam(target, "settings")["allow8023adOverCna"], true);
    EXPECT_NE(Team(Zvteam(target, "list"), "Lacp"), nullptr);
}

TEST_F(VlanFilesTest, ADamagedFileChangesNothingAndSaysSo) {
    std::string state = State("a");
    Zvteam(state, "create --name Keep --type failsafe --member 'Trevik Gigabit Server Adapter #2'");
    Zvteam(state, "save " + At("damaged.zvs"));
    // The saved file is read-only and could not be opened for writing otherwise.
    fs::permissions(At("damaged.zvs"), fs::perms::owner_write, fs::perm_options::add);
    {
        // Opening for both reading and writing keeps the contents, where writing alone would
        // truncate the file. One byte is overwritten and the length stays the same. The block
        // closes the file before the host reads it.
        std::fstream f(At("damaged.zvs"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096);
        f.put('\x7f');
    }
    // Keep is now only in the file and Other only on the machine, so the final list tells a
    // restore from a refusal.
    Zvteam(state, "delete Keep --yes");
    Zvteam(state, "create --name Other --type failsafe --member 'Trevik Gigabit Server Adapter #1'");
    json dump =
        Script(state, "answer yes\nfile " + At("damaged.zvs") + "\nanswer ok\nmenu Teams \"Restore From File\"\nwait");
    ASSERT_EQ(Texts(dump).size(), 2u);
    EXPECT_EQ(Texts(dump)[1],
              "File integrity failed. Restoration from this file is not possible\nThe current configuration was not "
              "changed.");
    EXPECT_EQ(dump["messages"][1]["icon"], "error");
    json list = Zvteam(state, "list");
    EXPECT_NE(Team(list, "Other"), nullptr);
    EXPECT_EQ(Team(list, "Keep"), nullptr);
}

TEST_F(VlanFilesTest, ARestoreThatFailsHalfWayLeavesTheConfigurationAsItWas) {
    std::string source = State("source");
    OfficeWithoutUntagged(source);
    Zvteam(source, "save " + At("office.zvs"));
    std::string state = State("a");
    Zvteam(state, "create --name Keep --type failsafe --member 'Trevik Gigabit Server Adapter #2'");
    Zvteam(state, "add-vlan Keep --id 7 --name Seven");
    // The file's VLAN is refused once: the restore has deleted Keep and made Office by then.
    Zvsim(state, "fault add NotifyObject::ZvUiAddVirtual --hresult 0x80004005 --times once");
    json dump =
        Script(state, "answer yes\nfile " + At("office.zvs") + "\nanswer ok\nmenu Teams \"Restore From File\"\nwait");
    ASSERT_EQ(Texts(dump).size(), 2u);
    EXPECT_EQ(Texts(dump)[1],
              "Restore operation failed. File may not be valid.\nError: 50021 - Add or remove virtual "
              "operation failed\nThe previous configuration was put back.");
    json list = Zvteam(state, "list");
    EXPECT_EQ(Team(list, "Office"), nullptr) << list.dump(1);
    const json* keep = Team(list, "Keep");
    ASSERT_NE(keep, nullptr) << list.dump(1);
    // The team alone would not prove the return: its VLAN has to be made again too.
    EXPECT_NE(Vlan(*keep, "Seven"), nullptr);
}

}  // namespace
