// zvteam run as a script runs it, on a state directory of its own per test.
#include "tests/support/answer_json.h"
#include "tests/support/lock_race.h"
#include "tests/support/program_outcome.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tvvtapi/config_file.h"

namespace {

using zvtest::Outcome;
using zvtest::Quote;
using zvtest::Slurp;
using zvtest::WithoutMachine;

namespace fs = std::filesystem;
using nlohmann::json;

// Adapter names as the simulated machine has them when no profile is given; they are matched
// letter for letter. kOther differs from the rest in its vendor: a team of it alone is refused
// with 50007, and a VLAN on it with 50023.
const char kA1[] = "Trevik Gigabit Server Adapter #1";
const char kA2[] = "Trevik Gigabit Server Adapter #2";
const char kA3[] = "Trevik Gigabit Server Adapter #3";
const char kTenGig[] = "Trevik 10G Server Adapter";
const char kOther[] = "Oxbend Fast Ethernet Controller";
const char kA1Id[] = "{7E5A0001-F00D-4C0D-8E00-000000000001}";
// Compared as the whole of standard error, with a newline added, wherever a change is done but
// ends with status 3.
const char kRebootWarning[] =
    "Another application is using the teamed adapter. System reboot is required to complete the "
    "operation.";

// Follows /proc/self/exe to the real path of the running test, so zvteam and zvsim are found
// whatever the working directory is. Both programs must lie in the same folder as the test binary.
fs::path BinDir() {
    return fs::canonical("/proc/self/exe").parent_path();
}

// Gives each test a machine of its own, in a folder named after the process id and the test. Zv
// and Sim start separate programs that meet in the state directory alone, so a fault or a lock set
// through Sim is there for the next Zv call. Their output passes through two fixed files in dir_,
// so two such runs must not overlap; a test that needs a second program at the same time gives
// that one files of its own.
class ZvteamTest : public testing::Test {
protected:
    // Clears what an earlier run under the same process id may have left. state_ is named here but
    // not created: the first program to run makes it, and a profile takes effect just for a
    // directory that is new.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zvteam-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        state_ = dir_ / "state";
    }
    // Tests leave read-only files and a folder without write permission behind. The owner's rights
    // are added back before the removal, since entries cannot be deleted from a folder that its
    // owner may not write. Errors go into a variable nobody reads, so a failed clean-up does not
    // turn a passing test into a failing one.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto& entry : fs::recursive_directory_iterator(dir_, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }

    // zvteam on this test's machine, standard input not a terminal.
    Outcome Zv(const std::vector<std::string>& args) { return Program("zvteam", args, true); }
    // The simulator's own tool on the same state directory. Tests use it to set up what zvteam
    // cannot bring about itself: calls that fail, calls that ask for a reboot, and a lock held by
    // another client.
    Outcome Sim(const std::vector<std::string>& args) { return Program("zvsim", args, true); }

    // Runs one program through the shell and collects its exit status and both output streams. The
    // TMPDIR assignment stands before runAs_, so a program that changes the user passes it on to
    // the one it starts. runAs_ must end with a space, since the next word follows it directly.
    Outcome Program(const std::string& program, const std::vector<std::string>& args, bool withState) {
        // Temporary digest copies stay in the test's folder, away from other tests that count
        // theirs.
        // Under a time limit: a command that blocks (on a FIFO, say) fails with 124 instead of
        // hanging the test.
        std::string command = "TMPDIR=" + Quote(tmp_.empty() ? dir_.string() : tmp_.string()) + " " + runAs_ +
                              "timeout 60 " + Quote((BinDir() / program).string());
        // Callers that pass withState as false give their own --state, for a directory that must
        // be new or must stay missing.
        if (withState) command += " --state " + Quote(state_.string());
        // Quoting keeps a name such as "Trevik Gigabit Server Adapter #1" one word; unquoted, its
        // spaces would split it and the shell would take the rest from # on as a comment.
        for (const std::string& a : args) command += " " + Quote(a);
        // The calling shell opens these files before runAs_ changes the user, so a program without
        // rights in dir_ can still be captured. Standard input from /dev/null means that a
        // question cannot be answered, and commands that ask one end with status 2.
        command += " >" + Quote((dir_ / "out").string()) + " 2>" + Quote((dir_ / "err").string()) + " </dev/null";
        Outcome run;
        int status = std::system(command.c_str());
        // -1 stands for a shell that did not exit normally. No test expects it, so such a run
        // fails the status check instead of passing as some real exit code.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = Slurp(dir_ / "out");
        run.err = Slurp(dir_ / "err");
        return run;
    }

    // zvteam with --json; the test fails unless standard output is one JSON document.
    json Json(std::vector<std::string> args, int expectedStatus = 0) {
        // --json is a global option and goes before the command word. The answer then loses its
        // machine key in WithoutMachine, which lets tests compare whole documents without naming
        // the machine each time.
        args.insert(args.begin(), "--json");
        Outcome run = Zv(args);
        EXPECT_EQ(run.status, expectedStatus) << run.Said();
        try {
            return WithoutMachine(json::parse(run.out));
        } catch (const std::exception& e) {
            // ADD_FAILURE, since a fatal ASSERT returns without a value and does not compile in a
            // function that returns json. The null result lets the caller go on to its own checks.
            ADD_FAILURE() << "not JSON: " << e.what() << "\n" << run.Said();
            return json();
        }
    }

    // zvteam on a terminal of its own, given `input` to read.
    Outcome OnTerminal(const std::vector<std::string>& args, const std::string& input = "") {
        // These strings own the characters that argv points into, so the vector must not change or
        // go away between filling argv and execv. The null pointer at the end is what tells execv
        // where the list stops.
        std::vector<std::string> words = {(BinDir() / "zvteam").string(), "--state", state_.string()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int master = -1;
        // In the child, all three standard streams are the new terminal. Standard output and
        // standard error therefore arrive mixed in run.out, with run.err left empty, and the
        // terminal ends lines with a carriage return as well. Tests on this output look for pieces
        // of a line for that reason.
        pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
        if (child == 0) {
            setenv("TMPDIR", dir_.c_str(), 1);
            execv(argv[0], argv.data());
            // Reached when execv fails. _exit leaves at once, so the forked copy of the test
            // neither flushes the buffers it inherited nor goes on to run tests of its own.
            _exit(127);
        }
        Outcome run;
        if (child < 0) return run;
        // Sent before the program has asked anything; the terminal keeps it until the program
        // reads. The odd (void)! form discards the result of write without a compiler warning.
        if (!input.empty()) (void)!write(master, input.data(), input.size());
        char buffer[4096];
        // The output is read to its end before waitpid. The other way round, a program that fills
        // the terminal's buffer would block in its write while the test waits for it to exit.
        for (;;) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;  // EIO once the child has gone
            run.out.append(buffer, static_cast<std::size_t>(n));
        }
        close(master);
        int status = 0;
        waitpid(child, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // Runs list again at every call, so the answer is the state as it is on disk now, not a copy
    // from before the last change.
    json Teams() { return Json({"list"})["teams"]; }
    // Gives null when no team has the name, so comparing with json() is how the tests say that a
    // team is gone.
    json TeamNamed(const std::string& name) {
        for (const json& t : Teams())
            if (t["name"] == name) return t;
        return json();
    }
    // By value: a range-for over a member of a temporary would outlive it.
    json VlansOf(const std::string& team) { return TeamNamed(team)["vlans"]; }

    // A Failsafe team of the first two server adapters, the first its preferred primary.
    void CreateUplink() {
        // An ASSERT in a helper returns from the helper, not from the test that called it, so the
        // test's next lines still run after a failure here.
        Outcome run = Zv({"create", "--name", "Uplink", "--type", "failsafe", "--member", kA1, "--member", kA2,
                          "--primary", kA1, "--delay", "30"});
        ASSERT_EQ(run.status, 0) << run.Said();
    }

    // These are not fixed after SetUp: the test of an unwritable folder moves state_ and tmp_ and
    // fills runAs_ when it runs as root. That has to happen before the first program starts,
    // because Program reads them at each call.
    fs::path dir_, state_;
    fs::path tmp_;       // the temporary folder of the programs, when not dir_
    std::string runAs_;  // a prefix that runs the programs as another user
};

// --- The command line itself ---------------------------------------------------------------

TEST_F(ZvteamTest, AnAnswerOfTheSimulatedMachineSaysSo) {
    // A person at a terminal reads it once per answer; a script's output is as it was.
    Outcome shown = OnTerminal({"list"});
    ASSERT_EQ(shown.status, 0) << shown.Said();
    const std::string line = "zvteam: on the simulated machine (" + state_.string() + "), not this computer's adapters";
    std::size_t first = shown.out.find(line);
    EXPECT_NE(first, std::string::npos) << shown.out;
    // Searching again from one character after the first hit shows that the line is printed once
    // and not repeated.
    EXPECT_EQ(shown.out.find(line, first + 1), std::string::npos) << shown.out;
    Outcome piped = Zv({"list"});
    EXPECT_EQ(piped.err, "");
    // Every document says which machine answered, first.
    Outcome listed = Zv({"--json", "list"});
    // The plain json type sorts keys by name, so its first key would say nothing about the order
    // in the text. ordered_json keeps the written order, which is what "first" means here.
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(listed.out);
    EXPECT_EQ(document.begin().key(), "machine");
    EXPECT_EQ(document.begin().value(), "sim");
}

TEST_F(ZvteamTest, HelpDocumentsEveryCommandWithAnExample) {
    Outcome help = Zv({"--help"});
    ASSERT_EQ(help.status, 0) << help.Said();
    const char* commands[] = {"list",          "status", "create",   "modify",      "delete",      "add-member",
                              "remove-member", "reload", "add-vlan", "modify-vlan", "remove-vlan", "properties",
                              "set-property",  "save",   "restore",  "verify",      "settings"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        // The line break and two spaces before the name, with a space after it, tie the match to a
        // command's own line. Looking for "modify" is then not satisfied by the line of
        // "modify-vlan".
        EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos);
        Outcome own = Zv({command, "--help"});
        EXPECT_EQ(own.status, 0) << own.Said();
        // rfind with position 0 can match at the very start alone, so comparing it with 0 asks
        // whether the text begins with these words. The tests below use the same form for
        // prefixes.
        EXPECT_EQ(own.out.rfind(std::string("Usage: zvteam ") + command, 0), 0u) << own.out;
        EXPECT_NE(own.out.find("Example"), std::string::npos) << own.out;
        EXPECT_NE(own.out.find("  zvteam " + std::string(command)), std::string::npos) << own.out;
    }
}

TEST_F(ZvteamTest, CommandLineMistakesAreUsageErrors) {
    // The --delay rows go around the edges of 0 to 299: 300 is one too many, 99999999999 does not
    // fit in 32 bits, and -1 has to be read as the value of --delay, not as another option. The
    // text "soon" is no number at all. Each refusal repeats the word as it was typed.
    struct Row {
        std::vector<std::string> args;
        const char* says;
    } rows[] = {
        {{}, "Usage: zvteam"},
        {{"frobnicate"}, "no command 'frobnicate'"},
        {{"list", "--colour"}, "unknown option --colour"},
        {{"list", "extra"}, "usage: zvteam list"},
        {{"create", "--type"}, "--type needs a value"},
        {{"create", "--type", "mesh", "--member", kA1}, "--type takes failsafe|static|dynamic|slb, not 'mesh'"},
        {{"create", "--member", kA1}, "create needs --type"},
        {{"create", "--type", "failsafe"}, "at least one --member"},
        {{"create", "--type", "failsafe", "--member", kA1, "--delay", "soon"},
         "--delay takes a whole number of seconds from 0 to 299, not 'soon'"},
        {{"create", "--type", "failsafe", "--member", kA1, "--delay", "300"},
         "--delay takes a whole number of seconds from 0 to 299, not '300'"},
        {{"create", "--type", "failsafe", "--member", kA1, "--delay=99999999999"},
         "--delay takes a whole number of seconds from 0 to 299, not '99999999999'"},
        {{"create", "--type", "failsafe", "--member", kA1, "--delay", "-1"},
         "--delay takes a whole number of seconds from 0 to 299, not '-1'"},
        {{"create", "--name", "Team#1", "--type", "failsafe", "--member", kA1},
         "--name takes 1 to 259 letters, digits, spaces, '-' and '_', with at least one letter or digit, not "
         "'Team#1'"},
        {{"create", "--name", "A", "--name", "B", "--type", "failsafe", "--member", kA1}, "--name is given twice"},
        {{"settings", "--allow-8023ad-over-cna", "maybe"}, "takes on|off"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        Outcome run = Zv(row.args);
        // Status 2 is for what the command line or zvteam's own checks refuse; a refusal by the
        // library ends with 1. Standard output stays empty, so a script that captures it does not
        // take an error text for an answer.
        EXPECT_EQ(run.status, 2) << run.Said();
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.Said();
        EXPECT_TRUE(run.out.empty()) << run.Said();
    }
}

TEST_F(ZvteamTest, UnknownAndAmbiguousNamesListTheCandidates) {
    Outcome unknown = Zv({"status", "Port 9"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("no team, adapter or VLAN is named 'Port 9'"), std::string::npos) << unknown.Said();
    // A candidate is shown as its quoted name followed by its id. The id is the form that still
    // works when a name is not unique, as the second half of the test shows.
    EXPECT_NE(unknown.err.find(std::string("\"") + kA1 + "\" " + kA1Id), std::string::npos) << unknown.Said();

    // Two teams with a VLAN of the same name: the name is ambiguous, the id is not.
    CreateUplink();
    ASSERT_EQ(Zv({"create", "--name", "Backup", "--type", "failsafe", "--member", kA3}).status, 0);
    // Neither VLAN is given a name, so both are called Vlan7 after their VLAN id. Names have to be
    // unique within a team, but two teams may each have the same one.
    ASSERT_EQ(Zv({"add-vlan", "Uplink", "--id", "7"}).status, 0);
    ASSERT_EQ(Zv({"add-vlan", "Backup", "--id", "7"}).status, 0);
    Outcome ambiguous = Zv({"status", "Vlan7"});
    EXPECT_EQ(ambiguous.status, 2);
    EXPECT_NE(ambiguous.err.find("'Vlan7' names more than one"), std::string::npos) << ambiguous.Said();
    std::string vlanId;
    // The id is taken from Backup's own list, so the status asked for by id must answer with
    // Backup and not with Uplink, which has a VLAN of the same name.
    for (const json& v : VlansOf("Backup"))
        if (v["name"] == "Vlan7") vlanId = v["id"];
    ASSERT_FALSE(vlanId.empty());
    EXPECT_NE(ambiguous.err.find(vlanId), std::string::npos);
    json status = Json({"status", vlanId});
    EXPECT_EQ(status["information"][1]["text"], "Team : Backup");
}

TEST_F(ZvteamTest, StateDirectoryComesFromTheProfileAndBadOnesAreRefused) {
    fs::path profile = dir_ / "profile.json";
    std::ofstream(profile) << R"({"adapters": [
        {"id": "{11111111-F00D-4C0D-8E00-000000000001}", "name": "Lab Port",
         "hardwareId": "PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0001F00D&REV_02", "location": "PCI bus 9, device 0, function 0",
         "maker": true}],
      "files": [{"path": "tolvex.dll", "version": "4.7.16.0"}, {"path": "drivers\\tvge.sys", "version": "1.0.1.0"}]})";
    // This is the first run on the state directory, so the profile decides what the machine has:
    // one adapter instead of the usual ten.
    json list = Json({"--profile", profile.string(), "list"});
    ASSERT_EQ(list["adapters"].size(), 1u);
    EXPECT_EQ(list["adapters"][0]["name"], "Lab Port");
    // The state stays: the profile is only for a new directory.
    EXPECT_EQ(Json({"list"})["adapters"].size(), 1u);

    std::ofstream(dir_ / "bad.json") << "{\"adapters\": 5}";
    // Uses another state directory, since the one of this test already exists and a profile would
    // have no effect on it. The status is 1, not 2: the command line is right, but its machine
    // cannot be made.
    Outcome bad = Program(
        "zvteam", {"--state", (dir_ / "other").string(), "--profile", (dir_ / "bad.json").string(), "list"}, false);
    EXPECT_EQ(bad.status, 1) << bad.Said();
    EXPECT_NE(bad.err.find("zvteam: the machine cannot be used: "), std::string::npos) << bad.Said();
    // A profile is a regular file of a bounded size: /dev/zero is not read until memory runs out.
    // With --json the failure is still one document.
    Outcome zero =
        Program("zvteam", {"--json", "--state", (dir_ / "zero").string(), "--profile", "/dev/zero", "list"}, false);
    EXPECT_EQ(zero.status, 1) << zero.Said();
    EXPECT_EQ(zero.err, "zvteam: the machine cannot be used: /dev/zero: is not a regular file\n");
    // Parsed directly and compared whole: the error is the one key in the document. There is no
    // machine key either, as no machine was opened that could have answered.
    EXPECT_EQ(json::parse(zero.out), (json{{"error", "the machine cannot be used: /dev/zero: is not a regular file"}}));
}

TEST_F(ZvteamTest, VerboseShowsTheLibrarysDiagnosticLines) {
    Outcome quiet = Zv({"list"});
    Outcome verbose = Zv({"-v", "list"});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_NE(verbose.err.find("Uninitialization Successful"), std::string::npos) << verbose.Said();
    // The diagnostic lines go to standard error alone. Standard output must be the same byte for
    // byte with and without -v, so the option can be added to a script without changing what it
    // parses.
    EXPECT_EQ(verbose.out, quiet.out);
}

// --- list and status ---------------------------------------------------------------------------

TEST_F(ZvteamTest, ListLaysOutTeamsAndAdaptersAsTheTree) {
    json empty = Json({"list"});
    EXPECT_EQ(empty["teams"], json::array());
    // ASSERT rather than EXPECT, because the next line refers to the first element. That reference
    // points into empty, which therefore must live and stay unchanged as long as a1 is used.
    ASSERT_EQ(empty["adapters"].size(), 10u);
    const json& a1 = empty["adapters"][0];
    // The entry is compared as a whole, so an added, missing or renamed key fails here, not just a
    // changed value.
    EXPECT_EQ(a1, (json{{"id", kA1Id},
                        {"name", kA1},
                        {"hardwareId", "PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0001F00D&REV_02"},
                        {"location", "PCI bus 3, device 0, function 0"},
                        {"maker", true},
                        {"cna", false},
                        {"npar", false},
                        {"connection", "connected"}}));
    std::map<std::string, std::string> connection;
    for (const json& a : empty["adapters"]) connection[a["name"]] = a["connection"];
    EXPECT_EQ(connection[kA3], "media-disconnected");
    EXPECT_EQ(connection["Trevik Gigabit Desktop Adapter"], "not-usable");

    CreateUplink();
    // The adapter is in no team, so this also creates a team of type vlan named after it. The text
    // list shows that team among the maker's adapters, while the JSON list has it under teams.
    ASSERT_EQ(Zv({"add-vlan", "--adapter", kTenGig, "--id", "20"}).status, 0);
    Outcome text = Zv({"list"});
    ASSERT_EQ(text.status, 0) << text.Said();
    // Folders in the tree's order; the adapter's Vlan team among the maker's adapters.
    std::size_t teams = text.out.find("Teams\n"), uplink = text.out.find("\n  Uplink  Failsafe  {"),
                virtuals = text.out.find("\n    Virtual Adapters\n"),
                physical = text.out.find("\n    Physical Adapters\n"),
                member = text.out.find(std::string("\n      ") + kA1 + "  "),
                maker = text.out.find("\nTrevik Adapters\n"),
                vlanTeam = text.out.find(std::string("\n  ") + kTenGig + "  Vlan  {"),
                vlan = text.out.find("\n    Vlan20  tagged 20  {"), other = text.out.find("\nOther Vendor Adapters\n"),
                oxbend = text.out.find(std::string("\n  ") + kOther + "  connected  {");
    EXPECT_EQ(teams, 0u) << text.out;
    // Each position must be smaller than the next, which fixes the order of the sections. A piece
    // that is not found has the position npos, the largest value there is, and fails the
    // comparison with its successor. The last piece has no successor and so needs the separate
    // check below.
    EXPECT_LT(uplink, virtuals);
    EXPECT_LT(virtuals, physical);
    EXPECT_LT(physical, member);
    EXPECT_LT(member, maker);
    EXPECT_LT(maker, vlanTeam);
    EXPECT_LT(vlanTeam, vlan);
    EXPECT_LT(vlan, other);
    EXPECT_LT(other, oxbend);
    EXPECT_NE(oxbend, std::string::npos) << text.out;

    json list = Json({"list"});
    ASSERT_EQ(list["teams"].size(), 2u);
    EXPECT_EQ(list["teams"][1]["type"], "vlan");
    EXPECT_EQ(list["teams"][1]["typeName"], "Vlan");
    // Ten adapters less the two members of Uplink and the one that now carries a VLAN leaves
    // seven.
    EXPECT_EQ(list["adapters"].size(), 7u);  // members are no longer in the adapters list
}

TEST_F(ZvteamTest, StatusShowsTheTeamDataSections) {
    CreateUplink();
    ASSERT_EQ(Zv({"add-vlan", "Uplink", "--id", "10", "--name", "Sales"}).status, 0);
    json team = Json({"status", "Uplink"});
    EXPECT_EQ(team["kind"], "team");
    EXPECT_EQ(team["caption"], "Team Data");
    // Checked before the loops, since the lines are read from these three arrays by index and by
    // key.
    ASSERT_TRUE(team["properties"].is_array() && team["information"].is_array() && team["status"].is_array());
    std::vector<std::string> info;
    for (const json& line : team["information"]) info.push_back(line["text"]);
    // The size must be known before begin() + 4 is formed, as an iterator past the end is
    // undefined. Lines after the fourth are left open.
    ASSERT_GE(info.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(info.begin(), info.begin() + 4),
              (std::vector<std::string>{"Name: Uplink", "Type : Failsafe", "Fail back : Auto Select",
                                        "Failback Delay: 30 Sec"}));
    bool jumbo = false;
    for (const json& line : team["properties"]) {
        // Property lines are leaves: each has a value key and an empty list of children.
        EXPECT_TRUE(line.contains("value") && line["children"] == json::array()) << line;
        jumbo = jumbo || line["text"] == "Jumbo Packet : 1514";
    }
    EXPECT_TRUE(jumbo) << team["properties"];

    Outcome text = Zv({"status", "Uplink"});
    ASSERT_EQ(text.status, 0);
    EXPECT_EQ(text.out.rfind("Team Data: Uplink\nProperties\n", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("\nInformation\n  Name: Uplink\n  Type : Failsafe\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nStatus\n"), std::string::npos);

    // A VLAN's status is of kind virtual. It has the same sections as a team's, but its list of
    // properties is empty, and its information starts with the bare name instead of "Name: ".
    json vlan = Json({"status", "Sales"});
    EXPECT_EQ(vlan["kind"], "virtual");
    EXPECT_EQ(vlan["properties"], json::array());
    EXPECT_EQ(vlan["information"][0]["text"], "Sales");
    EXPECT_EQ(vlan["information"][2]["text"], "Id: 10");
    EXPECT_EQ(vlan["information"][3]["text"], "Type: Tagged");

    json adapter = Json({"status", kOther});
    EXPECT_EQ(adapter["kind"], "adapter");
    EXPECT_EQ(adapter["information"][0]["text"], kOther);
    // This adapter is in no team, so none of its lines may name one.
    for (const json& line : adapter["information"])
        EXPECT_FALSE(line["text"].get<std::string>().starts_with("Team : "));
}

// --- Teams ---------------------------------------------------------------------------------------

TEST_F(ZvteamTest, CreateReportsTheNewTeam) {
    json created =
        Json({"create", "--name", "Uplink", "--type", "failsafe", "--member", kA1, "--member", kA2, "--primary", kA1,
              "--delay", "30", "--mac", "02-00-00-00-00-01", "--property", "*JumboPacket=9014"});
    // 50000 is the library's code for success. It is in the JSON answer of a change that went
    // through, beside the text that belongs to it.
    EXPECT_EQ(created["code"], 50000);
    EXPECT_EQ(created["message"], "Success");
    const json& team = created["team"];
    EXPECT_EQ(team["name"], "Uplink");
    EXPECT_EQ(team["type"], "failsafe");
    EXPECT_EQ(team["typeName"], "Failsafe");
    EXPECT_EQ(team["failback"], "auto");
    EXPECT_EQ(team["failbackDelay"], 30);
    // The primary was given by name and comes back as the adapter's id, which stays the same
    // whatever the adapter is called.
    EXPECT_EQ(team["preferredPrimary"], kA1Id);
    EXPECT_EQ(team["staticMac"], "02-00-00-00-00-01");
    ASSERT_EQ(team["members"].size(), 2u);
    EXPECT_EQ(team["members"][0]["id"], kA1Id);
    for (const json& v : team["vlans"])
        EXPECT_TRUE(v.contains("id") && v.contains("name") && v.contains("vlanId") && v.contains("tagged")) << v;
    bool jumbo = false;
    // The list of properties holds others besides this one, so the loop looks for the keyword and
    // the value in the same entry. Two separate searches could be satisfied by two different
    // entries.
    for (const json& p : team["properties"]) jumbo = jumbo || (p["keyword"] == "*JumboPacket" && p["value"] == 9014);
    EXPECT_TRUE(jumbo) << team["properties"];
    // The id in the answer must be the id that list shows afterwards, so a script can use it in
    // its next command without looking the team up.
    EXPECT_EQ(TeamNamed("Uplink")["id"], team["id"]);

    // Without a name the library chooses one.
    Outcome unnamed = Zv({"create", "--type", "static", "--member", kA3});
    EXPECT_EQ(unnamed.status, 0) << unnamed.Said();
    // Uplink is already there when this team is made, and the name given to it is "Team - 2". The
    // match stops at the brace because the id after it is not known beforehand.
    EXPECT_EQ(unnamed.out.rfind("Created team \"Team - 2\" {", 0), 0u) << unnamed.Said();
}

TEST_F(ZvteamTest, CreateRefusalsAreTheLibrarysOrTheTabs) {
    CreateUplink();
    // Status 1 with "error" and a number is the library's refusal; status 2 is a check that zvteam
    // makes first. The rows use adapters that no team holds, so each one fails for the reason it
    // names and not for a busy adapter.
    struct Row {
        const char* quirk;
        std::vector<std::string> args;
        int status;
        const char* says;
    } rows[] = {
        {"name taken",
         {"--name", "Uplink", "--type", "failsafe", "--member", kA3},
         1,
         "error 50010: Team name exists: team \"Uplink\" {"},
        {"load balancing without a mode",
         {"--type", "slb", "--distribution", "none", "--member", kA3},
         1,
         "error 50006: Invalid distribution type\n"},
        {"multicast MAC",
         {"--type", "failsafe", "--member", kA3, "--mac", "01-00-5E-00-00-01"},
         1,
         "error 50060: Invalid MAC: Multicast address not allowed\n"},
        {"primary not a member",
         {"--type", "failsafe", "--member", kA3, "--primary", kTenGig},
         1,
         "error 50008: Invalid Primary adapter\n"},
        {"no maker adapter",
         {"--type", "failsafe", "--member", kOther},
         1,
         "error 50007: No Trevik Adapters in the list\n"},
        {"unknown adapter", {"--type", "failsafe", "--member", "Port 9"}, 2, "no adapter is named 'Port 9'"},
        {"unknown property",
         {"--type", "failsafe", "--member", kA3, "--property", "*Turbo=1"},
         2,
         "no team property has the keyword '*Turbo'"},
        {"property out of range",
         {"--type", "failsafe", "--member", kA3, "--property", "*JumboPacket=10000"},
         2,
         "*JumboPacket: 10000 is out of range (1514 to 9014)"},
        {"offload on an 802.3ad team",
         {"--type", "dynamic", "--member", kA3, "--property", "*TCPConnectionOffloadIPv4=1"},
         2,
         "Enabling TCP Connection Offload on 802.3ad teams is not supported."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        std::vector<std::string> args = {"create"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        Outcome run = Zv(args);
        EXPECT_EQ(run.status, row.status) << run.Said();
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.Said();
    }
    // Counted after the whole table: one team, Uplink, shows that no refused creation left a team
    // behind.
    EXPECT_EQ(Teams().size(), 1u);
    // With --json the refusal is on standard output too.
    json refused = Json({"create", "--name", "Uplink", "--type", "failsafe", "--member", kA3}, 1);
    EXPECT_EQ(refused["code"], 50010);
    EXPECT_EQ(refused["message"], "Team name exists");
    // The cause goes on with the id of the team that has the name. That id differs from run to
    // run, so the comparison is with the beginning alone.
    EXPECT_EQ(refused["cause"].get<std::string>().rfind("team \"Uplink\" {", 0), 0u) << refused;
}

TEST_F(ZvteamTest, ModifyChangesWhatIsGivenAndKeepsTheRest) {
    CreateUplink();
    // Members and primary are not mentioned here, and the checks below expect both as CreateUplink
    // set them. An option left out means "keep", not "reset to the default".
    Outcome renamed = Zv({"modify", "Uplink", "--name", "Uplink-A", "--failback", "primary", "--delay", "10", "--mac",
                          "02-00-00-00-00-07"});
    ASSERT_EQ(renamed.status, 0) << renamed.Said();
    json team = TeamNamed("Uplink-A");
    EXPECT_EQ(team["failback"], "primary");
    EXPECT_EQ(team["failbackDelay"], 10);
    EXPECT_EQ(team["staticMac"], "02-00-00-00-00-07");
    EXPECT_EQ(team["preferredPrimary"], kA1Id);
    EXPECT_EQ(team["members"].size(), 2u);

    // The words default and none take a setting away, which leaving the option out cannot do. Both
    // values are null afterwards, while the delay of 10 from the change before stays.
    ASSERT_EQ(Zv({"modify", "Uplink-A", "--mac", "default", "--primary", "none"}).status, 0);
    team = TeamNamed("Uplink-A");
    EXPECT_EQ(team["staticMac"], nullptr);
    EXPECT_EQ(team["preferredPrimary"], nullptr);
    EXPECT_EQ(team["failbackDelay"], 10);

    // A change of type brings settings of the new type with it. The LACP mode is given here; the
    // distribution is not, and comes out as auto.
    ASSERT_EQ(Zv({"modify", "Uplink-A", "--type", "dynamic", "--lacp", "passive"}).status, 0);
    team = TeamNamed("Uplink-A");
    EXPECT_EQ(team["typeName"], "802.3ad Dynamic");
    EXPECT_EQ(team["lacpMode"], "passive");
    EXPECT_EQ(team["distribution"], "auto");

    // The type would be allowed, but not together with this distribution. The library answers with
    // the same code, 50006, as it does when such a team is created.
    Outcome refused = Zv({"modify", "Uplink-A", "--type", "slb", "--distribution", "none"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "error 50006: Invalid distribution type\n");
    ASSERT_EQ(Zv({"add-vlan", "--adapter", kTenGig, "--id", "5"}).status, 0);
    // The team made for an adapter's VLAN carries the adapter's name and cannot be modified.
    // zvteam refuses that itself, hence status 2 and not a library code.
    Outcome vlanTeam = Zv({"modify", kTenGig, "--name", "X"});
    EXPECT_EQ(vlanTeam.status, 2);
    EXPECT_NE(vlanTeam.err.find("It is not possible to modify a team of type 'vlan'"), std::string::npos);
    EXPECT_EQ(Zv({"modify", "Nope", "--name", "X"}).status, 2);
}

TEST_F(ZvteamTest, DeletingAsksOrNeedsYes) {
    CreateUplink();
    ASSERT_EQ(Zv({"create", "--name", "Backup", "--type", "failsafe", "--member", kA3}).status, 0);
    // Without a terminal there is nobody to ask, so the command prints the question, points to
    // --yes and ends with status 2. The count below shows that both teams are still there.
    Outcome unasked = Zv({"delete", "Uplink"});
    EXPECT_EQ(unasked.status, 2);
    EXPECT_NE(unasked.err.find("This operation cannot be undone. Proceed?"), std::string::npos) << unasked.Said();
    EXPECT_NE(unasked.err.find("give --yes"), std::string::npos);
    EXPECT_EQ(Teams().size(), 2u);

    // Answering no is a normal end with status 0, so the number of teams, not the status, is what
    // shows that nothing was deleted.
    Outcome no = OnTerminal({"delete", "Uplink"}, "n\n");
    EXPECT_EQ(no.status, 0) << no.out;
    EXPECT_NE(no.out.find("Proceed? [y/N]"), std::string::npos) << no.out;
    EXPECT_EQ(Teams().size(), 2u);
    Outcome yes = OnTerminal({"delete", "Uplink"}, "y\n");
    EXPECT_EQ(yes.status, 0) << yes.out;
    EXPECT_EQ(Teams().size(), 1u);

    json deleted = Json({"delete", "Backup", "--yes"});
    EXPECT_EQ(deleted["code"], 50000);
    EXPECT_EQ(Teams(), json::array());
    // The team is gone, so its name is no longer found. That is a mistake in the command line,
    // status 2; the library is not asked to delete anything.
    EXPECT_EQ(Zv({"delete", "Backup", "--yes"}).status, 2);
}

TEST_F(ZvteamTest, RebootRequiredIsDoneWithAWarning) {
    CreateUplink();
    // The fault lets the deletion take effect but makes the call ask for a reboot. Status 3
    // therefore means "done, with something left to do", and the empty list below confirms that
    // the team is gone. A script must not try again as if the command had failed.
    ASSERT_EQ(Sim({"fault", "add", "NotifyObject::ZvUiDestroyTeam", "--reboot"}).status, 0);
    Outcome run = Zv({"delete", "Uplink", "--yes"});
    EXPECT_EQ(run.status, 3) << run.Said();
    EXPECT_EQ(run.err, std::string(kRebootWarning) + "\n");
    EXPECT_EQ(Teams(), json::array());
}

TEST_F(ZvteamTest, MembersComeAndGoAsTheTabAllows) {
    CreateUplink();
    EXPECT_EQ(Zv({"add-member", "Uplink", kA3}).status, 0);
    EXPECT_EQ(TeamNamed("Uplink")["members"].size(), 3u);
    // One adapter of the maker and one of another vendor. This mix is allowed, but the maker's
    // adapter cannot leave while the other one is still a member, which one of the rows below
    // depends on.
    ASSERT_EQ(Zv({"create", "--name", "Backup", "--type", "failsafe", "--member", kTenGig, "--member", kOther}).status,
              0);

    // The rows build on the state above: kA3 is already the third member of Uplink, and kA1 is its
    // preferred primary. All of them are refused, so none changes what the next one finds.
    struct Row {
        const char* quirk;
        std::vector<std::string> args;
        int status;
        const char* says;
    } rows[] = {
        {"member of another team",
         {"add-member", "Backup", kA3},
         1,
         "error 50017: Adapter already exists in the team: \"Trevik Gigabit Server Adapter #3\" is already in "
         "team \"Uplink\"\n"},
        {"unknown team", {"add-member", "Nope", kA3}, 2, "no team is named 'Nope'"},
        {"the preferred primary",
         {"remove-member", "Uplink", kA1},
         2,
         "Removal of the current primary adapter is not permissible."},
        {"the only maker adapter",
         {"remove-member", "Backup", kTenGig},
         2,
         "Team with no Trevik adapters is not allowed."},
        {"not a member", {"remove-member", "Backup", kA3}, 2, "no member of Backup is named"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        Outcome run = Zv(row.args);
        EXPECT_EQ(run.status, row.status) << run.Said();
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.Said();
    }

    EXPECT_EQ(Zv({"remove-member", "Uplink", kA3}).status, 0);
    // The other vendor's adapter has to go first. With it still there, taking out the maker's
    // adapter would leave a team without any of the maker's adapters, which was refused above.
    EXPECT_EQ(Zv({"remove-member", "Backup", kOther}).status, 0);
    EXPECT_EQ(TeamNamed("Uplink")["members"].size(), 2u);
    // The last member takes the team with it, after the question.
    Outcome last = Zv({"remove-member", "Backup", kTenGig});
    // Removing the last member deletes the team, so this command needs --yes as delete does. The
    // removals above, which left a team behind, did not ask.
    EXPECT_EQ(last.status, 2);
    EXPECT_NE(last.err.find("Deleting this adapter will result into deletion of the team."), std::string::npos);
    EXPECT_EQ(Zv({"remove-member", "Backup", kTenGig, "--yes"}).status, 0);
    EXPECT_EQ(TeamNamed("Backup"), json());
}

TEST_F(ZvteamTest, ReloadReportsTheLibrarysResult) {
    CreateUplink();
    EXPECT_EQ(Zv({"reload", "Uplink"}).status, 0);
    EXPECT_EQ(Zv({"reload", "Nope"}).status, 2);
    // The fault is put on the call that ends a reload and asks for a reboot there. It is added
    // after the plain reload, so the first check still sees an undisturbed one.
    ASSERT_EQ(Sim({"fault", "add", "NotifyObject::ZvUiReloadAdaptersEnd", "--reboot"}).status, 0);
    Outcome reboot = Zv({"reload", "Uplink"});
    EXPECT_EQ(reboot.status, 3) << reboot.Said();
    EXPECT_EQ(reboot.err, std::string(kRebootWarning) + "\n");
}

// --- VLANs -------------------------------------------------------------------------------------

TEST_F(ZvteamTest, VlansOnTeamsAndOnAdaptersInNoTeam) {
    CreateUplink();
    json added = Json({"add-vlan", "Uplink", "--id", "10", "--name", "Sales"});
    EXPECT_EQ(added["code"], 50000);
    EXPECT_EQ(added["vlan"]["name"], "Sales");
    EXPECT_EQ(added["vlan"]["vlanId"], 10);
    EXPECT_EQ(added["vlan"]["tagged"], true);
    // The team of a new VLAN is given as its id, a string, whereas the answer to create holds the
    // whole team as an object.
    EXPECT_EQ(added["team"], TeamNamed("Uplink")["id"]);

    // The rows rely on the VLAN Sales with id 10 made above; as each one fails, it is still there
    // for the next. The ids go around the allowed range of 1 to 4094: 0 means untagged and is
    // refused for a tagged VLAN, and 4095 is one too many. An untagged VLAN may not have an id
    // other than 0.
    struct Row {
        const char* quirk;
        std::vector<std::string> args;
        int status;
        const char* says;
    } rows[] = {
        {"same id",
         {"add-vlan", "Uplink", "--id", "10"},
         1,
         "error 50024: VLAN id provided is already present: VLAN id 10 is in use by \"Sales\" {"},
        {"same name",
         {"add-vlan", "Uplink", "--id", "11", "--name", "Sales"},
         1,
         "error 50025: VLAN name provided is already present: VLAN 10 {"},
        {"tagged without id", {"add-vlan", "Uplink"}, 2, "a tagged VLAN needs --id N"},
        {"tagged id 0", {"add-vlan", "Uplink", "--id", "0"}, 2, "VLAN Id 0 is not allowed for a tagged VLAN type"},
        {"tagged id too big", {"add-vlan", "Uplink", "--id", "4095"}, 2, "must be in the range 1 to 4094"},
        {"untagged with an id",
         {"add-vlan", "Uplink", "--untagged", "--id", "3"},
         2,
         "A non-zero VLAN Id is not allowed for an untagged VLAN type"},
        {"team and adapter", {"add-vlan", "Uplink", "--adapter", kA3, "--id", "3"}, 2, "a TEAM or --adapter ADAPTER"},
        {"untagged on an adapter", {"add-vlan", "--adapter", kA3, "--untagged"}, 2, "tagged VLANs only"},
        {"vendor adapter",
         {"add-vlan", "--adapter", kOther, "--id", "3"},
         1,
         "error 50023: VLAN is not supported on this adapter\n"},
        {"nothing to change", {"modify-vlan", "Uplink", "Sales"}, 2, "none was given"},
        {"unknown VLAN", {"modify-vlan", "Uplink", "Ops", "--id", "4"}, 2, "no VLAN of Uplink is named 'Ops'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        Outcome run = Zv(row.args);
        EXPECT_EQ(run.status, row.status) << run.Said();
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.Said();
    }

    ASSERT_EQ(Zv({"modify-vlan", "Uplink", "Sales", "--id", "11", "--name", "Sales-11"}).status, 0);
    // Stays null if no VLAN has the new name. Reading vlanId from null gives null again, which is
    // not 11, so a failed rename is reported by the comparison.
    json sales;
    for (const json& v : VlansOf("Uplink"))
        if (v["name"] == "Sales-11") sales = v;
    EXPECT_EQ(sales["vlanId"], 11);
    EXPECT_EQ(Zv({"remove-vlan", "Uplink", "Sales-11"}).status, 0);
    for (const json& v : VlansOf("Uplink")) EXPECT_NE(v["name"], "Sales-11");

    // An adapter in no team gets a Vlan team named after it, which goes with its last VLAN.
    ASSERT_EQ(Zv({"add-vlan", "--adapter", kA3, "--id", "20"}).status, 0);
    // The team is found under the adapter's name. Nobody created it with create; it came with the
    // VLAN and has just that one.
    json vlanTeam = TeamNamed(kA3);
    EXPECT_EQ(vlanTeam["type"], "vlan");
    ASSERT_EQ(vlanTeam["vlans"].size(), 1u);
    EXPECT_EQ(vlanTeam["vlans"][0]["name"], "Vlan20");
    // The last VLAN takes this team with it, so --yes is needed. Sales-11 could be removed from
    // Uplink without it, because that team has members of its own and stays.
    Outcome last = Zv({"remove-vlan", kA3, "Vlan20"});
    EXPECT_EQ(last.status, 2);
    EXPECT_NE(last.err.find("Deleting this virtual will result in deletion of the team."), std::string::npos);
    EXPECT_EQ(Zv({"remove-vlan", kA3, "Vlan20", "--yes"}).status, 0);
    EXPECT_EQ(TeamNamed(kA3), json());
}

// --- Properties and settings ---------------------------------------------------------------------

TEST_F(ZvteamTest, PropertiesAreShownAndSet) {
    CreateUplink();
    // Asks the program again at each call, for a team or for an adapter, and gives null if the
    // keyword is not among its properties.
    auto jumbo = [&](const std::string& node) {
        json properties = Json({"properties", node})["properties"];
        for (const json& p : properties)
            if (p["keyword"] == "*JumboPacket") return p;
        return json();
    };
    json before = jumbo("Uplink");
    EXPECT_EQ(before["value"], 1514);
    EXPECT_EQ(before["name"], "Jumbo Packet");
    EXPECT_EQ(before["minimum"], 1514);
    EXPECT_EQ(before["maximum"], 9014);
    EXPECT_EQ(jumbo(kA2)["value"], 9014);  // the adapter's own value

    // A value may be given as its label: "TX Enabled" is stored as 1 and shown below as the number
    // with the label after it. Both properties are set by the one command.
    Outcome set = Zv({"set-property", "Uplink", "*JumboPacket=9014", "*IPChecksumOffloadIPv4=TX Enabled"});
    ASSERT_EQ(set.status, 0) << set.Said();
    EXPECT_EQ(jumbo("Uplink")["value"], 9014);
    Outcome text = Zv({"properties", "Uplink"});
    EXPECT_NE(text.out.find("*IPChecksumOffloadIPv4 = 1 (TX Enabled)"), std::string::npos) << text.out;

    // A word without "=" and a value that is no number are refused by zvteam with status 2. The
    // fault is added after these two lines, so they are not affected by it.
    EXPECT_EQ(Zv({"set-property", "Uplink", "*JumboPacket"}).status, 2);
    EXPECT_EQ(Zv({"set-property", "Uplink", "*JumboPacket=huge"}).status, 2);
    ASSERT_EQ(Sim({"fault", "add", "NotifyObject::ZvUiSetTeamProperties", "--hresult", "E_FAIL"}).status, 0);
    Outcome failed = Zv({"set-property", "Uplink", "*JumboPacket=1514"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "error 50012: Query team properties failed\n");
}

TEST_F(ZvteamTest, SettingsAreShownAndStored) {
    // Compared whole, on a machine that was just made: these are the values before anybody has set
    // them.
    EXPECT_EQ(Json({"settings"}), (json{{"lockRetries", 60}, {"allow8023adOverCna", false}}));
    json stored = Json({"settings", "--lock-retries", "5", "--allow-8023ad-over-cna", "on"});
    EXPECT_EQ(stored["code"], 50000);
    EXPECT_EQ(stored["settings"], (json{{"lockRetries", 5}, {"allow8023adOverCna", true}}));
    Outcome text = Zv({"settings"});
    EXPECT_EQ(text.out, "Network-configuration lock retries: 5\nAllow 802.3ad team over CNA: on\n");

    // An hour of retries at most: more is refused before anything is stored.
    EXPECT_EQ(Json({"settings", "--lock-retries", "3600"})["settings"]["lockRetries"], 3600);
    // The limit is 3600, so 3601 is the first number refused; 4294967295 is the largest that fits
    // in 32 bits without a sign. The check after the loop still finds 3600, so neither attempt was
    // stored.
    for (const char* tooMany : {"3601", "4294967295"}) {
        Outcome refused = Zv({"settings", "--lock-retries", tooMany});
        EXPECT_EQ(refused.status, 2) << refused.Said();
        EXPECT_EQ(refused.err,
                  "zvteam: --lock-retries: The lock retry count must be a number from 0 to 3600 "
                  "(one retry a second, at most an hour).\n");
    }
    EXPECT_EQ(Json({"settings"})["lockRetries"], 3600);

    // Turning the CNA setting off is refused while an 802.3ad team has a CNA adapter; the retry
    // count given with it is stored all the same, and the answer says so.
    ASSERT_EQ(
        Zv({"create", "--name", "Trunk", "--type", "static", "--member", "Trevik Converged Network Adapter"}).status,
        0);
    // Two settings in one command are not one step: the retry count is stored and stays stored
    // when the other is refused. The team made above is of type static and still counts as an
    // 802.3ad team here.
    Outcome refused = Zv({"settings", "--lock-retries", "9", "--allow-8023ad-over-cna", "off"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "error 50063: 802.3ad team already exists. Global setting cannot be changed\n"
              "zvteam: the lock retry count was set to 9, but the CNA setting was not changed\n");
    EXPECT_EQ(Json({"settings"}), (json{{"lockRetries", 9}, {"allow8023adOverCna", true}}));
}

// --- The network-configuration lock --------------------------------------------------------------

TEST_F(ZvteamTest, ATerminalSeesWhoHoldsTheLock) {
    // One attempt is made each second, so 30 retries last far longer than the 2 seconds for which
    // the lock is held. The command has to wait and then succeed.
    ASSERT_EQ(Zv({"settings", "--lock-retries", "30"}).status, 0);
    ASSERT_EQ(Sim({"lock", "hold", "2", "--holder", "Backup Agent"}).status, 0);
    // Run on a terminal, so the message about waiting and the final answer both arrive in run.out;
    // run.err stays empty there.
    Outcome run = OnTerminal({"create", "--name", "Uplink", "--type", "failsafe", "--member", kA1});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("waiting for the network-configuration lock, held by Backup Agent"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Created team \"Uplink\""), std::string::npos) << run.out;
}

TEST_F(ZvteamTest, ALockThatStaysHeldIsTheLibrarysError) {
    // With no retries the first refusal is final. The lock is held for 600 seconds, far longer
    // than the command may run, so the result does not depend on timing.
    ASSERT_EQ(Zv({"settings", "--lock-retries", "0"}).status, 0);
    ASSERT_EQ(Sim({"lock", "hold", "600", "--holder", "Backup Agent"}).status, 0);
    Outcome run = Zv({"create", "--name", "Uplink", "--type", "failsafe", "--member", kA1});
    EXPECT_EQ(run.status, 1) << run.Said();
    EXPECT_EQ(run.err,
              "error 50039: Network configuration lock is not available: held by Backup Agent\n"
              "zvteam: the team \"Uplink\" was not created\n");
    // Ends the 600 seconds early, so no holder outlives the test.
    ASSERT_EQ(Sim({"lock", "release"}).status, 0);
}

// The losing side of a race: the loser looked the names up before the winner's change and takes
// the lock after it. The test holds the lock (as another client would) until the loser has been
// refused once, then lets the winner through before the loser's next attempt a second later. The
// loser's answer names its own team or VLAN as not made, and the machine keeps the winner's change
// and nothing of the loser's.
TEST_F(ZvteamTest, TheLoserOfARaceSaysWhatItDidNotMake) {
    // One race between two commands. The loser is expected to fail with the code, cause and detail
    // given here, and the winner to succeed. The last field lists the teams that must remain, each
    // with its members in a short form such as "Theirs: #1".
    struct Row {
        const char* quirk;
        std::vector<std::vector<std::string>> setup;  // before both
        std::vector<std::string> loser;               // its names looked up before the winner runs
        std::vector<std::string> winner;              // runs while the loser waits for the lock
        int code;
        const char* cause;  // the start of the loser's cause; empty: none
        const char* detail;
        const char* made;                // "team" or "vlan": null in the loser's answer; null: none
        std::vector<std::string> teams;  // afterwards, with their members
    } rows[] = {
        {"the same team made first",
         {},
         {"create", "--name", "Same", "--type", "failsafe", "--member", kA1},
         {"create", "--name", "Same", "--type", "failsafe", "--member", kA1},
         50013,
         "\"Trevik Gigabit Server Adapter #1\" is already in team \"Same\"",
         "the team \"Same\" was not created",
         "team",
         {"Same: #1"}},
        {"its name taken",
         {},
         {"create", "--name", "Same", "--type", "failsafe", "--member", kA1},
         {"create", "--name", "Same", "--type", "failsafe", "--member", kA2},
         50010,
         "team \"Same\" {",
         "the team \"Same\" was not created",
         "team",
         {"Same: #2"}},
        {"one of its members taken, the other free",
         {},
         {"create", "--name", "Mine", "--type", "failsafe", "--member", kA1, "--member", kA2},
         {"create", "--name", "Theirs", "--type", "failsafe", "--member", kA1},
         50013,
         "\"Trevik Gigabit Server Adapter #1\" is already in team \"Theirs\"",
         "the team \"Mine\" was not created",
         "team",
         {"Theirs: #1"}},
        {"its adapter put into a team",
         {},
         {"add-vlan", "--adapter", kTenGig, "--id", "20", "--name", "Storage"},
         {"create", "--name", "Theirs", "--type", "failsafe", "--member", kTenGig},
         50018,
         "",
         "the VLAN \"Storage\" was not added to \"Trevik 10G Server Adapter\": the adapter is in team \"Theirs\"",
         "vlan",
         {"Theirs: 10G"}},
        {"its team deleted",
         {{"create", "--name", "Office", "--type", "failsafe", "--member", kA1}},
         {"add-vlan", "Office", "--id", "10"},
         {"delete", "Office", "--yes"},
         50015,
         "",
         "the VLAN \"Vlan10\" was not added to \"Office\": the team is no longer on the machine",
         "vlan",
         {}},
        {"the team it modifies deleted",
         {{"create", "--name", "Office", "--type", "failsafe", "--member", kA1}},
         {"modify", "Office", "--name", "Branch"},
         {"delete", "Office", "--yes"},
         50015,
         "",
         "the team \"Office\" was not modified: the team is no longer on the machine",
         nullptr,
         {}},
        {"the team it deletes deleted first",
         {{"create", "--name", "Office", "--type", "failsafe", "--member", kA1}},
         {"delete", "Office", "--yes"},
         {"delete", "Office", "--yes"},
         50015,
         "",
         "the team \"Office\" was not deleted: the team is no longer on the machine",
         nullptr,
         {}},
        {"the adapter it adds put into another team",
         {{"create", "--name", "Office", "--type", "failsafe", "--member", kA1}},
         {"add-member", "Office", kA2},
         {"create", "--name", "Theirs", "--type", "failsafe", "--member", kA2},
         50017,
         "\"Trevik Gigabit Server Adapter #2\" is already in team \"Theirs\"",
         "\"Trevik Gigabit Server Adapter #2\" was not added to team \"Office\"",
         nullptr,
         {"Office: #1", "Theirs: #2"}},
        {"the member it removes removed first",
         {{"create", "--name", "Office", "--type", "failsafe", "--member", kA1, "--member", kA2}},
         {"remove-member", "Office", kA2},
         {"remove-member", "Office", kA2},
         50018,
         "",
         "\"Trevik Gigabit Server Adapter #2\" was not removed from team \"Office\": the adapter is no longer in "
         "the team",
         nullptr,
         {"Office: #1"}},
        {"the VLAN it removes removed first",
         {{"create", "--name", "Office", "--type", "failsafe", "--member", kA1},
          {"add-vlan", "Office", "--id", "10"},
          {"add-vlan", "Office", "--id", "20"}},
         {"remove-vlan", "Office", "Vlan10"},
         {"remove-vlan", "Office", "Vlan10"},
         50020,
         "",
         "the VLAN \"Vlan10\" was not removed from \"Office\": the VLAN is no longer on the team",
         nullptr,
         {"Office: #1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        // Each row starts from a new machine, so teams left by the row before cannot get in the
        // way. The settings go with it, which is why the retry count is set again on the next
        // line.
        fs::remove_all(state_);
        // The loser is refused at least once on purpose and must still have attempts left when the
        // lock is free again. Too small a number would make it fail with 50039, the error of a
        // lock that is not available.
        ASSERT_EQ(Zv({"settings", "--lock-retries", "20"}).status, 0);
        for (const std::vector<std::string>& step : row.setup) ASSERT_EQ(Zv(step).status, 0);

        // Not run through Zv, since it has to run alongside the winner, and Zv would write both
        // outputs to the same two files. -v adds the library's diagnostic lines to loser.err, the
        // file handed to RaceForTheLock. The exit status is written to a file, as there is no
        // direct wait for the loser here.
        std::string loser = "TMPDIR=" + Quote(dir_.string()) + " " + Quote((BinDir() / "zvteam").string()) +
                            " --state " + Quote(state_.string()) + " -v --json";
        for (const std::string& a : row.loser) loser += " " + Quote(a);
        loser += " >" + Quote((dir_ / "loser.out").string()) + " 2>" + Quote((dir_ / "loser.err").string()) +
                 " </dev/null; echo $? >" + Quote((dir_ / "loser.status").string());
        // Files from the row before are removed, or their contents could pass for this loser's
        // answer.
        for (const char* file : {"loser.out", "loser.err", "loser.status"}) fs::remove(dir_ / file);
        Outcome won;
        // The winner is passed as a function, so that the helper can choose the moment it runs:
        // after the loser's first refusal and before its next attempt. It writes to won, which is
        // declared outside so that it can be checked afterwards.
        zvtest::RaceOutcome race =
            zvtest::RaceForTheLock(state_, loser, dir_ / "loser.err", [&] { won = Zv(row.winner); });
        ASSERT_TRUE(race.locked);
        // Refused once: its names are looked up, and its next attempt is a second away.
        EXPECT_TRUE(race.loserRefused);
        EXPECT_EQ(won.status, 0) << won.Said();

        std::string out = Slurp(dir_ / "loser.out");
        // atoi gives 0 for an empty text, so a loser that never wrote its status fails this check
        // instead of passing by accident.
        EXPECT_EQ(std::atoi(Slurp(dir_ / "loser.status").c_str()), 1) << out << Slurp(dir_ / "loser.err");
        // With false as the third argument, broken text gives a discarded value instead of an
        // exception. The is_object check then fails and prints what the loser really wrote.
        json answer = json::parse(out, nullptr, false);
        ASSERT_TRUE(answer.is_object()) << out;
        EXPECT_EQ(answer["code"], row.code) << out;
        // An empty cause in the table means that the row makes no statement about it. The others
        // are compared by their beginning, as an id may follow.
        if (*row.cause) {
            EXPECT_EQ(answer.value("cause", "").rfind(row.cause, 0), 0u) << out;
        }
        EXPECT_EQ(answer["detail"], row.detail) << out;
        if (row.made) {
            // contains has to come first: on an object that can be changed, operator[] adds a
            // missing key with the value null, and the second half alone would pass for an answer
            // without the key.
            EXPECT_TRUE(answer.contains(row.made) && answer[row.made].is_null()) << out;
        }
        // Checked with find, because -v has put diagnostic lines around it in the same file.
        EXPECT_NE(Slurp(dir_ / "loser.err").find(std::string("zvteam: ") + row.detail), std::string::npos);

        std::vector<std::string> teams;
        for (const json& t : Teams()) {
            std::string line = t["name"].get<std::string>() + ":";
            for (const json& m : t["members"]) {
                std::string name = m["name"];
                // Shortens "Trevik Gigabit Server Adapter #1" to "#1". The ten-gigabit adapter has
                // no number sign, so rfind would give npos and substr would throw; it gets a short
                // name of its own. A team Same with the first adapter comes out as "Same: #1".
                line += " " + (name == kTenGig ? std::string("10G") : name.substr(name.rfind('#')));
            }
            teams.push_back(line);
        }
        EXPECT_EQ(teams, row.teams);
    }
}

// The narrowest race: the winner writes its team and gives the lock up after the loser last read
// the state but before the loser's lock request is answered (strace holds that request). The
// loser starts from what the winner wrote, so it says its own team was not made and never takes
// the winner's for its own.
TEST_F(ZvteamTest, AWriteJustBeforeTheLockIsGrantedIsSeen) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    // Makes the machine before the race, so that the loser opens an existing one. The request to
    // be delayed is picked by counting flock calls, and that count belongs to a run on a machine
    // that is already there.
    ASSERT_EQ(Zv({"list"}).status, 0);
    const std::string zvteam = Quote((BinDir() / "zvteam").string()) + " --state " + Quote(state_.string());
    const std::string create = " --json create --name Same --type failsafe --member " + Quote(kA1);
    // Its first request for the network-configuration lock: the third flock of the run.
    std::string loser = "ASAN_OPTIONS=detect_leaks=0 TMPDIR=" + Quote(dir_.string()) +
                        " strace -f -qq -o /dev/null -e trace=flock -e inject=flock:delay_enter=1500000:when=3 " +
                        zvteam + create + " >" + Quote((dir_ / "loser.out").string()) + " 2>/dev/null &";
    // Started in the background, so this returns at once with the status of the shell and says
    // nothing about the loser's result. Leak detection is switched off for it because
    // LeakSanitizer does not work under ptrace, which strace is built on.
    ASSERT_EQ(std::system(loser.c_str()), 0);
    // The delay is in microseconds: the loser's third flock is held back for 1.5 seconds. After
    // 0.7 seconds it should be waiting there, which leaves the winner about 0.8 seconds to finish.
    usleep(700000);
    Outcome won = Zv({"--json", "create", "--name", "Same", "--type", "failsafe", "--member", kA1});
    EXPECT_EQ(won.status, 0) << won.Said();
    // Looks every tenth of a second, for at most 10 seconds, until a closing brace shows that the
    // answer is being written. The short sleep after the loop lets the rest of it arrive before it
    // is parsed.
    for (int i = 0; i < 100 && Slurp(dir_ / "loser.out").find('}') == std::string::npos; ++i) usleep(100000);
    usleep(100000);
    json answer = json::parse(Slurp(dir_ / "loser.out"), nullptr, false);
    ASSERT_TRUE(answer.is_object()) << Slurp(dir_ / "loser.out");
    EXPECT_EQ(answer["code"], 50013) << answer.dump(2);
    EXPECT_TRUE(answer.contains("team") && answer["team"].is_null()) << answer.dump(2);
    EXPECT_EQ(answer["detail"], "the team \"Same\" was not created") << answer.dump(2);
    json teams = Teams();
    ASSERT_EQ(teams.size(), 1u) << teams.dump(2);
    // The name alone would not tell the two apart, as both commands ask for a team called Same.
    // The id shows that the one left is the winner's.
    EXPECT_EQ(teams[0]["id"], json::parse(won.out)["team"]["id"]);
}

// --- Configuration files -------------------------------------------------------------------------

// The digest text of an image, as the file's format computes it.
void Reseal(tvvt::ConfigFileImage& image) {
    // The digest covers the whole image, including the field that holds it, so that field must be
    // zero while it is computed. Left filled, the old text would go into the new digest, and a
    // reader that clears the field first would get another result.
    std::memset(image.digest, 0, sizeof image.digest);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(&image, sizeof image, md, &length, EVP_md5(), nullptr);
    const char* hex = "0123456789abcdef";
    // MD5 gives 16 bytes, written as 32 characters with the high half of each byte first: 0xA5
    // becomes "a" and then "5". The letters are in lower case, and each character is stored as a
    // char16_t.
    for (unsigned i = 0; i < length; ++i) {
        image.digest[2 * i] = static_cast<char16_t>(hex[md[i] >> 4]);
        image.digest[2 * i + 1] = static_cast<char16_t>(hex[md[i] & 15]);
    }
}

// Reads the bytes straight into the structure, so the layout in memory has to be that of the file.
// The image starts out value-initialized, so a file that is too short does not leave random memory
// behind it.
std::unique_ptr<tvvt::ConfigFileImage> ReadImage(const fs::path& file) {
    auto image = std::make_unique<tvvt::ConfigFileImage>();
    std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(image.get()), sizeof *image);
    return image;
}

// size can be made smaller to write a file that is cut off. It must not be larger than the
// structure, since the bytes are taken directly from it.
void WriteImage(const fs::path& file, const tvvt::ConfigFileImage& image,
                std::size_t size = sizeof(tvvt::ConfigFileImage)) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(&image), static_cast<std::streamsize>(size));
}

TEST_F(ZvteamTest, SaveVerifyAndRestore) {
    CreateUplink();
    ASSERT_EQ(Zv({"add-vlan", "Uplink", "--id", "10", "--name", "Sales"}).status, 0);
    json uplink = TeamNamed("Uplink");
    fs::path saved = dir_ / "teams.zvs";
    Outcome save = Zv({"save", saved.string()});
    ASSERT_EQ(save.status, 0) << save.Said();
    EXPECT_EQ(fs::file_size(saved), sizeof(tvvt::ConfigFileImage));
    // The saved file is read-only: saving over it fails, unless --force says to replace it.
    Outcome again = Zv({"save", saved.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "error 50034: Error while performing file operation\nzvteam: " + saved.string() +
                             ": an existing read-only file is not replaced without --force; it is kept as it was\n");
    ASSERT_EQ(Zv({"add-vlan", "Uplink", "--id", "11", "--name", "Support"}).status, 0);
    Outcome forced = Zv({"save", saved.string(), "--force"});
    ASSERT_EQ(forced.status, 0) << forced.Said();
    // The option stands before the path here and after it in the line above; both orders must
    // work. It also shows that a file replaced with --force can be replaced the same way again.
    Outcome forcedAgain = Zv({"save", "--force", saved.string()});
    ASSERT_EQ(forcedAgain.status, 0) << forcedAgain.Said();
    EXPECT_EQ(Zv({"verify", saved.string()}).out.find("vlan Support  tagged 11") != std::string::npos, true);
    // Support is taken out and the file saved once more, so that it matches uplink, which was read
    // before Support existed. Without these two lines the comparison with the machine's team below
    // would fail.
    ASSERT_EQ(Zv({"remove-vlan", "Uplink", "Support"}).status, 0);
    ASSERT_EQ(Zv({"save", saved.string(), "--force"}).status, 0);

    json good = Json({"verify", saved.string()});
    EXPECT_EQ(good["valid"], true);
    // A valid file has no code in its answer at all; code, message and reason come with a failure.
    EXPECT_FALSE(good.contains("code"));
    ASSERT_EQ(good["teams"].size(), 1u);
    // The file's team as list shows it, less what only the machine can tell.
    json fromMachine = uplink;
    for (json& m : fromMachine["members"]) m.erase("connection");
    EXPECT_EQ(good["teams"][0], fromMachine);
    Outcome text = Zv({"verify", saved.string()});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("a valid configuration file with 1 team\n  Uplink  Failsafe  {"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("    vlan Sales  tagged 10\n"), std::string::npos) << text.out;
    // Verifying needs no machine and makes none.
    fs::path untouched = dir_ / "untouched";
    // The state directory named here does not exist and must not exist afterwards. Program is
    // called without its own --state, which would otherwise add the directory of this test.
    Outcome elsewhere = Program("zvteam", {"--state", untouched.string(), "verify", saved.string()}, false);
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.Said();
    EXPECT_FALSE(fs::exists(untouched));

    // Broken copies: each is refused by verify and by restore, and restore changes nothing.
    std::unique_ptr<tvvt::ConfigFileImage> image = ReadImage(saved);
    fs::path damaged = dir_ / "damaged.zvs", otherBuild = dir_ / "other-build.zvs", shortened = dir_ / "short.zvs",
             memberless = dir_ / "memberless.zvs";
    {
        // One copy serves for three of the broken files. It is set back to the good image before
        // each new change, so that each file has a single thing wrong with it.
        auto copy = std::make_unique<tvvt::ConfigFileImage>(*image);
        // Changed without computing the digest again, so the digest no longer matches the content.
        // The two files that are resealed pass that check and are refused for something else.
        copy->teams.teams[0].name[0] = u'X';
        WriteImage(damaged, *copy);
        *copy = *image;
        copy->signature[15] = 5;
        Reseal(*copy);  // a well-formed file of another build of the format
        WriteImage(otherBuild, *copy);
        // Takes the untouched image and leaves out its last byte, so the length alone is wrong.
        WriteImage(shortened, *image, sizeof *image - 1);
        *copy = *image;
        copy->teams.teams[0].memberCount = 0;
        Reseal(*copy);  // well formed, but not a team restore could create
        WriteImage(memberless, *copy);
    }
    struct Row {
        const char* quirk;
        fs::path file;
        const char* reason;
    } rows[] = {{"damaged", damaged, "digest"},
                {"signature changed", otherBuild, "signature"},
                {"one byte short", shortened, "size"},
                {"a team without members", memberless, "no-members"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        json verdict = Json({"verify", row.file.string()}, 1);
        // Compared whole: a refused file yields an empty list of teams, even where the damage is
        // in one letter of a name and the rest could still be read.
        EXPECT_EQ(verdict, (json{{"file", row.file.string()},
                                 {"valid", false},
                                 {"teams", json::array()},
                                 {"code", 50035},
                                 {"message", "Provided file is corrupted"},
                                 {"reason", row.reason}}));
        Outcome verify = Zv({"verify", row.file.string()});
        EXPECT_EQ(verify.status, 1);
        EXPECT_EQ(verify.err.rfind("error 50035: Provided file is corrupted\n", 0), 0u) << verify.Said();
        // Called without --yes on purpose. The file is checked before the question about
        // destroying the current settings is asked, so the result is 1 for the bad file and not 2
        // for the missing answer.
        Outcome restore = Zv({"restore", row.file.string()});
        EXPECT_EQ(restore.status, 1) << restore.Said();
        // Restore says which check failed, as verify does.
        EXPECT_EQ(restore.err, verify.err);
    }
    // A longer file is an image and bytes after it, which restore does not read.
    fs::path longer = dir_ / "longer.zvs";
    fs::copy_file(saved, longer);
    // copy_file also copies the permissions, and a saved file is read-only. Without this line,
    // opening the copy to append to it would fail for an ordinary user.
    fs::permissions(longer, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(longer, std::ios::binary | std::ios::app) << "trailing";
    json extra = Json({"verify", longer.string()});
    EXPECT_EQ(extra["valid"], true);
    EXPECT_EQ(extra["extraBytes"], true);
    EXPECT_NE(Zv({"verify", longer.string()}).out.find("extra bytes"), std::string::npos);

    Outcome missing = Zv({"verify", (dir_ / "none.zvs").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("error 50034: Error while performing file operation\n", 0), 0u);
    // One team is still there after all the attempts to restore a broken file, so none of them got
    // as far as clearing the machine.
    EXPECT_EQ(Teams().size(), 1u);

    // Restore replaces what is there with the file's teams.
    ASSERT_EQ(Zv({"delete", "Uplink", "--yes"}).status, 0);
    // This team is not in the file and uses an adapter that the file's team does not need. It has
    // to be gone after the restore, which shows that the teams are replaced and not merged.
    ASSERT_EQ(Zv({"create", "--name", "Other", "--type", "failsafe", "--member", kA3}).status, 0);
    Outcome unasked = Zv({"restore", saved.string()});
    EXPECT_EQ(unasked.status, 2);
    EXPECT_NE(unasked.err.find("Restoring earlier configuration will destroy current settings."), std::string::npos);
    Outcome restore = Zv({"restore", saved.string(), "--yes"});
    ASSERT_EQ(restore.status, 0) << restore.Said();
    json teams = Teams();
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams[0]["name"], "Uplink");
    bool sales = false;
    for (const json& v : teams[0]["vlans"]) sales = sales || (v["name"] == "Sales" && v["vlanId"] == 10);
    EXPECT_TRUE(sales) << teams[0]["vlans"];
}

// --- One answer per command ----------------------------------------------------------------------

TEST_F(ZvteamTest, AFailureAfterPartOfTheChangeIsOneAnswerThatSaysWhatWasMade) {
    // The teams list fails once: at the library's own read after the creation (the 4th read: zvteam
    // reads before it looks the names up and again under the lock, the library before creating),
    // or at the read zvteam makes afterwards to show the new team (the 5th).
    ASSERT_EQ(Sim({"fault", "add", "NotifyObject::ZvUiGetTeamsList", "--hresult", "E_FAIL", "--after", "3", "--times",
                   "once"})
                  .status,
              0);
    // "--after 3" lets three calls through, so the fourth fails, once. By then the team exists:
    // the status is 1, but the answer holds the team's id. A script that simply tried again would
    // find the name taken.
    json first = Json({"create", "--name", "Delta", "--type", "failsafe", "--member", kA3}, 1);
    // The fault has been used up, so this list works again. The id comes from the machine and is
    // then looked for in the answer that was given before.
    std::string id = TeamNamed("Delta")["id"];
    EXPECT_EQ(first,
              (json{{"code", 50009},
                    {"message", "Failed to obtain list of teams"},
                    {"team", id},
                    {"detail", "the team \"Delta\" " + id + " was created, but the operation failed afterwards"}}));

    ASSERT_EQ(Sim({"fault", "add", "NotifyObject::ZvUiGetTeamsList", "--hresult", "E_FAIL", "--after", "4", "--times",
                   "once"})
                  .status,
              0);
    // Here four reads succeed and the fifth fails, after the library has finished its part. The
    // creation cannot be shown, so standard output stays empty, and standard error says that the
    // team was made all the same.
    Outcome second = Zv({"create", "--name", "Echo", "--type", "failsafe", "--member", kA2});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err,
              "error 50009: Failed to obtain list of teams\n"
              "zvteam: the team was created, but the teams and adapters could not be read afterwards\n");
    EXPECT_NE(TeamNamed("Echo"), json());

    // The context of the creation cannot be opened (the third: two reads come first): one
    // document that says no team was made, and no team.
    ASSERT_EQ(
        Sim({"fault", "add", "INetCfg::Initialize", "--hresult", "E_FAIL", "--after", "2", "--times", "once"}).status,
        0);
    // team is null here, whereas it held an id in the first case. This one key tells a script
    // whether a failed create left something on the machine.
    EXPECT_EQ(Json({"create", "--name", "Fox", "--type", "failsafe", "--member", kA1}, 1),
              (json{{"code", 50043},
                    {"message", "Teaming component is not installed or corrupted"},
                    {"team", nullptr},
                    {"detail", "the team \"Fox\" was not created"}}));
    EXPECT_EQ(TeamNamed("Fox"), json());
}

// --- Save targets -------------------------------------------------------------------------------

mode_t Umask() {
    // The system has no call that just reads the umask, so it is set to 0 and put back on the next
    // line. A file created by another thread in between would get the wrong mode.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// What a path is now, without opening it.
std::string KindOf(const fs::path& path) {
    struct stat st {};
    // lstat looks at the link itself and not at what it points to, so a link that a save has
    // replaced with a plain file would be noticed. Nothing is opened for a FIFO, where opening
    // could block.
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    if (S_ISLNK(st.st_mode)) return "link";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISCHR(st.st_mode)) return "device";
    if (!S_ISREG(st.st_mode)) return "other";
    // A regular file counts as an image by its size alone; its content is checked elsewhere with
    // verify. Other files are told apart by their text, so an untouched one that holds "old" gives
    // "file:old".
    return st.st_size == sizeof(tvvt::ConfigFileImage) ? "image" : "file:" + Slurp(path);
}

std::vector<std::string> StagingFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& f : fs::directory_iterator(folder)) {
        std::string name = f.path().filename().string();
        // The names looked for are 15 characters long: ZVS, eight more, and .TMP. Other files in
        // the folder, the test's own among them, do not count.
        if (name.size() == 15 && name.rfind("ZVS", 0) == 0 && name.ends_with(".TMP")) names.push_back(name);
    }
    return names;
}

TEST_F(ZvteamTest, SaveTakesANewPathOrARegularFileAndNothingElse) {
    CreateUplink();
    // The mode expected of a saved file: readable by everyone, less what the umask takes away.
    // With a umask of 022 that is 0444, and with 027 it is 0440.
    const mode_t readOnly = 0444 & ~Umask();
    fs::path out = dir_ / "targets";
    fs::create_directories(out / "folder");
    for (const char* kept : {"kept.zvs", "replaced.zvs"}) {
        // The text is written before the permissions are reduced, as the file could not be opened
        // for writing afterwards. One of the two is kept and the other replaced with --force.
        std::ofstream(out / kept) << "old";
        fs::permissions(out / kept, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    std::ofstream(out / "target.zvs") << "old";
    // The target of a link is looked up from the folder the link is in, so the bare file name is
    // enough.
    fs::create_symlink("target.zvs", out / "link.zvs");
    ASSERT_EQ(::mkfifo((out / "pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", out / "pipe-link.zvs");
    bool root = ::geteuid() == 0;
    // A device node of our own (the null device's numbers), never the system's.
    if (root) {
        // Making a device node needs root's rights. For other users the node is missing, and the
        // loop leaves out the two rows that need it.
        ASSERT_EQ(::mknod((out / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    }

    // One path to save to, with the result expected and what the path must be afterwards. force
    // has a default and can be left off in the rows without --force.
    struct Row {
        const char* quirk;
        fs::path target;
        int status;
        const char* reason;  // the JSON reason; empty on success
        std::string after;   // KindOf(target) afterwards
        bool force = false;  // saved with --force
    } rows[] = {
        {"new path", out / "new.zvs", 0, "", "image"},
        {"existing read-only file", out / "kept.zvs", 1, "read-only", "file:old"},
        {"folder", out / "folder", 1, "folder", "folder"},
        {"FIFO, not opened", out / "pipe", 1, "not-a-file", "fifo"},
        {"link to a FIFO", out / "pipe-link.zvs", 1, "not-a-file", "link"},
        {"link to a file: the file is replaced", out / "link.zvs", 0, "", "link"},
        {"the machine's state file", state_ / "state.json", 1, "machine-file", "other"},
        {"the machine's lock file", state_ / "netcfg.lock", 1, "machine-file", "other"},
        {"a new path in the state directory", state_ / "backup.zvs", 1, "machine-file", "missing"},
        {"a missing folder", out / "none" / "x.zvs", 1, "no-folder", "missing"},
        {"device node", out / "null", 1, "not-a-file", "device"},
        // --force replaces a read-only regular file, and nothing else that is refused.
        {"existing read-only file, --force", out / "replaced.zvs", 0, "", "image", true},
        {"folder, --force", out / "folder", 1, "folder", "folder", true},
        {"FIFO, --force", out / "pipe", 1, "not-a-file", "fifo", true},
        {"the machine's state file, --force", state_ / "state.json", 1, "machine-file", "other", true},
        {"device node, --force", out / "null", 1, "not-a-file", "device", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        if (std::string(row.quirk).starts_with("device node") && !root) continue;
        std::string before = KindOf(row.target);
        if (std::string(row.quirk).starts_with("the machine's")) {
            // The state's own files are regular files that the save must leave as they are.
            before = Slurp(row.target);
        }
        std::vector<std::string> save = {"save", row.target.string()};
        if (row.force) save.push_back("--force");
        json answer = Json(save, row.status);
        if (row.status == 0) {
            EXPECT_EQ(answer, (json{{"code", 50000}, {"message", "Success"}}));
        } else {
            EXPECT_EQ(answer["code"], 50034);
            EXPECT_EQ(answer["message"], "Error while performing file operation");
            EXPECT_EQ(answer["reason"], row.reason) << answer;
            // The detail starts with the path exactly as it was given, so the user sees which
            // argument is meant.
            EXPECT_EQ(answer["detail"].get<std::string>().rfind(row.target.string() + ": ", 0), 0u) << answer;
        }
        // For these rows the after column is not used; what counts is that the bytes are the same
        // as before. The new path in the state directory goes the other way and must still be
        // missing.
        if (std::string(row.quirk).starts_with("the machine's")) {
            EXPECT_EQ(Slurp(row.target), before);
        } else {
            EXPECT_EQ(KindOf(row.target), row.after);
        }
        // Checked after each row, successful or not: no temporary image may stay behind, neither
        // beside the target nor in dir_, which is the programs' TMPDIR in this test.
        EXPECT_EQ(StagingFiles(out), std::vector<std::string>{});
        EXPECT_EQ(StagingFiles(dir_), std::vector<std::string>{});
    }
    // The text form says the same on standard error.
    Outcome text = Zv({"save", (out / "pipe").string()});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err, "error 50034: Error while performing file operation\nzvteam: " + (out / "pipe").string() +
                            ": it is a device, a FIFO or a socket, not a regular file\n");
    // A saved file is read-only for everyone the umask lets read it; the link's file got the image.
    for (const char* saved : {"new.zvs", "target.zvs", "replaced.zvs"}) {
        // stat follows links, unlike KindOf. target.zvs was never named in a save; it was written
        // through link.zvs, so finding an image here shows that the link was followed and its file
        // replaced.
        struct stat st {};
        ASSERT_EQ(::stat((out / saved).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, readOnly) << saved;
        EXPECT_EQ(st.st_size, static_cast<off_t>(sizeof(tvvt::ConfigFileImage))) << saved;
    }
    EXPECT_EQ(Json({"verify", (out / "link.zvs").string()})["valid"], true);
    EXPECT_EQ(Json({"list"})["teams"].size(), 1u);  // the state was not touched

    // Verify and restore read only regular files, and never wait on a FIFO or a device.
    std::vector<fs::path> notFiles = {out / "pipe", out / "folder"};
    if (root) notFiles.push_back(out / "null");
    for (const fs::path& path : notFiles) {
        SCOPED_TRACE(path.string());
        // A program that opened the FIFO would wait for a writer that does not exist. The time
        // limit in Program would then end it with 124, which is not the 1 expected here.
        json verdict = Json({"verify", path.string()}, 1);
        EXPECT_EQ(verdict["code"], 50034);
        EXPECT_EQ(verdict["reason"], "not-a-file");
        // --yes is given, so the refusal can come from the file alone and not from a question left
        // unanswered.
        Outcome restore = Zv({"restore", path.string(), "--yes"});
        EXPECT_EQ(restore.status, 1) << restore.Said();
        EXPECT_EQ(restore.err, "error 50034: Error while performing file operation\nzvteam: " + path.string() +
                                   ": it is not a regular file (a folder, a device, a FIFO or a socket)\n");
    }
    EXPECT_EQ(KindOf(out / "pipe"), "fifo");
}

// The folder can be read and entered but not written. The save has to say that the folder is the
// trouble, and to leave nothing in it.
TEST_F(ZvteamTest, SaveIntoAFolderThatCannotBeWritten) {
    fs::path locked = dir_ / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Permission bits do not stop root, so a save run as root would succeed and the test would
    // show nothing. The programs are therefore started as an unprivileged user.
    if (::geteuid() == 0) {
        // Root writes anywhere: run as nobody, on a machine and temporary folder of its own.
        if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv to drop root";
        fs::path own = dir_ / "nobody";
        fs::create_directories(own);
        // Sticky, as /tmp is: nobody's state directory in it is nobody's alone.
        fs::permissions(own, fs::perms::all | fs::perms::sticky_bit);
        // All three are set before the first program runs. That user cannot write in dir_, so the
        // state and the temporary files move to the folder opened up above. The files out and err
        // stay in dir_, as the shell opens them while it is still root.
        tmp_ = own;
        state_ = own / "state";
        runAs_ = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    json answer = Json({"save", (locked / "teams.zvs").string()}, 1);
    EXPECT_EQ(answer["code"], 50034);
    EXPECT_EQ(answer["reason"], "folder-not-writable") << answer;
    // Empty means that no partly written target and no temporary file is left, whatever its name.
    EXPECT_TRUE(fs::is_empty(locked));
}

}  // namespace
