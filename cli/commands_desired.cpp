// export and apply: the teaming configuration as a document, and a machine made to match one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/apply_plan.h"
#include "cli/apply_rollback.h"
#include "cli/commands.h"
#include "cli/desired_machine.h"
#include "cli/desired_state.h"

namespace zvcli {

namespace {

using namespace desired;
using ojson = nlohmann::ordered_json;

// A new file beside the target, moved over it once complete: a failed export leaves an older
// document as it was.
std::string WriteWhole(const std::string& path, const std::string& text) {
    std::string staging = path + ".XXXXXX";
    int fd = mkstemp(staging.data());
    if (fd < 0) return std::strerror(errno);
    mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    int error = ok ? 0 : errno;
    ok = ok && fsync(fd) == 0;
    if (close(fd) != 0 && ok) ok = false;
    if (ok && std::rename(staging.c_str(), path.c_str()) == 0) return "";
    if (error == 0) error = errno;
    unlink(staging.c_str());
    return std::strerror(error != 0 ? error : EIO);
}

int RunExport(Session& session, const Args& args) {
    session.Open();
    MachineState machine;
    if (tvvt::ResultCode r = ReadMachine(machine); r != tvvt::TVVT_SUCCESS) return session.Finish(r);
    ojson document = ToDocument(machine.config, machine.adapters, machine.keywordOrder);
    std::string text = document.dump(2, ' ', false, ojson::error_handler_t::replace) + "\n";
    if (args.positional.empty()) {
        std::cout << text;
        return kExitSuccess;
    }
    const std::string& path = args.positional[0];
    if (std::string why = WriteWhole(path, text); !why.empty()) {
        std::fprintf(stderr, "zvteam: %s cannot be written: %s\n", path.c_str(), why.c_str());
        return session.Finish(tvvt::TVVT_E_FILE_OPERATION, {{"file", path}});
    }
    std::size_t teams = machine.config.teams.size();
    session.Say("Exported " + std::to_string(teams) + " team" + (teams == 1 ? "" : "s") + " to " + path);
    return session.Finish(tvvt::TVVT_SUCCESS, {{"file", path}});
}

std::optional<nlohmann::json> ReadDocument(const std::string& path, std::vector<Problem>& problems) {
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            problems.push_back({"", tvvt::TVVT_E_FILE_OPERATION, path + " cannot be read"});
            return std::nullopt;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        problems.push_back({"", tvvt::TVVT_E_CONFIG_PARAMETERS, "not a JSON document: " + std::string(e.what())});
        return std::nullopt;
    }
}

ojson PlanJson(const Plan& plan) {
    ojson steps = ojson::array();
    for (const Step& s : plan.steps) steps.push_back(s.json);
    return steps;
}

// Nothing was changed: every reason the document cannot be applied, each with the library's code.
int Refuse(Session& session, const std::string& path, const std::vector<Problem>& problems) {
    if (session.json()) {
        ojson list = ojson::array();
        for (const Problem& p : problems)
            list.push_back({{"where", p.where}, {"code", p.code}, {"message", ResultText(p.code)}, {"text", p.text}});
        session.PrintJson({{"code", problems[0].code},
                           {"message", ResultText(problems[0].code)},
                           {"changed", false},
                           {"plan", ojson::array()},
                           {"problems", list}});
    }
    std::string what = path == "-" ? "the document on standard input" : path;
    std::fprintf(stderr, "zvteam: %s cannot be applied; nothing was changed:\n", what.c_str());
    for (const Problem& p : problems)
        std::fprintf(stderr, "  %s (error %u: %s)\n", p.Line().c_str(), p.code, ResultText(p.code).c_str());
    return kExitUsage;
}

void PrintPlan(const Session& session, const Plan& plan, const std::string& path) {
    if (session.json()) return;
    if (plan.steps.empty()) {
        std::cout << "Nothing to change: the teams are as " << (path == "-" ? "the document" : path) << " says.\n";
        return;
    }
    std::cout << "Plan (" << plan.steps.size() << " step" << (plan.steps.size() == 1 ? "" : "s") << "):\n";
    for (std::size_t i = 0; i < plan.steps.size(); ++i)
        std::cout << "  " << i + 1 << ". " << plan.steps[i].text << '\n';
}

int RunApply(Session& session, const Args& args) {
    const std::string& path = args.positional[0];
    std::vector<Problem> problems;
    std::optional<nlohmann::json> document = ReadDocument(path, problems);
    if (!document) return Refuse(session, path, problems);
    session.Open();
    MachineState start;
    if (tvvt::ResultCode r = ReadMachine(start); r != tvvt::TVVT_SUCCESS) return session.Finish(r);

    // The whole document is checked before anything is changed.
    std::vector<ParsedTeam> parsed = ParseDocument(*document, problems);
    ResolveAdapters(parsed, start.adapters, problems);
    ResolveProperties(parsed, *start.table, problems);
    Config desired;
    for (ParsedTeam& p : parsed) desired.teams.push_back(std::move(p.team));
    if (problems.empty()) CheckMemberRules(desired, start, problems);
    if (!problems.empty()) return Refuse(session, path, problems);
    Plan plan = ComputePlan(start.config, desired, start.adapters, args.Has("--prune"));
    if (!plan.problems.empty()) return Refuse(session, path, plan.problems);

    PrintPlan(session, plan, path);
    bool changes = !plan.steps.empty();
    if (args.Has("--check") || !changes)
        return session.Finish(tvvt::TVVT_SUCCESS, {{"changed", changes}, {"check", args.Has("--check")},
                                                   {"plan", PlanJson(plan)}});

    RunResult run = RunPlan(plan, start);
    if (!run.failed) {
        session.Say("Applied " + std::to_string(run.done) + " step" + (run.done == 1 ? "" : "s") + ".");
        return session.Finish(run.code, {{"changed", true}, {"check", false}, {"plan", PlanJson(plan)}});
    }

    // All or nothing: what the steps so far made is undone.
    const Step& failed = plan.steps[*run.failed];
    std::string where = "step " + std::to_string(*run.failed + 1) + " of " + std::to_string(plan.steps.size()) +
                        " (" + failed.text + ") failed";
    RollbackResult back = RollBack(start);
    bool restored = back.notRestored.empty() && (back.code == tvvt::TVVT_SUCCESS || back.code == tvvt::TVVT_REBOOT_REQUIRED);
    std::string detail;
    if (restored) {
        detail = where + "; the machine was rolled back to where it started";
    } else {
        std::string names;
        for (const std::string& n : back.notRestored) names += (names.empty() ? "" : ", ") + ("\"" + n + "\"");
        detail = where + "; rolling back failed too (error " + std::to_string(back.code) + ": " +
                 ResultText(back.code) + ")" + (names.empty() ? "" : "; not as they were: " + names);
    }
    ojson extra = {{"changed", !restored},
                   {"check", false},
                   {"plan", PlanJson(plan)},
                   {"failedStep", *run.failed + 1},
                   {"rolledBack", restored}};
    if (!restored) extra["notRestored"] = back.notRestored;
    return session.Finish(run.code, extra, detail);
}

}  // namespace

void AddDesiredStateCommands(std::vector<Command>& commands) {
    commands.push_back(
        {"export",
         "export [FILE]",
         "write the teaming configuration as a JSON document",
         "Writes every team (Vlan teams of adapters in no team included) with its type, settings,\n"
         "members, VLANs and the advanced properties that differ from their defaults, as a JSON\n"
         "document (\"version\": 1, see cli/README.md) to FILE, or to standard output. Adapters are\n"
         "named with their hardware id and location, so the document means the same on another\n"
         "machine of the same build.",
         {},
         {"zvteam export /etc/mivora/teams.json", "zvteam export > teams.json"},
         0,
         1,
         RunExport});
    commands.push_back(
        {"apply",
         "apply FILE [--check] [--prune]",
         "make the teams what a document says, all or nothing",
         "Reads a document as export writes it (FILE, or - for standard input), checks all of it\n"
         "against the machine, prints the plan and carries it out through the teaming library.\n"
         "A failing step rolls the machine back to where it started (exit status 1). Teams the\n"
         "document does not name stay, unless --prune deletes them. Applying the same document\n"
         "again changes nothing. With --json: {\"code\", \"message\", \"changed\", \"plan\", ...}.",
         {{"--check", OptionKind::Flag, "", "print the plan and stop: change nothing"},
          {"--prune", OptionKind::Flag, "", "delete the teams the document does not name"}},
         {"zvteam apply teams.json --check", "zvteam --json apply teams.json --prune"},
         1,
         1,
         RunApply});
}

}  // namespace zvcli
