// zvteam export and apply run as a fleet's tooling runs them, each test on state directories of its own.
#include "tests/cli/apply_fixture.h"
#include "tests/support/lock_race.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace zvtest;
namespace fs = std::filesystem;
using nlohmann::json;

// The leading newline and two spaces in the searched text make each command appear as an entry of
// its own in the general help; a mention in running prose would not match. Each command's own help
// must then open with its usage line and hold at least one example.
TEST_F(ApplyTest, HelpShowsBothCommandsWithExamples) {
    Outcome help = Zv({"--help"});
    for (const char* command : {"export", "apply"}) {
        SCOPED_TRACE(command);
        EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos) << help.out;
        Outcome own = Zv({command, "--help"});
        EXPECT_EQ(own.status, 0) << own.Said();
        // rfind with position 0 can match at the very start and nowhere else, so a result of 0
        // means the output begins with the usage line. A usage line further down gives npos and
        // fails.
        EXPECT_EQ(own.out.rfind(std::string("Usage: zvteam ") + command, 0), 0u) << own.out;
        EXPECT_NE(own.out.find("  zvteam " + std::string(command)), std::string::npos) << own.out;
    }
    // Without its document argument apply ends with 2, the same status it gives for a document it
    // refuses, and not the 1 of an apply that failed.
    Outcome missing = Zv({"apply"});
    EXPECT_EQ(missing.status, 2) << missing.Said();
}

// The round trip: export the machine in state_, apply that document to an empty second machine,
// export again and compare. A setting that export leaves out or apply ignores shows up as a
// difference, which is why the machine holds every kind of team.
TEST_F(ApplyTest, ExportAppliedToAFreshMachineExportsTheSameDocument) {
    BuildEveryKind();
    json document = Export();
    ASSERT_EQ(document["version"], 1);
    // This has to stop the test: document is not const, and indexing a non-const nlohmann array
    // past its end fills it with nulls, so the lookups below would change the document that is
    // about to be written.
    ASSERT_EQ(document["teams"].size(), 4u);
    // The fourth team is the one add-vlan --adapter made for the converged adapter, after Uplink,
    // Trunk and Spread. The export lists teams in the order they were made.
    EXPECT_EQ(document["teams"][3]["type"], "vlan");
    // The property was given on the command line as the text "*JumboPacket=9014" and comes out as
    // a number. The inner parentheses keep the macro from splitting its arguments at the comma
    // within the braces.
    EXPECT_EQ(document["teams"][0]["properties"], (json{{"*JumboPacket", 9014}}));
    fs::path file = Write("teams.json", document);

    fs::path fresh = dir_ / "fresh";
    // The overload that takes a state directory has no defaults for options and status, so both
    // are spelled out. The directory does not exist yet; zvteam makes the machine there.
    json applied = Apply(file, {}, 0, fresh);
    EXPECT_EQ(applied["code"], 50000);
    EXPECT_EQ(applied["changed"], true);
    EXPECT_FALSE(applied["plan"].empty());
    EXPECT_EQ(Export(fresh), document);

    // The second time there is nothing to do.
    json again = Apply(file, {}, 0, fresh);
    // The whole answer is compared, so an extra key fails here just as a wrong value would. An
    // apply with nothing to do still reports success, with an empty plan.
    EXPECT_EQ(
        again,
        (json{{"code", 50000}, {"message", "Success"}, {"changed", false}, {"check", false}, {"plan", json::array()}}));
    // The export to a file is the same document.
    Outcome exported = Zv({"export", (dir_ / "again.json").string()}, fresh);
    // With a path argument export writes the document there. The status is checked first, because
    // parsing a file that was not written would throw and hide what the program said.
    ASSERT_EQ(exported.status, 0) << exported.Said();
    EXPECT_EQ(json::parse(Slurp(dir_ / "again.json")), document);
}

TEST_F(ApplyTest, AYamlDocumentIsAppliedAsItsJsonWouldBe) {
    // The document uses short forms on purpose: members as plain strings, a VLAN with just id and
    // name, and no untagged VLAN or properties. The export checked below holds the fuller form.
    fs::path file = dir_ / "office.yaml";
    // The adapter names need their quotes, since in YAML a space followed by # starts a comment
    // and "Adapter #1" would lose its number. The temporary stream is closed at the end of the
    // statement, so the file is complete before zvteam reads it.
    std::ofstream(file) << "# the office\nversion: 1\nteams:\n  - name: Office\n    type: failsafe\n    members:\n"
                        << "      - \"" << kA1 << "\"\n      - \"" << kA2 << "\"\n    failbackDelay: 30\n"
                        << "    vlans:\n      - {id: 10, name: Sales}\n";
    json applied = Apply(file);
    EXPECT_EQ(applied["changed"], true) << applied.dump(2);
    json exported = Export();
    ASSERT_EQ(exported["teams"].size(), 1u);
    EXPECT_EQ(exported["teams"][0]["name"], "Office");
    ASSERT_EQ(exported["teams"][0]["members"].size(), 2u);
    // The export writes a member as an object with a name, although the document gave a bare
    // string.
    EXPECT_EQ(exported["teams"][0]["members"][1]["name"], kA2);
    EXPECT_EQ(exported["teams"][0]["failbackDelay"], 30);
    EXPECT_EQ(exported["teams"][0]["vlans"][0]["id"], 10);
    // A second apply must see that the short forms already match the machine. If a left-out key
    // counted as a difference, the document would report changes on each run.
    EXPECT_EQ(Apply(file)["changed"], false);
}

TEST_F(ApplyTest, CheckPrintsThePlanAndChangesNothing) {
    BuildEveryKind();
    // The document is taken from state_, so the same file serves both cases: everything is pending
    // on the fresh machine and nothing on the one it came from.
    fs::path file = Write("teams.json", Export());
    fs::path fresh = dir_ / "fresh";
    // Changes pending: status 4, in text and in JSON; nothing to change: 0.
    Outcome text = Zv({"apply", file.string(), "--check"}, fresh);
    // Status 4 lets a script tell pending changes from none (0), a failure (1) and a refused
    // document (2) without reading the output.
    ASSERT_EQ(text.status, 4) << text.Said();
    EXPECT_NE(text.out.find("Plan ("), std::string::npos) << text.out;
    // Step numbers in the text start at 1, while the JSON plan below is an array whose first step
    // has index 0.
    EXPECT_NE(text.out.find("1. create team \"Uplink\" (Failsafe) of \"" + std::string(kA1) + "\""), std::string::npos)
        << text.out;
    json checked = Apply(file, {"--check"}, 4, fresh);
    EXPECT_EQ(checked["changed"], true);
    EXPECT_EQ(checked["check"], true);
    EXPECT_EQ(checked["plan"][0]["action"], "create-team");
    // Two checks have run on this machine by now, one in text and one in JSON, and it still has no
    // team.
    EXPECT_EQ(Export(fresh)["teams"], json::array());
    Outcome same = Zv({"apply", file.string(), "--check"});
    EXPECT_EQ(same.status, 0) << same.Said();
    EXPECT_EQ(Apply(file, {"--check"}, 0)["changed"], false);
}

TEST_F(ApplyTest, ChangesToAMachineAreMadeInPlace) {
    BuildEveryKind();
    json document = Export();
    // uplink and trunk refer into document, so the edits below change the document itself. They
    // stay valid because no team is added to or removed from the array while they are in use.
    json& uplink = document["teams"][0];
    uplink["name"] = "Uplink-A";                                             // a rename
    // Entry 0 is the renamed untagged VLAN, so entry 1 is Sales. It keeps its name and goes from
    // id 10 to 11, which must be planned as modify-vlan and not as a removal and an addition.
    uplink["vlans"][1] = {{"name", "Sales"}, {"id", 11}, {"tagged", true}};  // a retag
    uplink["properties"] = json::object();                                   // a property reset
    json& trunk = document["teams"][1];
    trunk["type"] = "static";  // a type change
    trunk.erase("lacpMode");
    // The exported members are objects and this one becomes a plain string; a list that mixes both
    // forms is accepted.
    trunk["members"][1] = kOther;  // a member swap
    fs::path file = Write("changed.json", document);
    // The export has to be taken before the apply, as it is later compared with what became of the
    // untagged VLAN.
    json before = Export()["teams"][0];
    json applied = Apply(file);
    ASSERT_EQ(applied["code"], 50000) << applied.dump(2);
    std::vector<std::string> actions;
    for (const json& step : applied["plan"]) actions.push_back(step["action"]);
    // The order is part of the check. The member that leaves goes first, the two teams are
    // modified next (the rename and the type change), and the new member joins after that; VLANs
    // and properties follow. No create-team or delete step may appear.
    EXPECT_EQ(actions, (std::vector<std::string>{"remove-member", "modify-team", "modify-team", "add-member",
                                                 "modify-vlan", "set-properties"}));
    json after = Export();
    EXPECT_EQ(after["teams"][0]["name"], "Uplink-A");
    EXPECT_EQ(after["teams"][1]["type"], "static");
    EXPECT_EQ(after["teams"][1]["members"][1]["name"], kOther);
    EXPECT_EQ(after["teams"][0]["vlans"][1]["id"], 11);
    EXPECT_EQ(after["teams"][0]["properties"], json::object());
    // The team was changed, not made again: its untagged VLAN kept its name.
    EXPECT_EQ(after["teams"][0]["vlans"][0], before["vlans"][0]);
    // Applying the same document again must find nothing to do, although the team it calls
    // Uplink-A was made as Uplink.
    EXPECT_EQ(Apply(file)["changed"], false);
}

TEST_F(ApplyTest, TeamsTheDocumentDoesNotNameGoOnlyWithPrune) {
    BuildEveryKind();
    // kPart2 is an adapter that none of the four teams uses, so Solo can be made beside them and
    // the first apply needs no deletion.
    fs::path file = Write(
        "one.json", json{{"version", 1}, {"teams", {{{"name", "Solo"}, {"type", "failsafe"}, {"members", {kPart2}}}}}});
    json kept = Apply(file);
    EXPECT_EQ(kept["changed"], true);
    // The four teams built above plus Solo make five.
    EXPECT_EQ(Export()["teams"].size(), 5u);
    json pruned = Apply(file, {"--prune"});
    // Solo already matches the document, so the plan is the four deletions and nothing else.
    EXPECT_EQ(pruned["plan"].size(), 4u);
    json left = Export()["teams"];
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["name"], "Solo");
}

TEST_F(ApplyTest, ADocumentThatBreaksARuleIsRefusedBeforeAnyChange) {
    // Backup gives the refused documents something to damage: the rows with --prune and an empty
    // team list would delete it if they were let through, and one row tries to take its member.
    Must({"create", "--name", "Backup", "--type", "failsafe", "--member", kA3});
    json before = Export();
    // Wraps one team into a complete document. json::array says outright that the value is a list
    // with one element and leaves nothing to how nested braces are read.
    auto team = [](json t) { return json{{"version", 1}, {"teams", json::array({t})}}; };
    // Each row is a document with one broken rule, the code expected in the answer and a part of
    // the first problem's text. In the first row the text is 25 characters long, so "column 26" is
    // the place just past its end, where a value should follow the bracket.
    struct Row {
        const char* quirk;
        std::string document;  // a text: not all of them are JSON
        std::vector<std::string> options;
        int code;
        const char* says;
    } rows[] = {
        {"not JSON", "{\"version\": 1, \"teams\": [", {}, 50058, "bad.json line 1, column 26: expected a value"},
        {"a key not in quotes",
         "{\"version\": 1,\n  teams: []}",
         {},
         50058,
         "bad.json line 2, column 4: expected a string"},
        {"a later version", R"({"version": 2, "teams": []})", {}, 50058, "version: 2 is not a version"},
        {"an adapter the machine does not have",
         team({{"name", "U"}, {"type", "failsafe"}, {"members", {"Port 9"}}}).dump(),
         {},
         50018,
         "member \"Port 9\" is not an adapter of this machine"},
        {"a converged adapter in an 802.3ad team",
         team({{"name", "U"}, {"type", "dynamic"}, {"members", {kA1, kCna}}}).dump(),
         {},
         50046,
         "One of the adapter is CNA enabled"},
        {"two partitions of one NIC",
         team({{"name", "U"}, {"type", "failsafe"}, {"members", {kPart1, kPart2}}}).dump(),
         {},
         50047,
         "NIC partitions from same physical NIC found"},
        {"a member of a team the document does not name",
         team({{"name", "U"}, {"type", "failsafe"}, {"members", {kA1, kA3}}}).dump(),
         {},
         50017,
         "is a member of team \"Backup\", which the document does not name"},
        {"a key twice: the last would win",
         R"({"version": 1, "teams": [], "teams": []})",
         {"--prune"},
         50058,
         "is given twice in one object"},
        {"a team's name twice",
         R"({"version": 1, "teams": [{"name": "A", "name": "B", "type": "failsafe", "members": ["x"]}]})",
         {},
         50058,
         "is given twice in one object"},
        {"a property in two cases",
         team({{"name", "U"},
               {"type", "failsafe"},
               {"members", {kA1}},
               {"properties", {{"*JumboPacket", 9014}, {"*jumbopacket", 1514}}}})
             .dump(),
         {},
         50058,
         "properties.*jumbopacket: is the property \"*JumboPacket\" again"},
        {"a number JSON cannot hold",
         R"({"version": 1, "teams": [{"failbackDelay": 1e400}]})",
         {},
         50058,
         "number overflow"},
        {"a negative VLAN id",
         team({{"name", "U"}, {"type", "failsafe"}, {"members", {kA1}}, {"vlans", {{{"id", -1}}}}}).dump(),
         {},
         50058,
         "id: a whole number from 0 to 4094"},
        {"a fraction",
         team({{"name", "U"}, {"type", "failsafe"}, {"members", {kA1}}, {"failbackDelay", 2.5}}).dump(),
         {},
         50058,
         "failbackDelay: a whole number from 0 to 299"},
        {"a delay too long",
         team({{"name", "U"}, {"type", "failsafe"}, {"members", {kA1}}, {"failbackDelay", 300}}).dump(),
         {"--prune"},
         50048,
         "failbackDelay: a whole number from 0 to 299"},
        {"YAML: a key twice",
         "version: 1\nteams: []\nteams: []\n",
         {"--prune"},
         50058,
         "is given twice in one mapping"},
        {"YAML: a delay too long",
         std::string("version: 1\nteams:\n  - name: U\n    type: failsafe\n    members: [\"") + kA1 +
             "\"]\n    failbackDelay: 300\n",
         {"--prune"},
         50048,
         "failbackDelay: a whole number from 0 to 299"},
        {"YAML: broken", "version: 1\nteams:\n  - name: U\n   type: failsafe\n", {}, 50058, "bad.json line 4, column"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        // The YAML rows are written to bad.json too, and they must still get the messages about
        // YAML mappings. The document's text and not the file's ending has to decide how it is
        // read.
        fs::path file = dir_ / "bad.json";
        // Opening the stream empties the file first, so a short document is not followed by the
        // rest of a longer one from the row before.
        std::ofstream(file) << row.document;
        Outcome said;
        // Apply expects status 2 here and also checks that the answer on standard output is JSON,
        // even when the document itself could not be parsed.
        json refused = Apply(file, row.options, 2, &said);
        EXPECT_EQ(refused["code"], row.code) << refused.dump(2);
        EXPECT_EQ(refused["changed"], false);
        EXPECT_EQ(refused["plan"], json::array());
        // Stops the test before the first problem is looked up in an empty list.
        ASSERT_FALSE(refused["problems"].empty());
        EXPECT_NE(refused["problems"][0]["text"].get<std::string>().find(row.says), std::string::npos)
            << refused.dump(2);
        EXPECT_NE(said.err.find("cannot be applied; nothing was changed"), std::string::npos) << said.Said();
        // Compared after each row, so the row that let a change through is the one named in the
        // failure.
        EXPECT_EQ(Export(), before);
    }
}

TEST_F(ApplyTest, AStepThatFailsRollsTheMachineBack) {
    BuildEveryKind();
    json document = Export();
    // A deletion, a rename, a new team with VLANs, a VLAN change, properties.
    document["teams"].erase(2);
    // The erase above took out Spread, so Uplink is still entry 0. Extra, pushed below, uses
    // kPart1, which belongs to Spread: it can be made only once Spread is gone, and the rollback
    // has to give that adapter back.
    document["teams"][0]["name"] = "Uplink-A";
    document["teams"][0]["vlans"][1]["id"] = 12;
    document["teams"][0]["properties"] = {{"*JumboPacket", 4088}};
    document["teams"].push_back(
        {{"name", "Extra"}, {"type", "failsafe"}, {"members", {kPart1}}, {"vlans", {{{"id", 30}}, {{"id", 31}}}}});
    fs::path file = Write("changes.json", document);
    json before = Export();
    // after is the number of matching calls let through before the fault strikes, and step is the
    // failing step counted from 1. For the new team's VLANs after is 1: the call for id 30
    // succeeds and the one for id 31 fails, as step 7 of 8.
    struct Row {
        const char* quirk;
        std::string call;
        int after;
        int step;
        const char* says;
    } rows[] = {
        {"the first step", "NotifyObject::ZvUiDestroyTeam", 0, 1, "; nothing had been changed"},
        {"the rename", "NotifyObject::ZvUiModifyTeam", 0, 2, "the machine was rolled back to where it started"},
        {"the second VLAN of the new team", "NotifyObject::ZvUiAddVirtual", 1, 7,
         "the machine was rolled back to where it started"},
        {"the last step, after a deletion", "NotifyObject::ZvUiSetTeamProperties", 0, 8,
         "the machine was rolled back to where it started"},
    };
    // A team put back is the one that was there, id included.
    auto ids = [&] {
        // Collects the teams' ids from the list command. They are sorted because a deleted team
        // that is put back comes at the end of the list, and its new place is not a fault here.
        std::vector<std::string> list;
        for (const json& t : json::parse(Zv({"--json", "list"}).out)["teams"]) list.push_back(t["id"]);
        std::sort(list.begin(), list.end());
        return list;
    };
    std::vector<std::string> idsBefore = ids();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        // The fault strikes a single call, so the rollback's own calls to the service go through.
        // One that lasted would test a rollback that fails, which is another case.
        Sim({"fault", "add", row.call, "--hresult", "0x80004005", "--times", "once", "--after",
             std::to_string(row.after)});
        Outcome said;
        json failed = Apply(file, {"--prune"}, 1, &said);
        EXPECT_EQ(failed["changed"], false) << failed.dump(2);
        // A failure at the first step counts as rolled back too, though there was nothing to undo.
        // Only the message on standard error tells the two cases apart.
        EXPECT_EQ(failed["rolledBack"], true);
        EXPECT_EQ(failed["failedStep"], row.step);
        // The answer lists the full plan of eight steps whichever of them failed; failedStep tells
        // how far it got.
        EXPECT_EQ(failed["plan"].size(), 8u);
        EXPECT_NE(failed["code"], 50000);
        EXPECT_NE(said.err.find(row.says), std::string::npos) << said.Said();
        // Both sides are sorted by name, since Spread, deleted in step 1 and put back, is now last
        // in the list.
        EXPECT_EQ(Sorted(Export()), Sorted(before));
        EXPECT_EQ(ids(), idsBefore);
        // Removes a fault that was not used up, so that it cannot strike in the next row or in the
        // final apply.
        Sim({"fault", "clear"});
    }
    // Without a fault the same document applies.
    EXPECT_EQ(Apply(file, {"--prune"})["code"], 50000);
}

// Every call the teaming service is asked during an apply, failed once in turn: the apply is
// done, or the machine is as it was and the failure said.
TEST_F(ApplyTest, EachServiceCallFailedOnceLeavesAllOrNothing) {
    // The machine and the document are chosen so that one apply needs many kinds of service call:
    // a rename, a retag, changed properties, a deletion and a new team with a VLAN.
    Must({"create", "--name", "Uplink", "--type", "failsafe", "--member", kA1, "--member", kA2, "--primary", kA1});
    Must({"add-vlan", "Uplink", "--id", "10", "--name", "Sales"});
    Must({"create", "--name", "Spare", "--type", "slb", "--member", kPart1});
    json before = Export();
    json wanted = before;
    wanted["teams"][0]["name"] = "Uplink-A";
    wanted["teams"][0]["vlans"][1]["id"] = 11;
    wanted["teams"][0]["properties"] = {{"*JumboPacket", 9014}};
    // Replaces Spare in the document. With --prune the apply then deletes Spare and makes Trunk.
    wanted["teams"][1] = {{"name", "Trunk"}, {"type", "static"}, {"members", {kA3}}, {"vlans", {{{"id", 30}}}}};
    fs::path file = Write("wanted.json", wanted);
    fs::path pristine = KeepState();
    // What the apply makes when nothing fails.
    fs::path clean = dir_ / "clean";
    // The undisturbed result is made on a copy, so state_ still holds the starting machine.
    fs::copy(state_, clean, fs::copy_options::recursive);
    Apply(file, {"--prune"}, 0, clean);
    json after = Sorted(Export(clean));
    int failures = 0;
    // n is the number of service calls let through before one fails: 0 fails the first call, 1 the
    // second, and so on. The loop has no fixed end because the number of calls is not known here;
    // it stops once the fault is not reached.
    for (int n = 0;; ++n) {
        SCOPED_TRACE("service call " + std::to_string(n));
        // A round may have left the machine changed, so each one starts again from the same copy.
        // Otherwise call n would not be the same call in the next round.
        BackTo(pristine);
        Sim({"fault", "add", "NotifyObject::*", "--hresult", "0x80004005", "--times", "once", "--after",
             std::to_string(n)});
        // Run directly and not through Apply, which wants the exit status named beforehand; here
        // both 0 and 1 can be right.
        Outcome said = Zv({"--json", "apply", file.string(), "--prune"});
        // A fault still there was never reached: every call has had its turn.
        Outcome faults = Run("zvsim", {"fault", "list"}, state_);
        // A fault meant for one call is gone from the list once it has struck. If it is still
        // there, the apply finished with fewer than n + 1 calls and must have succeeded.
        if (faults.out.find("NotifyObject::*") != std::string::npos) {
            EXPECT_EQ(said.status, 0) << said.Said();
            break;
        }
        // The fault struck and the apply succeeded all the same. That is allowed, but the machine
        // must then match the undisturbed result in full.
        if (said.status == 0) {
            EXPECT_EQ(Sorted(Export()), after);
            continue;
        }
        ++failures;
        EXPECT_EQ(said.status, 1) << said.Said();
        EXPECT_EQ(Sorted(Export()), Sorted(before)) << said.Said();
        json answer = json::parse(said.out);
        // A call can also fail before a step has begun, and the answer then has no rolledBack key.
        // What holds in both cases, an unchanged machine, is checked above.
        if (answer.contains("rolledBack")) {
            EXPECT_EQ(answer["rolledBack"], true) << said.Said();
            EXPECT_EQ(answer["changed"], false) << said.Said();
            bool told = said.err.find("rolled back to where it started") != std::string::npos ||
                        said.err.find("nothing had been changed") != std::string::npos;
            EXPECT_TRUE(told) << said.Said();
        }
        // Ends the test if the fault is struck again and again without end, for example when a
        // failed call is repeated without a limit.
        ASSERT_LT(n, 400) << "the apply never ends";
    }
    // Guards against a loop that proves nothing: if the fault were not reached at n = 0, the loop
    // would end at once and the test would pass without a single failure.
    EXPECT_GT(failures, 10);
}

// A rollback puts back the VLAN the apply removed with its own id and place, so the check that
// follows finds the team as it was and says so.
TEST_F(ApplyTest, ARollbackOfARemovedVlanIsReportedAsARollback) {
    Must({"create", "--name", "Keep", "--type", "failsafe", "--member", kA1});
    Must({"add-vlan", "Keep", "--id", "10", "--name", "Sales"});
    // The raw text of the list is kept, so the comparison at the end covers ids, order and each
    // other value it prints.
    std::string listed = Zv({"--json", "list"}).out;
    json document = Export();
    // Erasing the entry makes the apply remove that VLAN, and the changed property adds a later
    // step. That later step is the one made to fail, so the removal has already been done and must
    // be undone.
    document["teams"][0]["vlans"].erase(0);
    document["teams"][0]["properties"] = {{"*JumboPacket", 9014}};
    fs::path file = Write("drop.json", document);
    Sim({"fault", "add", "NotifyObject::ZvUiSetTeamProperties", "--error", "5", "--times", "once"});
    Outcome said;
    json failed = Apply(file, {}, 1, &said);
    EXPECT_EQ(failed["rolledBack"], true) << said.Said();
    EXPECT_EQ(failed["changed"], false);
    // putBack names the team the rollback had to restore. notRestored is left out of the answer
    // altogether when nothing is missing, so its absence is checked and not an empty list.
    EXPECT_EQ(failed["undo"]["putBack"], json::array({"Keep"}));
    EXPECT_FALSE(failed.contains("notRestored"));
    EXPECT_EQ(Zv({"--json", "list"}).out, listed) << "the VLAN came back with another id or place";
}

// A document comes from a regular file or standard input, at most 16 MB; anything else is refused
// at once, with the reason in the answer.
TEST_F(ApplyTest, InputsThatAreNotADocumentAreRefusedAtOnce) {
    fs::path fifo = dir_ / "fifo";
    // The FIFO has no writer, so opening it for reading in the usual way would block for good. The
    // program has to look at the kind of file before it waits on it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        const char* quirk;
        fs::path path;
        const char* says;
    } rows[] = {
        {"a FIFO, never waited on", fifo, "is not a regular file"},
        {"a device that never ends", "/dev/zero", "is not a regular file"},
        {"a folder", dir_, "is a folder, not a document"},
        {"missing", dir_ / "none.json", "cannot be read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        json refused = Apply(row.path, {}, 2);
        // All four rows share one code; the text of the first problem is what tells them apart.
        EXPECT_EQ(refused["code"], 50034) << refused.dump(2);
        EXPECT_EQ(refused["changed"], false);
        EXPECT_NE(refused["problems"][0]["text"].get<std::string>().find(row.says), std::string::npos)
            << refused.dump(2);
    }
    // Standard input is read up to the limit and no further.
    std::string command = Quote((fs::canonical("/proc/self/exe").parent_path() / "zvteam").string()) + " --state " +
                          Quote(state_.string()) + " apply - </dev/zero 2>" + Quote((dir_ / "err").string());
    // The command is built by hand because Run ties standard input to /dev/null. /dev/zero has no
    // end, so the program ending at all shows that it stops reading at its limit.
    int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(Slurp(dir_ / "err").find("standard input cannot be read: it is larger than 16 MB"), std::string::npos);
}

// A team the document never names is never touched: not by the steps, not by the rollback.
TEST_F(ApplyTest, ARollbackUndoesOnlyItsOwnSteps) {
    Must({"create", "--name", "A", "--type", "failsafe", "--member", kA1});
    Must({"create", "--name", "Bystander", "--type", "failsafe", "--member", kA2});
    Must({"add-vlan", "Bystander", "--id", "5", "--name", "Prod"});
    Outcome listed = Zv({"--json", "list"});
    // Bystander was made second, so it is entry 1. The entry is taken from the list command, whose
    // answer also holds the team's id; a team deleted and made again would differ.
    json bystander = json::parse(listed.out)["teams"][1];
    json document = Export();
    // Without --prune a team the document leaves out stays as it is. The rename and VLAN 7 concern
    // team A alone.
    document["teams"].erase(1);
    document["teams"][0]["name"] = "A2";
    document["teams"][0]["vlans"].push_back({{"id", 7}});
    fs::path file = Write("a.json", document);
    // The fault lasts for three calls, so it is still active when the rollback starts. A rollback
    // that added VLANs again, Bystander's for instance, would run into it and could not report a
    // full restore.
    Sim({"fault", "add", "NotifyObject::ZvUiAddVirtual", "--error", "5", "--times", "3"});
    Outcome said;
    json failed = Apply(file, {}, 1, &said);
    EXPECT_EQ(failed["rolledBack"], true) << said.Said();
    EXPECT_EQ(failed["changed"], false);
    EXPECT_EQ(failed["undo"]["putBack"], json::array({"A"}));
    json after = json::parse(Zv({"--json", "list"}).out)["teams"];
    ASSERT_EQ(after.size(), 2u);
    // A is still first in the list: it got its old name back in place and was not deleted and made
    // again, which would have put it last.
    EXPECT_EQ(after[0]["name"], "A");
    EXPECT_EQ(after[1], bystander) << "the team the document does not name was touched";
}

// A member that cannot join is named: refused before anything is changed when its device is gone.
TEST_F(ApplyTest, AMemberThatCannotJoinIsNamed) {
    Must({"create", "--name", "Keep", "--type", "failsafe", "--member", kA1, "--member", kA2});
    // The device goes while Keep still lists it as a member. The first document drops it from Keep
    // and puts it into New, so it is refused for being absent and not for belonging to another
    // team.
    Sim({"adapter", "remove", kA2});
    json before = Export();
    fs::path file = Write("keep.json", json{{"version", 1},
                                            {"teams",
                                             {{{"name", "Keep"}, {"type", "failsafe"}, {"members", {kA1}}},
                                              {{"name", "New"}, {"type", "failsafe"}, {"members", {kA3, kA2}}}}}});
    json refused = Apply(file, {}, 2);
    EXPECT_EQ(refused["code"], 50018) << refused.dump(2);
    // The full text is compared here, not a part of it, since the message must name the adapter.
    EXPECT_EQ(refused["problems"][0]["text"],
              "\"" + std::string(kA2) + "\" is not present on this machine: it cannot join a team");
    EXPECT_EQ(Export(), before);
    // Dropping the member whose device is gone comes last, after every step that could fail.
    fs::path drop =
        Write("drop.json", json{{"version", 1},
                                {"teams",
                                 {{{"name", "Keep"},
                                   {"type", "failsafe"},
                                   {"members", {kA1}},
                                   {"vlans", {{{"name", "Vlan0"}, {"id", 0}, {"tagged", false}}, {{"id", 9}}}}}}}});
    // Strikes the step that adds VLAN 9, which is planned before the absent member is dropped.
    Sim({"fault", "add", "NotifyObject::ZvUiAddVirtual", "--error", "5", "--times", "once"});
    json failed = Apply(drop, {}, 1);
    // An absent adapter cannot join a team again, so its removal could not be undone by a later
    // rollback. That is why it comes last here, while an ordinary member swap removes the old
    // member first.
    EXPECT_EQ(failed["plan"].back()["action"], "remove-member") << failed.dump(2);
    EXPECT_EQ(failed["rolledBack"], true) << failed.dump(2);
    // The absent adapter is still a member of Keep, as it was before either apply.
    EXPECT_EQ(Export(), before);
}

// With the lock held by another client apply changes nothing, and says so.
TEST_F(ApplyTest, ALockHeldElsewhereIsNoChange) {
    // With no retries apply gives up at the first refusal, and the test does not depend on how
    // long the lock is held.
    Must({"settings", "--lock-retries", "0"});
    fs::path file =
        Write("one.json", json{{"version", 1}, {"teams", {{{"name", "U"}, {"type", "failsafe"}, {"members", {kA1}}}}}});
    Sim({"lock", "hold", "30", "--holder", "Backup Agent"});
    Outcome said;
    json answer = Apply(file, {}, 1, &said);
    EXPECT_EQ(answer["code"], 50039);
    EXPECT_EQ(answer["changed"], false);
    // No step was begun, so the key must be missing and not false: a false value would say that a
    // rollback had failed.
    EXPECT_EQ(answer.count("rolledBack"), 0u);
    EXPECT_NE(said.err.find("the lock is held by Backup Agent; nothing was changed"), std::string::npos) << said.Said();
}

// An apply held between its steps (strace delays it after its first step): a program that goes
// through the lock waits for the apply to end, and one that changes the machine from outside
// makes the apply's next step fail; the apply undoes its own steps and the other change stays.
TEST_F(ApplyTest, AnApplyHeldBetweenStepsKeepsWhatOthersDid) {
    // The test needs strace to hold the program at a chosen system call. Where it is not installed
    // the test is skipped and not counted as passed.
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    Must({"create", "--name", "Uplink", "--type", "failsafe", "--member", kA1});
    // A rename first, then a team made of the adapter the other program may take out.
    fs::path file = Write("two.json", json{{"version", 1},
                                           {"teams",
                                            {{{"name", "Uplink-A"}, {"type", "failsafe"}, {"members", {kA1}}},
                                             {{"name", "Second"}, {"type", "failsafe"}, {"members", {kA3}}}}}});
    fs::path pristine = KeepState();
    fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    // The moment to hold it: as the second step takes the write lock and looks at the state file,
    // the second such look after the apply's record is written, counted among all its stats.
    fs::path traced = dir_ / "traced";
    // The measuring run really applies the document, so it works on a copy and leaves state_ as it
    // was.
    fs::copy(state_, traced, fs::copy_options::recursive);
    // The leak check of AddressSanitizer does not work in a traced process, so it is switched off.
    // Only newfstatat and renameat are traced: the first is the call to be delayed, the second
    // shows when the record is put in place.
    std::string trace = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o " + Quote((dir_ / "trace").string()) +
                        " -e trace=newfstatat,renameat " + Quote((bin / "zvteam").string()) + " --state " +
                        Quote(traced.string()) + " apply " + Quote(file.string()) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(trace.c_str()), 0);
    // stats numbers the newfstatat calls from 1, looks counts those on state.json after the
    // record, and hold is the number to stop at. If the record appears after call 40, and calls 41
    // and 43 look at state.json, then hold becomes 43.
    int stats = 0, looks = 0, hold = 0;
    bool recorded = false;
    std::ifstream lines(dir_ / "trace");
    for (std::string line; std::getline(lines, line) && hold == 0;) {
        // The record counts as written when a rename gives it the name intent.json. Looks at
        // state.json before that belong to the preparation and not to a step.
        if (line.find(" renameat(") != std::string::npos && line.find("intent.json\"") != std::string::npos)
            recorded = true;
        if (line.find(" newfstatat(") == std::string::npos) continue;
        ++stats;
        // looks grows only when both conditions before it are true, so earlier looks at state.json
        // are numbered in stats but not counted here.
        if (recorded && line.find("state.json\"") != std::string::npos && ++looks == 2) hold = stats;
    }
    // Zero means the moment was not found, for instance because the program makes other system
    // calls than expected. The trace is printed, since without this number the rest of the test
    // would hold nothing.
    ASSERT_GT(hold, 0) << Slurp(dir_ / "trace");
    struct Row {
        const char* quirk;
        std::vector<std::string> other;  // zvteam or zvsim, and its arguments
        int applyStatus;
        std::vector<std::string> teams;  // afterwards
    } rows[] = {
        {"a program that takes the lock waits",
         {"zvteam", "create", "--name", "Other", "--type", "failsafe", "--member", kA2},
         0,
         {"Uplink-A", "Second", "Other"}},
        {"a device taken out from outside fails the apply", {"zvsim", "adapter", "remove", kA3}, 1, {"Uplink"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        BackTo(pristine);
        // The same apply again, with its newfstatat call number hold delayed on entry by 1,500,000
        // microseconds, or 1.5 seconds. Counting works only if both runs make the same calls, so
        // this one starts from the same state.
        std::string apply =
            "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e inject=newfstatat:delay_enter=1500000:when=" +
            std::to_string(hold) + " " + Quote((bin / "zvteam").string()) + " --state " + Quote(state_.string()) +
            " --json apply " + Quote(file.string()) + " >" + Quote((dir_ / "applied").string()) + " 2>&1 &";
        // The command ends in an ampersand, so the shell returns at once. The status 0 says that
        // the apply was started, not that it succeeded.
        ASSERT_EQ(std::system(apply.c_str()), 0);
        // After 0.7 seconds the apply should have reached its 1.5 second hold, which leaves the
        // other program time to act in the middle of it.
        usleep(700000);
        Outcome other = Run(row.other[0], std::vector<std::string>(row.other.begin() + 1, row.other.end()), state_);
        EXPECT_EQ(other.status, 0) << other.Said();
        // The apply's answer is written when it ends.
        for (int i = 0; i < 100 && Slurp(dir_ / "applied").find("\"code\"") == std::string::npos; ++i) usleep(100000);
        usleep(200000);
        std::string text = Slurp(dir_ / "applied");
        // Standard error goes to the same file, so the text is cut to what lies between the first
        // and the last brace. The cut at the end comes first and leaves the position of the first
        // brace unchanged.
        json answer = json::parse(text.substr(0, text.rfind('}') + 1).substr(text.find('{')));
        // The exit status of the background process is not seen, so the code in the answer stands
        // for it: success must go with an expected status of 0.
        EXPECT_EQ(answer["code"] == 50000, row.applyStatus == 0) << text;
        if (row.applyStatus != 0) {
            EXPECT_EQ(answer["rolledBack"], true) << text;
            EXPECT_NE(answer["detail"].get<std::string>().find(kA3), std::string::npos) << text;
        }
        json listed = json::parse(Zv({"--json", "list"}).out);
        std::vector<std::string> names;
        for (const json& t : listed["teams"]) names.push_back(t["name"]);
        // The order matters. Other comes after Second, which shows that the waiting program got
        // its turn when the apply had finished.
        EXPECT_EQ(names, row.teams);
    }
}

// An apply that loses the race for the lock: its document was checked against the machine before
// another program's change, and it takes the lock after it. It checks again under the lock and
// plans from what the machine holds now, as a later apply would: never a step planned on what was
// there before (a second team of the same members, which would fail and be rolled back).
TEST_F(ApplyTest, AnApplyThatWaitedForTheLockPlansFromWhatIsThereNow) {
    struct Row {
        const char* quirk;
        json team;                        // the document's one team
        std::vector<std::string> winner;  // zvteam, while the apply waits
        const char* plan;                 // the one step planned under the lock, or empty: none
        std::vector<std::string> teams;
    } rows[] = {
        {"the same team made first: nothing left to do",
         {{"name", "Other"}, {"type", "failsafe"}, {"members", {kA2}}},
         {"create", "--name", "Other", "--type", "failsafe", "--member", kA2},
         "",
         {"Other"}},
        // As on a machine that had it before: the team of those members takes the document's name.
        {"its member put into a team it does not name: that team is the one to change",
         {{"name", "New"}, {"type", "failsafe"}, {"members", {kA2}}},
         {"create", "--name", "Mine", "--type", "failsafe", "--member", kA2},
         "modify-team",
         {"New"}},
    };
    fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        // Each row needs a machine without teams, and the next command makes one.
        fs::remove_all(state_);
        // Twenty retries let the apply outlast the winner's change. With too few it would give up
        // on the lock and not reach the planning that is tested here.
        Must({"settings", "--lock-retries", "20"});
        fs::path file = Write("doc.json", json{{"version", 1}, {"teams", {row.team}}});
        // Clears what the previous row wrote, so that old output is not there to be taken for this
        // row's when the race begins.
        for (const char* f : {"applied", "applied.err"}) fs::remove(dir_ / f);
        // The shell appends the apply's exit status as the last line of applied.err, because the
        // command is handed over to be run elsewhere and its status does not come back here.
        std::string apply = "TMPDIR=" + Quote(dir_.string()) + " " + Quote((bin / "zvteam").string()) + " --state " +
                            Quote(state_.string()) + " -v --json apply " + Quote(file.string()) + " >" +
                            Quote((dir_ / "applied").string()) + " 2>" + Quote((dir_ / "applied.err").string()) +
                            " </dev/null; echo $? >>" + Quote((dir_ / "applied.err").string());
        // The winner's change is handed over as a callback, to be made while the apply is waiting.
        // Both results are checked below: without a held lock and a refused apply there was no
        // race, and the rest would prove nothing.
        zvtest::RaceOutcome race =
            zvtest::RaceForTheLock(state_, apply, dir_ / "applied.err", [&] { Must(row.winner); });
        ASSERT_TRUE(race.locked);
        EXPECT_TRUE(race.loserRefused);
        std::string err = Slurp(dir_ / "applied.err");
        // Reads the last line, the exit status. Starting at size - 2 skips the final newline: in
        // "x\n0\n", four characters, the search goes back from index 2, finds the newline at 1,
        // and the text from index 2 on is 0.
        EXPECT_EQ(std::atoi(err.substr(err.find_last_of('\n', err.size() - 2) + 1).c_str()), 0) << err;
        // With exceptions off, text that is not JSON gives a value that is not an object, so the
        // next line can fail with the output shown.
        json answer = json::parse(Slurp(dir_ / "applied"), nullptr, false);
        ASSERT_TRUE(answer.is_object()) << Slurp(dir_ / "applied");
        // Planned from what the machine held under the lock: one step at most, and none fails.
        EXPECT_EQ(answer["code"], 50000) << answer.dump(2);
        // An empty plan string means that no step is expected, so changed must then be false and
        // the plan empty.
        EXPECT_EQ(answer["changed"], *row.plan != 0) << answer.dump(2);
        EXPECT_EQ(answer["plan"].size(), *row.plan ? 1u : 0u) << answer.dump(2);
        if (*row.plan) {
            EXPECT_EQ(answer["plan"][0]["action"], row.plan) << answer.dump(2);
        }
        json listed = json::parse(Zv({"--json", "list"}).out);
        std::vector<std::string> names;
        for (const json& t : listed["teams"]) names.push_back(t["name"]);
        // In the second row the result is New alone. Had apply kept its first plan, it would have
        // tried to make a second team of the same adapter beside Mine.
        EXPECT_EQ(names, row.teams);
    }
}

// Export writes where save writes: a new path or a regular file, never the machine's own files, a
// device, FIFO or folder; through a link only to a regular file.
TEST_F(ApplyTest, ExportTakesTheTargetsSaveTakes) {
    Must({"create", "--name", "Uplink", "--type", "failsafe", "--member", kA1});
    fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Links of three kinds are needed: to a FIFO, to a path whose folder does not exist, and to a
    // regular file. The last alone may be written through.
    fs::create_symlink(fifo, dir_ / "to-fifo");
    fs::create_symlink(dir_ / "none" / "x", dir_ / "dangling");
    std::ofstream(dir_ / "old.json") << "old";
    fs::create_symlink(dir_ / "old.json", dir_ / "to-old");
    struct Row {
        const char* quirk;
        fs::path target;
        const char* reason;  // empty: written
    } rows[] = {
        {"the machine's state", state_ / "state.json", "machine-file"},
        {"the machine's lock", state_ / "netcfg.lock", "machine-file"},
        {"the state lock", state_ / "state.lock", "machine-file"},
        {"a device", "/dev/null", "not-a-file"},
        {"a FIFO", fifo, "not-a-file"},
        {"a link to a FIFO", dir_ / "to-fifo", "not-a-file"},
        {"a link to nothing", dir_ / "dangling", "not-a-file"},
        {"a folder", dir_, "folder"},
        {"a missing folder", dir_ / "none" / "x.json", "no-folder"},
        {"a new file", dir_ / "new.json", ""},
        {"a link to a regular file", dir_ / "to-old", ""},
    };
    // One of the targets is this very file, so its text is kept to show that the refusal left it
    // untouched.
    std::string stateBefore = Slurp(state_ / "state.json");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        Outcome run = Zv({"--json", "export", row.target.string()});
        json answer = json::parse(run.out);
        // An empty reason marks a target that must be written. What was written through the link
        // is compared after the loop.
        if (*row.reason == 0) {
            EXPECT_EQ(run.status, 0) << run.Said();
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.Said();
        EXPECT_EQ(answer["code"], 50034);
        EXPECT_EQ(answer["reason"], row.reason) << run.Said();
    }
    // The FIFO and the link must still be what they were: a program that wrote a new file and
    // renamed it over the target would have replaced them. The content has to arrive in old.json,
    // behind the link.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(dir_ / "to-old"));
    EXPECT_EQ(json::parse(Slurp(dir_ / "old.json")), Export());
    EXPECT_EQ(Slurp(state_ / "state.json"), stateBefore);
}

// The state directory's files are never followed through links or waited on, and a directory that
// cannot be used is refused at once with the reason.
TEST_F(ApplyTest, AStateDirectoryThatCannotBeUsedIsRefusedWithTheReason) {
    // The first program run makes the state directory; SetUp only chooses its path. Without this
    // KeepState would have nothing to copy and would throw.
    Must({"list"});
    fs::path outside = dir_ / "outside";
    // spoil breaks a good state directory in one way, and says is the expected reason with STATE
    // in place of its path. The row that gives the directory to uid 65534 needs the right to
    // change owners, which on Linux an ordinary user does not have.
    struct Row {
        const char* quirk;
        std::function<void()> spoil;
        const char* says;
    } rows[] = {
        {"read-only", [&] { fs::permissions(state_, fs::perms::owner_write, fs::perm_options::remove); },
         "the state directory STATE is read-only"},
        {"another user's", [&] { ASSERT_EQ(chown(state_.c_str(), 65534, 65534), 0); },
         "the state directory STATE belongs to another user (uid 65534)"},
        {"a lock file that is a link",
         [&] {
             // The file has to go first, since a link cannot be made where a name already exists.
             // The link's target does not exist, so opening it with leave to create would make a
             // file outside the state directory.
             fs::remove(state_ / "state.lock");
             fs::create_symlink(outside, state_ / "state.lock");
         },
         "STATE/state.lock is a symbolic link, which the machine does not follow"},
        {"the network-configuration lock a link",
         [&] {
             fs::remove(state_ / "netcfg.lock");
             fs::create_symlink(outside, state_ / "netcfg.lock");
         },
         "STATE/netcfg.lock is a symbolic link, which the machine does not follow"},
        {"a state file that is a FIFO",
         [&] {
             fs::remove(state_ / "state.json");
             ASSERT_EQ(mkfifo((state_ / "state.json").c_str(), 0600), 0);
         },
         "STATE/state.json is not a regular file"},
    };
    fs::path pristine = KeepState();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        BackTo(pristine);
        row.spoil();
        // The path is known only at run time, so the five characters of STATE are replaced by it
        // here. Each row has the word once.
        std::string says = row.says;
        says.replace(says.find("STATE"), 5, state_.string());
        // One command that reads and one that changes: both must be refused, as even a list uses
        // the state directory.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"list"}, {"create", "--name", "X", "--type", "failsafe", "--member", kA1}}) {
            Outcome run = Zv(args);
            EXPECT_EQ(run.status, 1) << run.Said();
            EXPECT_NE(run.err.find("zvteam: the machine cannot be used: " + says), std::string::npos) << run.Said();
        }
        // The links point at this path. If it exists, a program followed one of them and made the
        // file.
        EXPECT_FALSE(fs::exists(outside)) << "a file was made outside the state directory";
        // Gives the owner's write permission back after the read-only row. Without it an ordinary
        // user could not empty the directory, neither for the next row nor in TearDown.
        fs::permissions(state_, fs::perms::owner_all, fs::perm_options::add);
    }
}

// A change that waits for its confirmation: undone at the deadline by zvteam's own process with
// nothing else running, kept by zvteam confirm, and undone by a program started after the
// deadline when that process is gone.
TEST_F(ApplyTest, AConfirmedChangeIsKeptAndAnUnconfirmedOneUndone) {
    Must({"create", "--name", "Uplink", "--type", "failsafe", "--member", kA1});
    json before = Export();
    json document = before;
    document["teams"][0]["name"] = "Uplink-A";
    document["teams"].push_back({{"name", "New"}, {"type", "failsafe"}, {"members", {kA3}}});
    fs::path file = Write("pending.json", document);
    // The team names as the state file has them, read without any program of ours.
    auto stored = [&] {
        // Running zvteam to get the names would spoil the test, because a program started after
        // the deadline undoes the change itself. The file shows what was done without such help.
        json state = json::parse(Slurp(state_ / "state.json"));
        std::vector<std::string> names;
        for (const json& t : state["teams"]) names.push_back(t["name"]);
        return names;
    };
    struct Row {
        const char* quirk;
        bool confirm;
        bool killWatcher;
        std::vector<std::string> after;
    } rows[] = {
        {"no confirm: undone at the deadline", false, false, {"Uplink"}},
        {"confirmed: kept", true, false, {"Uplink-A", "New"}},
        {"its process gone: undone by the next program", false, true, {"Uplink"}},
    };
    fs::path pristine = KeepState();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        BackTo(pristine);
        // Apply returns while the change is still waiting; the two seconds run on in a process of
        // their own, whose id is in the answer.
        json answer = Apply(file, {"--confirm-timeout", "2"});
        EXPECT_EQ(answer["changed"], true);
        EXPECT_EQ(answer["pending"]["seconds"], 2) << answer.dump(2);
        // The change takes effect at once. Confirming only decides whether it stays.
        EXPECT_EQ(stored(), (std::vector<std::string>{"Uplink-A", "New"}));
        if (row.confirm) {
            Outcome confirmed = Zv({"--json", "confirm"});
            EXPECT_EQ(confirmed.status, 0) << confirmed.Said();
            EXPECT_EQ(json::parse(confirmed.out)["confirmed"], true);
        }
        if (row.killWatcher) {
            // SIGKILL cannot be caught, so the process gets no chance to undo the change or to
            // tidy up before it ends.
            ASSERT_EQ(kill(answer["pending"]["watcher"].get<pid_t>(), SIGKILL), 0);
        }
        // 3.2 seconds is the deadline of 2 plus 1.2 to spare for the undo itself.
        usleep(3200000);
        if (row.killWatcher) {
            EXPECT_EQ(stored(), (std::vector<std::string>{"Uplink-A", "New"})) << "undone without its process";
            // A plain list is enough: the overdue change is undone before the program goes on, and
            // standard error says so.
            Outcome next = Zv({"list"});
            EXPECT_NE(next.err.find("was not confirmed in time; it was undone"), std::string::npos) << next.Said();
        }
        EXPECT_EQ(stored(), row.after);
        if (!row.confirm) {
            // The names alone could match by chance, so the whole export is compared with the one
            // from before the apply.
            EXPECT_EQ(Export(), before);
            EXPECT_EQ(Zv({"confirm"}).status, 1) << "nothing is left to confirm";
        }
    }
}

// add-vlan answers with the VLAN it made also when a reboot completes it, and a failed add-vlan
// --adapter leaves no hidden Vlan team behind.
TEST_F(ApplyTest, AddVlanAnswersWithWhatItMadeAndLeavesNothingHalfMade) {
    Must({"create", "--name", "Uplink", "--type", "failsafe", "--member", kA1});
    struct Row {
        const char* quirk;
        std::vector<std::string> args;
    } rows[] = {
        {"a team's VLAN", {"add-vlan", "Uplink", "--id", "10"}},
        {"an adapter's VLAN", {"add-vlan", "--adapter", kTenGig, "--id", "20"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        // This fault does not refuse the call: the VLAN is made and the service asks for a reboot.
        // Hence the exit status 3 and not 1.
        Sim({"fault", "add", "NotifyObject::ZvUiAddVirtual", "--reboot", "--times", "once"});
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        Outcome run = Zv(args);
        EXPECT_EQ(run.status, 3) << run.Said();
        json answer = json::parse(run.out);
        EXPECT_EQ(answer["code"], 50044);
        // A script needs the VLAN's data even when a reboot is due, so the answer must hold it
        // beside the reboot code.
        EXPECT_TRUE(answer.contains("vlan")) << run.Said();
    }
    // The VLAN is refused and the hidden team's own removal fails: zvteam removes the team.
    Sim({"fault", "add", "NotifyObject::ZvUiAddVirtual", "--error", "5", "--times", "once"});
    // Both faults strike once. The first refuses the VLAN, the second fails the first attempt to
    // remove the team made for it, and a second attempt then goes through.
    Sim({"fault", "add", "NotifyObject::ZvUiDestroyTeam", "--error", "5", "--times", "once"});
    Outcome failed = Zv({"--json", "add-vlan", "--adapter", kCna, "--id", "30"});
    EXPECT_EQ(failed.status, 1) << failed.Said();
    EXPECT_NE(json::parse(failed.out)["detail"].get<std::string>().find("was deleted again"), std::string::npos)
        << failed.Said();
    json listed = json::parse(Zv({"--json", "list"}).out);
    // The team is looked for by name, since a Vlan team carries its adapter's name. The list is
    // not empty: Uplink and the team made for the 10G adapter above are still there.
    for (const json& team : listed["teams"]) EXPECT_NE(team["name"], kCna) << "a half-made Vlan team is left";
}

}  // namespace
