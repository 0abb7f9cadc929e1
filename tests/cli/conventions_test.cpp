// What the three programs share on their command lines: option forms, --version, usage errors,
// adapter names and numbers, and the spelling of team types going in and coming out.
#include "tests/support/program_outcome.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using zvtest::Outcome;
using zvtest::Quote;
using zvtest::Slurp;

namespace fs = std::filesystem;
using nlohmann::json;

// Each test works in a directory of its own, and the programs it runs meet only through files
// there. The state directory is handed over by --state, so what one program changes the next one
// reads.
class ConventionsTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep test processes running at the same time
        // out of each other's directories.
        dir_ = fs::temp_directory_path() / ("zv-conventions-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a directory of this name may be left from an earlier run.
        // Without the removal, its adapters and teams would be the starting state.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Only the path is made here, not the directory. The first program given it has to cope
        // with a state directory that does not exist yet.
        state_ = (dir_ / "state").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A program of the build, without a display, on no state directory unless the arguments say.
    Outcome Run(const std::string& program, const std::vector<std::string>& args) {
        // The programs are looked for beside the test binary itself, so the working directory and
        // PATH play no part.
        fs::path bin = fs::canonical("/proc/self/exe").parent_path() / program;
        // A command without --state falls back on "unused" inside the test's directory, never on
        // the state of the user running the tests. A program that hangs is ended by timeout, which
        // then exits with 124, a status no test expects.
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY ZV_STATE_DIR=" + Quote((dir_ / "unused").string()) +
                              " timeout 60 " + Quote(bin.string());
        // Quoting keeps an adapter name with spaces and '#' one argument; bare, the shell would
        // split it and take the '#' for a comment.
        for (const std::string& a : args) command += " " + Quote(a);
        // Both files are overwritten by the next Run, which is why the Outcome carries their text
        // and not their paths. With /dev/null as input, a program that tries to read gets end of
        // file instead of waiting.
        command += " >" + Quote((dir_ / "out").string()) + " 2>" + Quote((dir_ / "err").string()) + " </dev/null";
        int status = std::system(command.c_str());
        Outcome run;
        // WEXITSTATUS has a meaning only after a normal exit. Otherwise -1 stands in, which no
        // real exit status equals.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = Slurp(dir_ / "out");
        run.err = Slurp(dir_ / "err");
        return run;
    }

    fs::path dir_;
    std::string state_;
};

TEST_F(ConventionsTest, EveryProgramTakesTheSameOptionForms) {
    // The name serves only the failure trace. The status also picks the stream that is searched,
    // so a row cannot expect text on standard error together with status 0.
    struct Row {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string says;  // on stdout for status 0, else on stderr
    };
    // The newline is part of the match, so nothing may follow the version number on its line. With
    // the program's name in front, a row looks for "zvsim (Mivora Team Management) 1.0.0" and a
    // line end.
    const std::string version = " (Mivora Team Management) 1.0.0\n";
    // Finding this adapter in a listing shows that the command ran after the options were read,
    // not merely that they were accepted.
    const std::string adapter1 = "Trevik Gigabit Server Adapter #1";
    const Row rows[] = {
        {"zvteam --version", "zvteam", {"--version"}, 0, "zvteam" + version},
        {"zvsim --version", "zvsim", {"--version"}, 0, "zvsim" + version},
        {"host --version", "mivora-properties", {"--version"}, 0, "mivora-properties" + version},
        {"zvteam --version after the command", "zvteam", {"list", "--version"}, 0, "zvteam" + version},

        {"zvteam --state=DIR", "zvteam", {"--state=" + state_, "list"}, 0, adapter1},
        {"zvteam --state DIR after the command", "zvteam", {"list", "--state", state_}, 0, adapter1},
        {"zvsim --state=DIR", "zvsim", {"--state=" + state_, "show"}, 0, "Machine in " + state_},
        {"zvsim --state DIR after the command", "zvsim", {"show", "--state", state_}, 0, "Machine in " + state_},
        {"host --state=DIR", "mivora-properties", {"--state=" + state_, "--list"}, 0, adapter1},
        {"host --state DIR", "mivora-properties", {"--state", state_, "--list"}, 0, adapter1},
        {"zvteam --machine=sim", "zvteam", {"--machine=sim", "list", "--state=" + state_}, 0, adapter1},
        {"host --machine=sim", "mivora-properties", {"--machine=sim", "--state=" + state_, "--list"}, 0, adapter1},

        {"zvteam --help", "zvteam", {"--help"}, 0, "Usage: zvteam"},
        {"zvsim --help", "zvsim", {"--help"}, 0, "usage: zvsim"},
        {"host --help", "mivora-properties", {"--help"}, 0, "Usage: mivora-properties"},

        {"zvteam unknown option", "zvteam", {"list", "--bogus"}, 2, "zvteam: unknown option --bogus"},
        {"zvsim unknown option", "zvsim", {"show", "--bogus"}, 2, "zvsim: unknown option --bogus"},
        {"host unknown option", "mivora-properties", {"--bogus=1"}, 2, "mivora-properties: unknown option --bogus"},
        {"zvteam value missing", "zvteam", {"list", "--state"}, 2, "--state needs a value (DIR)"},
        {"zvsim value missing", "zvsim", {"show", "--state"}, 2, "--state needs a value (DIR)"},
        {"host value missing", "mivora-properties", {"--state"}, 2, "--state needs a value (DIR)"},
        {"zvteam value twice", "zvteam", {"--state", state_, "list", "--state", state_}, 2, "--state is given twice"},
        {"zvsim value twice", "zvsim", {"--state", state_, "show", "--state=" + state_}, 2, "--state is given twice"},
        {"host value twice", "mivora-properties", {"--tab", "A", "--tab=B"}, 2, "--tab is given twice"},
        {"a flag takes no value", "zvsim", {"--state", state_, "show", "--json=maybe"}, 2, "--json takes no value"},
    };
    // The rows share one state directory, which works because those that reach a command only list
    // or show.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Outcome run = Run(row.program, row.args);
        EXPECT_EQ(run.status, row.status) << run.Said();
        // Searching one stream, not both, makes a message on the wrong stream a failure.
        const std::string& where = row.status == 0 ? run.out : run.err;
        EXPECT_NE(where.find(row.says), std::string::npos) << run.Said();
        // A usage error must leave standard output empty, so that a script reading it does not
        // take the message for data.
        if (row.status == 2) {
            EXPECT_EQ(run.out, "") << run.Said();
        }
    }
}

TEST_F(ConventionsTest, AdaptersAreNamedAndNumberedAlikeInZvsimAndZvteam) {
    const std::string a2 = "Trevik Gigabit Server Adapter #2";
    // By number in both: the second present adapter.
    ASSERT_EQ(Run("zvsim", {"--state", state_, "adapter", "unplug", "2"}).status, 0);
    // Number 2 was given to zvsim, and the same number has to lead zvteam to the same adapter.
    // Status 0 is expected although the link is down: a disconnected adapter is an answer, not a
    // failed command.
    Outcome status = Run("zvteam", {"--state", state_, "status", "2"});
    EXPECT_EQ(status.status, 0) << status.Said();
    EXPECT_NE(status.out.find("Adapter Data: " + a2), std::string::npos) << status.Said();
    EXPECT_NE(status.out.find("Disconnected"), std::string::npos) << status.Said();
    // A removed adapter loses its number: the numbers count the present ones, as zvteam sees them.
    ASSERT_EQ(Run("zvsim", {"--state", state_, "adapter", "remove", "1"}).status, 0);
    // With #1 gone, #2 is the first adapter present, so number 1 now means the adapter that was
    // number 2 a moment ago.
    Outcome shifted = Run("zvteam", {"--state", state_, "status", "1"});
    EXPECT_NE(shifted.out.find("Adapter Data: " + a2), std::string::npos) << shifted.Said();
    // By the same count, this plugs #2 back in and leaves the removed #1 alone.
    ASSERT_EQ(Run("zvsim", {"--state", state_, "adapter", "connect", "1"}).status, 0);
    Outcome shown = Run("zvsim", {"--state", state_, "show"});
    // The number is checked together with the id, since the name's "#2" no longer agrees with its
    // number 1. The removed adapter is still shown, with dashes where its number was.
    EXPECT_NE(shown.out.find("   1  {7E5A0002-F00D-4C0D-8E00-000000000002}"), std::string::npos) << shown.Said();
    EXPECT_NE(shown.out.find("  --  {7E5A0001-F00D-4C0D-8E00-000000000001}"), std::string::npos) << shown.Said();

    // A name is a name before it is a number, and a name in the wrong case is offered.
    Outcome wrongCase = Run("zvsim", {"--state", state_, "adapter", "unplug", "trevik gigabit server adapter #2"});
    // The two programs share the hint but not the exit status: zvsim ends with 1 here, zvteam with
    // 2.
    EXPECT_EQ(wrongCase.status, 1);
    EXPECT_NE(wrongCase.err.find("did you mean \"" + a2 + "\"?"), std::string::npos) << wrongCase.Said();
    Outcome zvWrongCase = Run("zvteam", {"--state", state_, "status", "trevik gigabit server adapter #2"});
    EXPECT_EQ(zvWrongCase.status, 2);
    EXPECT_NE(zvWrongCase.err.find("did you mean \"" + a2 + "\"?"), std::string::npos) << zvWrongCase.Said();
}

TEST_F(ConventionsTest, TeamTypesHaveOneSpellingAndOlderOnesAreReadWithANote) {
    // This fits only the "dynamic" case; the message for "slb" is written out where it is checked.
    const char kNote[] = "is an older spelling; write \"dynamic\" instead";
    // A profile in the older spelling.
    json profile = json::parse(Run("zvsim", {"default-profile"}).out);
    // Starting from the program's own default profile keeps the rest of the document valid, so the
    // spelling is the only thing to remark on.
    profile["teams"] = {{{"id", "{7E5A7001-F00D-4C0D-8E00-000000000001}"},
                         {"type", "802.3ad-dynamic"},
                         {"name", "Trunk"},
                         {"members", {"{7E5A0001-F00D-4C0D-8E00-000000000001}"}}}};
    // The stream is a temporary, destroyed at the end of the statement. That flushes and closes
    // the file before zvsim opens it.
    std::ofstream((dir_ / "old.json").string()) << profile.dump();
    Outcome reset = Run("zvsim", {"--state", state_, "reset", "--profile", (dir_ / "old.json").string()});
    // An older spelling is a note and not an error, hence status 0 with text on standard error.
    ASSERT_EQ(reset.status, 0) << reset.Said();
    EXPECT_NE(reset.err.find("old.json: teams[0].type: team type \"802.3ad-dynamic\" " + std::string(kNote)),
              std::string::npos)
        << reset.Said();

    // On the command line, older spellings too; every output writes the word.
    Outcome created = Run("zvteam", {"--state", state_, "create", "--name", "Backup", "--type=switch-independent",
                                     "--member", "Trevik Gigabit Server Adapter #2"});
    ASSERT_EQ(created.status, 0) << created.Said();
    EXPECT_NE(created.err.find("--type: team type \"switch-independent\" is an older spelling; write \"slb\""),
              std::string::npos)
        << created.Said();
    // The JSON is parsed from standard output alone, so a note mixed into it would make the parse
    // throw.
    json list = json::parse(Run("zvteam", {"--state", state_, "--json", "list"}).out);
    EXPECT_EQ(list["teams"][0]["type"], "dynamic");
    EXPECT_EQ(list["teams"][0]["typeName"], "802.3ad Dynamic");
    // Teams keep their order: the profile's Trunk comes first and Backup, created later, second.
    EXPECT_EQ(list["teams"][1]["type"], "slb");
    json shown = json::parse(Run("zvsim", {"--state", state_, "show", "--json"}).out);
    EXPECT_EQ(shown["teams"][0]["type"], "dynamic");
    json exported = json::parse(Run("zvteam", {"--state", state_, "export"}).out);
    EXPECT_EQ(exported["teams"][0]["type"], "dynamic");

    // A document in an older spelling applies, with the note; the teams stay as they are.
    exported["teams"][0]["type"] = "802.3ad-dynamic";
    std::ofstream((dir_ / "teams.json").string()) << exported.dump();
    Outcome applied = Run("zvteam", {"--state", state_, "apply", (dir_ / "teams.json").string()});
    EXPECT_EQ(applied.status, 0) << applied.Said();
    // The place is given by index and name, so the team can be found in a long document.
    EXPECT_NE(applied.err.find("teams[0] \"Trunk\".type: team type \"802.3ad-dynamic\""), std::string::npos)
        << applied.Said();
    // Only the spelling was edited, so once it is read as "dynamic" the document equals the
    // present teams.
    EXPECT_NE(applied.out.find("Nothing to change"), std::string::npos) << applied.Said();

    // Anything else is refused with the one spelling.
    Outcome refused = Run("zvteam", {"--state", state_, "create", "--type", "mesh", "--member", "1"});
    // The accepted words do not include "vlan", which a configuration document does take as a
    // type.
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--type takes failsafe|static|dynamic|slb, not 'mesh'"), std::string::npos)
        << refused.Said();
}

}  // namespace
