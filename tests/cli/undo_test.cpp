// The undo of a change: a deadline without confirm, a killed watcher and --recover, each while
// other programs work on the same machine; and the watcher that holds nothing of its caller's.
#include "tests/cli/apply_fixture.h"

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

namespace {

using namespace zvtest;

class UndoTest : public ApplyTest {
protected:
    // The teams as the state file has them, read without any program of ours: name -> members.
    std::map<std::string, std::vector<std::string>> Stored() {
        std::map<std::string, std::vector<std::string>> teams;
        json state = json::parse(Slurp(state_ / "state.json"));
        for (const json& t : state["teams"]) {
            std::vector<std::string>& members = teams[t["name"]];
            for (const json& m : t["members"]) members.push_back(m);
        }
        return teams;
    }
    // The log file's entries of one event.
    std::vector<json> Logged(const std::string& event) {
        std::vector<json> found;
        std::ifstream in(dir_ / "log");
        for (std::string line; std::getline(in, line);) {
            if (json e = json::parse(line); e["event"] == event) found.push_back(e);
        }
        return found;
    }
    Outcome Logging(std::vector<std::string> args) {
        args.insert(args.begin(), {"--log", (dir_ / "log").string()});
        return Zv(args);
    }
};

// Keep over #1 and #2; the change takes #2 out of Keep, gives it Jumbo Packet and makes New over
// #3. Each row: what another program does while the change waits for its confirmation, and what
// the undo must leave and say.
TEST_F(UndoTest, TheDeadlinesUndoLeavesOtherProgramsWorkAlone) {
    const std::string kA1Id = "{7E5A0001-F00D-4C0D-8E00-000000000001}",
                      kA2Id = "{7E5A0002-F00D-4C0D-8E00-000000000002}",
                      kA3Id = "{7E5A0008-F00D-4C0D-8E00-000000000008}";
    Must({"create", "--name", "Keep", "--type", "failsafe", "--member", kA1, "--member", kA2});
    json before = Export();
    json document = before;
    document["teams"][0]["members"].erase(1);
    document["teams"][0]["properties"] = {{"*JumboPacket", 9014}};
    document["teams"].push_back({{"name", "New"}, {"type", "failsafe"}, {"members", {kA3}}});
    fs::path file = Write("change.json", document);
    using Teams = std::map<std::string, std::vector<std::string>>;
    const Teams changed = {{"Keep", {kA1Id}}, {"New", {kA3Id}}}, undone = {{"Keep", {kA1Id, kA2Id}}};
    struct Row {
        const char* quirk;
        std::function<void()> meanwhile;
        bool killWatcher;  // the undo is then --recover's, after the deadline
        Teams after;
        std::vector<std::string> notPutBack;
        const char* says;
    } rows[] = {
        {"nobody else: all of it undone",
         [] {},
         false,
         undone,
         {},
         "put back as they were: \"Keep\"; removed: \"New\""},
        {"a VLAN added to the team it changed: that team is left",
         [&] {
             Must({"add-vlan", "Keep", "--id", "99"});
         },
         false,
         {{"Keep", {kA1Id}}},
         {"Keep"},
         "not put back: \"Keep\" (another program changed it since"},
        {"its new team deleted and made again by another program: that one stays",
         [&] {
             Must({"delete", "New", "--yes"});
             Must({"create", "--name", "New", "--type", "failsafe", "--member", kA3});
         },
         false,
         {{"Keep", {kA1Id, kA2Id}}, {"New", {kA3Id}}},
         {},
         "put back as they were: \"Keep\""},
        {"the adapter it freed taken into another team, undone by --recover",
         [&] {
             Must({"create", "--name", "Grab", "--type", "failsafe", "--member", kA2});
         },
         true,
         {{"Keep", {kA1Id}}, {"Grab", {kA2Id}}},
         {"Keep"},
         "its adapter \"Trevik Gigabit Server Adapter #2\" is now in the team \"Grab\""},
    };
    fs::path pristine = KeepState();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        BackTo(pristine);
        fs::remove(dir_ / "log");
        Outcome applied = Logging({"--json", "apply", file.string(), "--confirm-timeout", "2"});
        ASSERT_EQ(applied.status, 0) << applied.Said();
        json answer = json::parse(applied.out);
        if (row.killWatcher) {
            ASSERT_EQ(kill(answer["pending"]["watcher"].get<pid_t>(), SIGKILL), 0);
        }
        row.meanwhile();
        usleep(2600000);
        json undo;
        if (row.killWatcher) {
            Outcome recovered = Logging({"--json", "apply", "--recover"});
            json said = json::parse(recovered.out);
            EXPECT_EQ(recovered.status, row.notPutBack.empty() ? 0 : 1) << recovered.Said();
            EXPECT_EQ(said["recovered"], row.notPutBack.empty()) << recovered.Said();
            EXPECT_NE(said.value("detail", "").find(row.says), std::string::npos) << recovered.Said();
            undo = said["undo"];
        }
        EXPECT_EQ(Stored(), row.after);
        std::vector<json> records = Logged("undo-change");
        ASSERT_EQ(records.size(), 1u) << "the undo is one record of its own";
        EXPECT_EQ(records[0]["change"], answer["change"]) << "it names the change it undid";
        EXPECT_EQ(records[0]["result"], row.notPutBack.empty() ? 50000 : 50033);
        EXPECT_NE(records[0]["message"].get<std::string>().find(row.says), std::string::npos) << records[0].dump();
        for (const json& e : Logged("set-properties")) {
            EXPECT_EQ(e["change"], answer["change"]);
        }
        if (row.killWatcher) {
            std::vector<std::string> names;
            for (const json& n : undo["notPutBack"]) names.push_back(n["team"]);
            EXPECT_EQ(names, row.notPutBack);
        }
        if (row.after == undone) {
            EXPECT_EQ(Export(), before);
        }
    }
}

// Another client holds the write lock at the deadline: the undo waits for it, as every change does.
TEST_F(UndoTest, TheDeadlinesUndoWaitsForTheWriteLock) {
    Must({"create", "--name", "Keep", "--type", "failsafe", "--member", kA1});
    json before = Export();
    json document = before;
    document["teams"][0]["name"] = "Kept";
    fs::path file = Write("rename.json", document);
    ASSERT_EQ(Apply(file, {"--confirm-timeout", "1"})["changed"], true);
    Sim({"lock", "hold", "3", "--holder", "Backup Agent"});
    usleep(1800000);
    EXPECT_EQ(Stored().count("Kept"), 1u) << "undone under another client's write lock";
    usleep(2600000);
    EXPECT_EQ(Export(), before);
}

// A reset machine has no pending change; a state directory moved away is not made again.
TEST_F(UndoTest, TheWatcherLetsGoOfAMachineThatIsNoLongerThere) {
    Must({"create", "--name", "Keep", "--type", "failsafe", "--member", kA1});
    json document = Export();
    document["teams"][0]["name"] = "Kept";
    fs::path file = Write("rename.json", document);
    ASSERT_EQ(Apply(file, {"--confirm-timeout", "1"})["changed"], true);
    Sim({"reset"});
    usleep(1600000);
    EXPECT_TRUE(Stored().empty()) << "the old machine's team came back on the reset one";

    Must({"create", "--name", "Keep", "--type", "failsafe", "--member", kA1});
    ASSERT_EQ(Apply(file, {"--confirm-timeout", "1"})["changed"], true);
    fs::path moved = dir_ / "moved";
    fs::rename(state_, moved);
    usleep(1600000);
    EXPECT_FALSE(fs::exists(state_)) << "the watcher made the state directory again";
    // The moved machine still has its change, undone by the first program that opens it.
    Outcome next = Zv({"list"}, moved);
    EXPECT_NE(next.err.find("was not confirmed in time; it was undone"), std::string::npos) << next.Said();
}

// A pending change an earlier version recorded (the machine before it, the teams it touched, the
// names of those it made) is undone as ever after an upgrade.
TEST_F(UndoTest, AnEarlierVersionsRecordIsStillUndone) {
    Must({"create", "--name", "Keep", "--type", "failsafe", "--member", kA1});
    json before = json::parse(Slurp(state_ / "state.json"));
    std::string id = before["teams"][0]["id"];
    Must({"modify", "Keep", "--name", "Kept"});
    Must({"create", "--name", "New", "--type", "failsafe", "--member", kA2});
    json record = {{"owner", "zvteam apply"},
                   {"pid", 1},
                   {"started", 1},
                   {"deadline", 2},
                   {"touched", {id}},
                   {"createdNames", {"New"}},
                   {"createdVlanAdapters", json::array()},
                   {"plan", "[]"},
                   {"before", before}};
    std::ofstream(state_ / "intent.json") << record.dump();
    fs::permissions(state_ / "intent.json", fs::perms::owner_read | fs::perms::owner_write);
    Outcome next = Zv({"list"});
    EXPECT_NE(next.err.find("put back as they were: \"Keep\"; removed: \"New\""), std::string::npos) << next.Said();
    EXPECT_EQ(Stored(),
              (std::map<std::string, std::vector<std::string>>{{"Keep", {"{7E5A0001-F00D-4C0D-8E00-000000000001}"}}}));
}

// The watcher holds none of the caller's descriptors: a captured apply returns before its deadline,
// and once confirm returns the next apply is not refused.
TEST_F(UndoTest, ACapturedApplyReturnsAtOnceAndConfirmLetsGo) {
    Must({"create", "--name", "Keep", "--type", "failsafe", "--member", kA1});
    json document = Export();
    document["teams"][0]["name"] = "Kept";
    fs::path first = Write("first.json", document);
    document["teams"][0]["name"] = "Kept again";
    fs::path second = Write("second.json", document);
    fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    std::string zv = Quote((bin / "zvteam").string()) + " --state " + Quote(state_.string());
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string doc = (round % 2 == 0 ? first : second).string();
        // Through a pipe that ends only when every writer has let go of it.
        std::string command = zv + " --json apply " + Quote(doc) + " --confirm-timeout 60 | cat >" +
                              Quote((dir_ / "captured").string()) + " && " + zv + " confirm >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(json::parse(Slurp(dir_ / "captured"))["changed"], true);
        EXPECT_EQ(Stored().count(round % 2 == 0 ? "Kept" : "Kept again"), 1u) << "undone before the pipe ended";
    }
}

// The record of changes: settings and creations in it with the team's id; without a journal or a
// log file, log says so; a log file that is a FIFO, a device or a folder is refused at once.
TEST_F(UndoTest, TheRecordOfChangesIsWholeAndItsFileIsARegularOne) {
    Outcome made = Logging({"create", "--name", "Keep", "--type", "failsafe", "--member", kA1});
    ASSERT_EQ(made.status, 0) << made.Said();
    ASSERT_EQ(Logging({"settings", "--lock-retries", "7"}).status, 0);
    std::vector<json> created = Logged("create-team");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(created[0]["teamId"].is_string()) << created[0].dump();
    EXPECT_EQ(Logged("settings").size(), 1u);

    fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& bad : {fifo, fs::path("/dev/zero"), dir_}) {
        SCOPED_TRACE(bad.string());
        Outcome read = Zv({"--log", bad.string(), "log"});
        EXPECT_EQ(read.status, 1) << read.Said();
        EXPECT_NE(read.err.find("is not a regular file"), std::string::npos) << read.Said();
    }
    struct stat st {};
    if (stat("/run/systemd/journal/socket", &st) == 0) GTEST_SKIP() << "a system journal runs here";
    Outcome none = Zv({"log"});
    EXPECT_EQ(none.status, 1) << none.Said();
    EXPECT_NE(none.err.find("no record of changes is kept here"), std::string::npos) << none.Said();
}

// Inputs and words: a document nested too deep is refused before it is built, ranges say the real
// range, a machine that does not exist is a usage error, and status spells types as list does.
TEST_F(UndoTest, BoundedInputsAndOneVocabulary) {
    for (const std::string& nested : {std::string(100000, '[') + std::string(100000, ']'),
                                      "{\"version\": 1, \"teams\": [{\"name\": \"A\", \"properties\": " +
                                          std::string(5000, '[') + std::string(5000, ']') + "}]}"}) {
        fs::path file = dir_ / "deep.json";
        std::ofstream(file) << nested;
        Outcome said;
        json refused = Apply(file, {}, 2, &said);
        ASSERT_FALSE(refused["problems"].empty()) << said.Said();
        EXPECT_NE(refused["problems"][0]["text"].get<std::string>().find("deeper than 64 levels"), std::string::npos)
            << said.Said();
    }
    Outcome range = Zv({"apply", "x.json", "--confirm-timeout", "-1"});
    EXPECT_EQ(range.status, 2);
    EXPECT_NE(range.err.find("from 1 to 86400"), std::string::npos) << range.Said();
    Outcome bogus = Zv({"--machine", "bogus", "list"});
    EXPECT_EQ(bogus.status, 2) << bogus.Said();

    Must({"create", "--name", "Keep", "--type", "failsafe", "--member", kA1});
    json status = json::parse(Zv({"--json", "status", "Keep"}).out);
    json listed = json::parse(Zv({"--json", "list"}).out);
    EXPECT_EQ(status["type"], listed["teams"][0]["type"]) << status.dump(2);
}

}  // namespace
