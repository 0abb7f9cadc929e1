// What zvteam is handed and does not trust: state directories others can change, paths from
// options and the environment, links in folders others can write, inputs that are not files, and
// text that would reach a terminal. Where the other side needs another user, it is nobody (65534),
// and the case is skipped unless the test runs as root with setpriv.
#include "tests/cli/apply_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace zvtest;

class TrustTest : public ApplyTest {
protected:
    void SetUp() override {
        ApplyTest::SetUp();
        // A folder everyone may write, sticky as /tmp is, and a file of ours that must stay as it is.
        pub_ = dir_ / "pub";
        fs::create_directories(pub_);
        fs::permissions(pub_, fs::perms::all | fs::perms::sticky_bit);
        victim_ = dir_ / "victim";
        std::ofstream(victim_) << "precious\n";
    }

    static bool CanBeAnotherUser() {
        return ::geteuid() == 0 && std::system("command -v setpriv >/dev/null 2>&1") == 0;
    }
    // A shell command as nobody: the other user's part of a case.
    void AsNobody(const std::string& command) {
        std::string line = "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " + Quote(command);
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
    }
    // zvteam ARGS with `environment` (NAME=value words) before it, and the state directory given.
    Outcome ZvWith(const std::string& environment, const std::vector<std::string>& args, const fs::path& state) {
        return Run("zvteam", args, state, environment + " timeout 20");
    }
    std::vector<std::string> Create(const std::string& name) {
        return {"create", "--name", name, "--type", "failsafe", "--member", kA1};
    }
    void Fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }

    fs::path pub_, victim_;
};

// Each row makes a state directory root should not use; zvteam refuses it, says why, and writes
// nothing there (nor where a link points).
TEST_F(TrustTest, AStateDirectoryOthersCanChangeIsRefusedAndLeftAsItWas) {
    fs::path real = dir_ / "real";
    struct Row {
        const char* quirk;
        bool anotherUser;
        std::function<fs::path()> make;  // the state directory to give
        const char* says;
        std::function<void()> check;
    } rows[] = {
        {"a symbolic link to a folder", false,
         [&] {
             fs::create_directories(real);
             fs::permissions(real, fs::perms::owner_all);
             fs::create_directory_symlink(real, pub_ / "state");
             return pub_ / "state";
         },
         "is a symbolic link, which the machine does not follow",
         [&] { EXPECT_TRUE(fs::is_empty(real)) << "written through the link"; }},
        {"a folder everyone may write, with a planted state", false,
         [&] {
             fs::create_directories(dir_ / "open");
             fs::permissions(dir_ / "open", fs::perms::all | fs::perms::sticky_bit);
             std::ofstream(dir_ / "open" / "state.json") << "{}";
             return dir_ / "open";
         },
         "can be written by other users (mode 1777)", [&] { EXPECT_EQ(Slurp(dir_ / "open" / "state.json"), "{}"); }},
        {"a folder in one everyone may write and rename in", false,
         [&] {
             fs::create_directories(dir_ / "shared" / "state");
             fs::permissions(dir_ / "shared", fs::perms::all);
             return dir_ / "shared" / "state";
         },
         "which another user can change (uid", [&] { EXPECT_TRUE(fs::is_empty(dir_ / "shared" / "state")); }},
        {"a lock file linked to a file elsewhere", false,
         [&] {
             Must({"list"});
             EXPECT_EQ(::link(victim_.c_str(), (state_ / "netcfg.lock").c_str()), 0);
             return state_;
         },
         "netcfg.lock has 2 links",
         [&] { EXPECT_EQ(Slurp(victim_), "precious\n") << "the lock truncated the file it is linked to"; }},
        {"a state file another user owns", true,
         [&] {
             Must({"list"});
             EXPECT_EQ(::chown((state_ / "state.json").c_str(), 65534, 65534), 0);
             return state_;
         },
         "state.json belongs to another user (uid 65534)", [] {}},
        {"a folder in one another user owns", true,
         [&] {
             AsNobody("mkdir " + Quote((pub_ / "theirs").string()));
             fs::create_directories(pub_ / "theirs" / "state");
             return pub_ / "theirs" / "state";
         },
         "which another user can change (uid 65534", [&] { EXPECT_TRUE(fs::is_empty(pub_ / "theirs" / "state")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        if (row.anotherUser && !CanBeAnotherUser()) {
            std::printf("skipped (needs root and setpriv): %s\n", row.quirk);
            continue;
        }
        fs::remove_all(state_);
        fs::path state = row.make();
        Outcome run = Zv(Create("Office"), state);
        EXPECT_EQ(run.status, 1) << run.Said();
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.Said();
        row.check();
    }
}

// A new state directory is owner-only from the moment it exists: a racer that swaps it for a link
// to their file (in a folder of theirs) gets no chmod of that file, however the race falls.
TEST_F(TrustTest, ANewStateDirectoryGivesARacerNothingToChmod) {
    if (!CanBeAnotherUser()) GTEST_SKIP() << "needs root and setpriv";
    fs::path theirs = pub_ / "theirs", bait = pub_ / "bait";
    AsNobody("mkdir " + Quote(theirs.string()) + " && echo mine > " + Quote(bait.string()) + " && chmod 644 " +
             Quote(bait.string()));
    // Bounded: it stops by itself after two seconds.
    std::string racer = "end=$(($(date +%s) + 2)); while [ $(date +%s) -lt $end ]; do mv -T " +
                        Quote((theirs / "new").string()) + " " + Quote((theirs / "old").string()) +
                        " 2>/dev/null && ln -sfn " + Quote(bait.string()) + " " + Quote((theirs / "new").string()) +
                        "; rm -rf " + Quote((theirs / "old").string()) + " 2>/dev/null; done";
    std::thread other([&] { AsNobody(racer); });
    for (int i = 0; i < 20; ++i) {
        Outcome run = Zv({"list"}, theirs / "new");
        EXPECT_NE(run.status, 0) << run.Said();
    }
    other.join();
    struct stat st {};
    ASSERT_EQ(::stat(bait.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "root changed the mode of the racer's file";
}

// The watcher of an unconfirmed apply works on the directory apply opened, from /, with no
// capability (the simulated machine needs none): a folder put in its place meanwhile, holding a
// copy of the record, is not touched, and the change is undone where it was made.
TEST_F(TrustTest, TheWatcherUndoesWhereTheChangeWasMadeAndHoldsNothingElse) {
    Must(Create("Office"));
    json document = Export();
    Must({"delete", "Office", "--yes"});
    fs::path file = Write("teams.json", document);
    json answer = Apply(file, {"--confirm-timeout", "2"});
    pid_t watcher = answer["pending"]["watcher"].get<pid_t>();
    fs::path proc = "/proc/" + std::to_string(watcher);
    // Once it holds the directory, the directory is moved away and a copy put under its name.
    auto holds = [&] {
        std::error_code error;
        for (const auto& fd : fs::directory_iterator(proc / "fd", error))
            if (fs::read_symlink(fd.path(), error) == state_) return true;
        return false;
    };
    for (int i = 0; i < 100 && !holds(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(holds()) << "the watcher does not hold the state directory open";
    EXPECT_EQ(fs::read_symlink(proc / "cwd"), "/");
    std::string status = Slurp(proc / "status");
    EXPECT_NE(status.find("CapEff:\t0000000000000000"), std::string::npos) << status;
    if (::geteuid() == 0) {
        EXPECT_NE(status.find("CapBnd:\t0000000000000000"), std::string::npos) << status;
    }
    fs::path moved = dir_ / "moved";
    fs::rename(state_, moved);
    fs::copy(moved, state_, fs::copy_options::recursive);
    std::string planted = Slurp(state_ / "state.json");
    // The watcher ends once it has undone the change (a zombie until its parent, init, reaps it).
    for (int i = 0; i < 1000; ++i) {
        std::string now = Slurp(proc / "status");
        if (now.empty() || now.find("State:\tZ") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Slurp(state_ / "state.json") == planted) << "the watcher wrote into the folder put in its place";
    EXPECT_TRUE(fs::exists(state_ / "intent.json"));
    EXPECT_FALSE(fs::exists(moved / "intent.json")) << "the change was not undone where it was made";
    EXPECT_EQ(json::parse(Slurp(moved / "state.json"))["teams"].size(), 0u);
}

// Log and debug paths from options and the environment: never followed, never waited on, never
// another user's file; the change itself goes ahead.
TEST_F(TrustTest, LogAndDebugPathsAreNotFollowedOrWaitedOn) {
    fs::path link = pub_ / "log", fifo = dir_ / "fifo";
    struct Row {
        const char* quirk;
        bool anotherUser;
        std::function<void()> make;
        std::string environment;
        std::vector<std::string> options;
    } rows[] = {
        {"--log through a link", false, [&] { fs::create_symlink(victim_, link); }, "", {"--log", link.string()}},
        {"$ZV_LOG_FILE through a link",
         false,
         [&] { fs::create_symlink(victim_, link); },
         "ZV_LOG_FILE=" + Quote(link.string()),
         {}},
        {"ZV_DEBUG_OUTPUT through a link",
         false,
         [&] { fs::create_symlink(victim_, link); },
         "ZV_DEBUG_OUTPUT=" + Quote(link.string()),
         {}},
        {"ZV_DEBUG_OUTPUT a FIFO nobody reads",
         false,
         [&] { Fifo(fifo); },
         "ZV_DEBUG_OUTPUT=" + Quote(fifo.string()),
         {}},
        {"--log another user's file",
         true,
         [&] { AsNobody(": > " + Quote(link.string())); },
         "",
         {"--log", link.string()}},
    };
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        if (row.anotherUser && !CanBeAnotherUser()) {
            std::printf("skipped (needs root and setpriv): %s\n", row.quirk);
            continue;
        }
        fs::remove(link);
        fs::remove(fifo);
        row.make();
        std::vector<std::string> args = row.options;
        std::vector<std::string> create = Create("Team" + std::to_string(++made));
        args.insert(args.end(), create.begin(), create.end());
        auto started = std::chrono::steady_clock::now();
        Outcome run = ZvWith(row.environment, args, state_);
        EXPECT_EQ(run.status, 0) << run.Said();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(Slurp(victim_), "precious\n");
        if (fs::is_regular_file(fs::symlink_status(link))) {
            EXPECT_EQ(fs::file_size(link), 0u) << "appended to another user's file";
        }
        Must({"delete", "Team" + std::to_string(made), "--yes"});
    }
}

// Root's save and export into a folder others can write: a link there is refused, whoever made it,
// and the file it names stays as it was.
TEST_F(TrustTest, SaveAndExportRefuseALinkInAFolderOthersCanWrite) {
    Must(Create("Office"));
    for (const char* command : {"export", "save"}) {
        SCOPED_TRACE(command);
        fs::path link = pub_ / (std::string(command) + ".out");
        if (CanBeAnotherUser())
            AsNobody("ln -s " + Quote(victim_.string()) + " " + Quote(link.string()));
        else
            fs::create_symlink(victim_, link);
        Outcome run = Zv({"--json", command, link.string()});
        EXPECT_EQ(run.status, 1) << run.Said();
        EXPECT_EQ(json::parse(run.out)["reason"], "untrusted-link") << run.Said();
        EXPECT_EQ(Slurp(victim_), "precious\n");
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// Inputs are looked at before they are opened: a FIFO given as a document, a profile or a log is
// refused without anything opening it (inotify would see the open).
TEST_F(TrustTest, InputsThatAreNotFilesAreRefusedUnopened) {
    fs::path fifo = dir_ / "input";
    Fifo(fifo);
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
    struct Row {
        const char* quirk;
        std::vector<std::string> args;
        fs::path state;
        int status;
        const char* says;
    } rows[] = {
        {"apply FILE", {"apply", fifo.string()}, state_, 2, "is not a regular file"},
        {"--profile", {"--profile", fifo.string(), "list"}, dir_ / "fresh", 1, "is not a regular file"},
        {"--log", {"--log", fifo.string(), "log"}, state_, 1, "is not a regular file (a FIFO)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        Outcome run = Zv(row.args, row.state);
        EXPECT_EQ(run.status, row.status) << run.Said();
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.Said();
        char events[4096];
        EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
    }
    ::close(watch);
}

// What reaches the terminal from the record of changes and from the command line shows its
// control characters escaped.
TEST_F(TrustTest, ControlCharactersReachNoTerminal) {
    const std::string escape = "\x1b]0;owned\x07\x1b[2J";
    fs::path log = dir_ / "changes.log";
    std::ofstream(log) << json{{"time", "2026-12-25T17:00:00.000Z"},
                               {"event", "create-team"},
                               {"who", "zv" + escape},
                               {"pid", 1},
                               {"user", "root"},
                               {"message", "made " + escape}}
                              .dump()
                       << "\n";
    struct Row {
        const char* quirk;
        std::vector<std::string> args;
        int status;
        const char* shows;
    } rows[] = {
        {"zvteam log", {"--log", log.string(), "log"}, 0, "made \\x1b]0;owned\\x07\\x1b[2J"},
        {"a --name that is refused",
         {"create", "--name", "A" + escape, "--type", "failsafe", "--member", kA1},
         2,
         "not 'A\\x1b]0;owned"},
        {"a name that names nothing", {"status", "X" + escape}, 2, "'X\\x1b]0;owned\\x07"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        Outcome run = Zv(row.args);
        EXPECT_EQ(run.status, row.status) << run.Said();
        EXPECT_EQ((run.out + run.err).find('\x1b'), std::string::npos) << run.Said();
        EXPECT_NE((run.out + run.err).find(row.shows), std::string::npos) << run.Said();
    }
}

}  // namespace
