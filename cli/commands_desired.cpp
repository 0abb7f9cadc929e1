// export and apply: the teaming configuration as a document, and a machine made to match one.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

#include "cli/apply_plan.h"
#include "cli/args.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/desired_machine.h"
#include "cli/desired_state.h"
#include "core/machine.h"
#include "machines/machines.h"
#include "platform/debugout.h"
#include "platform/machine.h"
#include "platform/safe_open.h"
#include "platform/text.h"
#include "tvvtapi/custom_settings.h"
#include "tvvtapi/tvvtapi.h"

namespace zvcli {

namespace {

using namespace desired;
using ojson = nlohmann::ordered_json;

// Where an export goes: as a save, a new path or a regular file that may be written (a symbolic
// link to one stands for its file), never one of the machine's own files. Decided by looking, not
// opening: a FIFO is never waited on. Empty `word` when the target is fine; `final` is the file to
// replace.
struct ExportTarget {
    // `final` is an absolute path with links resolved, and it is set only when the target gets
    // past the file and folder checks. `word` goes into the JSON and `why` into the message.
    std::string final, word, why;
};

ExportTarget CheckExportTarget(const std::string& path) {
    ExportTarget t;
    auto refuse = [&](const char* word, const char* why) {
        t.word = word;
        t.why = why;
        return t;
    };
    if (!win::LinkInUntrustedFolder(path).empty()) return refuse("untrusted-link", kUntrustedLinkText);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
            return refuse("not-a-file",
                          "it is a symbolic link that names no file; only a link to a regular file is followed");
        if (S_ISDIR(st.st_mode)) return refuse("folder", "it is a folder");
        if (!S_ISREG(st.st_mode)) return refuse("not-a-file", "it is a device, a FIFO or a socket, not a regular file");
        if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)
            return refuse("read-only", "an existing read-only file is not replaced; it is kept as it was");
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) return refuse("no-folder", "its folder does not exist");
        t.final = real;
        std::free(real);
    } else {
        std::string::size_type cut = path.find_last_of('/');
        std::string folder = cut == std::string::npos ? "." : path.substr(0, cut == 0 ? 1 : cut);
        std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
        char* real = ::realpath(folder.c_str(), nullptr);
        if (real == nullptr || name.empty() || name == "." || name == "..") {
            std::free(real);
            return refuse("no-folder", "its folder does not exist");
        }
        std::string base = real;
        std::free(real);
        struct stat dir {};
        if (::stat(base.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
            return refuse("no-folder", "its folder does not exist");
        t.final = (base == "/" ? "" : base) + "/" + name;
    }
    if (win::MachineBackend* machine = win::CurrentMachine(); machine != nullptr && machine->OwnsHostPath(t.final))
        return refuse("machine-file", "it is in the machine's state directory, whose files are not export targets");
    return t;
}

// A new file beside the target, moved over it once complete: a failed export leaves an older
// document as it was. Empty, or why it failed (`word`, `why`).
std::pair<std::string, std::string> WriteWhole(const std::string& path, const std::string& text) {
    std::string::size_type cut = path.find_last_of('/');
    // The staging file is made in the target's own folder because rename can only replace a file
    // within one file system. The path comes from CheckExportTarget and has a slash, so `cut` is a
    // real position.
    std::string staging = path.substr(0, cut + 1) + ".zvteam-export-XXXXXX";
    int fd = mkostemp(staging.data(), O_CLOEXEC);
    if (fd < 0)
        return {"folder-not-writable", std::string("no file can be made in its folder: ") + std::strerror(errno)};
    // The mask can only be read by setting another one, so it is put back at once. mkostemp makes
    // the file readable by its owner alone; with a mask of 022 the document gets mode 0644, as a
    // newly created file would.
    mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    // write may take only part of the text, so the loop goes on from `done`. An interrupted call
    // is repeated; an error or a call that wrote nothing ends the loop.
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    int error = ok ? 0 : errno;
    // The data is flushed before the rename, so the target's name is not given to a file whose
    // contents may still be lost. A failing close counts as a failed write too.
    ok = ok && fsync(fd) == 0;
    if (close(fd) != 0 && ok) ok = false;
    if (ok && std::rename(staging.c_str(), path.c_str()) == 0) return {};
    if (error == 0) error = errno;
    // On every failure after the staging file was made it is removed again, and the target has not
    // been touched.
    unlink(staging.c_str());
    return {"not-written", std::string("the file could not be written (") + std::strerror(error != 0 ? error : EIO) +
                               "); an older file there is kept as it was"};
}

// Checks the target, reads the machine, turns its state into text and writes that text in one go.
// Without a FILE the document itself is the output, with no result object around it.
int RunExport(Session& session, const Args& args) {
    session.Open();
    std::optional<ExportTarget> target;
    if (!args.positional.empty()) {
        // Refused before anything is read.
        target = CheckExportTarget(args.positional[0]);
        if (!target->word.empty())
            return session.Finish(tvvt::TVVT_E_FILE_OPERATION, {{"file", args.positional[0]}, {"reason", target->word}},
                                  args.positional[0] + ": " + target->why);
    }
    MachineState machine;
    if (tvvt::ResultCode r = ReadMachine(machine); r != tvvt::TVVT_SUCCESS) return session.Finish(r);
    ojson document = ToDocument(machine.config, machine.adapters, machine.keywordOrder);
    // Bytes that are not valid UTF-8, which a name might contain, are replaced in the output; the
    // library's default would be to throw. Characters outside ASCII are written as they are.
    std::string text = document.dump(2, ' ', false, ojson::error_handler_t::replace) + "\n";
    if (!target) {
        std::cout << text;
        return kExitSuccess;
    }
    const std::string& path = args.positional[0];
    // The resolved path is written to, but messages and JSON name the path as it was typed.
    if (auto [word, why] = WriteWhole(target->final, text); !word.empty())
        return session.Finish(tvvt::TVVT_E_FILE_OPERATION, {{"file", path}, {"reason", word}}, path + ": " + why);
    std::size_t teams = machine.config.teams.size();
    session.Say("Exported " + std::to_string(teams) + " team" + (teams == 1 ? "" : "s") + " to " + path);
    return session.Finish(tvvt::TVVT_SUCCESS, {{"file", path}});
}

// 16 times 1048576, which is 16777216 bytes. A document of exactly this size is still accepted.
constexpr std::size_t kMaxDocumentBytes = 16u << 20;

// Reads at most the limit and one byte more from `fd`; empty `why` when the whole input was read.
std::string ReadBounded(int fd, std::string& text) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) return "";
        text.append(buffer, static_cast<std::size_t>(n));
        // The size is tested as the data arrives because standard input has no length to ask for
        // beforehand. It also catches a file that grew after its size was looked at.
        if (text.size() > kMaxDocumentBytes) return "it is larger than 16 MB";
    }
}

// A document comes from a regular file or standard input; a folder, FIFO or device is refused at
// once, without waiting on it.
std::optional<nlohmann::json> ReadDocument(const std::string& path, std::vector<Problem>& problems) {
    std::string text, why;
    if (path == "-") {
        why = ReadBounded(STDIN_FILENO, text);
        if (!why.empty()) why = "standard input cannot be read: " + why;
    } else {
        // Looked at before it is opened: opening a device can do something by itself.
        win::InputFile file = win::OpenInputFile(path);
        int fd = file.fd;
        std::string name = win::EscapeControls(path);
        struct stat st {};
        if (file.problem == win::InputFile::Problem::Folder) {
            why = name + " is a folder, not a document";
        } else if (file.problem == win::InputFile::Problem::NotRegular) {
            why = name + " is not a regular file (a device, FIFO or socket), so it is not read";
        } else if (fd < 0) {
            why = name + " cannot be read: " + std::strerror(file.error);
        } else if (::fstat(fd, &st) != 0) {
            why = name + " cannot be read: " + std::strerror(errno);
        } else if (static_cast<std::uint64_t>(st.st_size) > kMaxDocumentBytes) {
            why = name + " is larger than 16 MB";
        } else if (std::string e = ReadBounded(fd, text); !e.empty()) {
            why = name + " cannot be read: " + e;
        }
        if (fd >= 0) ::close(fd);
    }
    if (!why.empty()) {
        problems.push_back({"", tvvt::TVVT_E_FILE_OPERATION, why});
        return std::nullopt;
    }
    return ParseDocumentText(text, problems, path == "-" ? "standard input" : path);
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
    std::string what = path == "-" ? "the document on standard input" : win::EscapeControls(path);
    std::fprintf(stderr, "zvteam: %s cannot be applied; nothing was changed:\n", what.c_str());
    // The code's own message is left out here: the line says what is wrong, and the library's
    // general text of the code (in --json's "message") could read as something else.
    for (const Problem& p : problems)
        std::fprintf(stderr, "  %s (error %u)\n", win::EscapeControls(p.Line()).c_str(), p.code);
    return kExitUsage;
}

void PrintPlan(const Session& session, const Plan& plan, const std::string& path) {
    // With --json the plan is part of the one document printed at the end, so printing it here as
    // well would spoil the output.
    if (session.json()) return;
    if (plan.steps.empty()) {
        std::cout << "Nothing to change: the teams are as " << (path == "-" ? "the document" : path) << " says.\n";
        return;
    }
    std::cout << "Plan (" << plan.steps.size() << " step" << (plan.steps.size() == 1 ? "" : "s") << "):\n";
    for (std::size_t i = 0; i < plan.steps.size(); ++i)
        std::cout << "  " << i + 1 << ". " << plan.steps[i].text << '\n';
}

// The signals that end an apply: it stops between steps, undoes what it did and answers.
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void NoteStopSignal(int signal) {
    // Storing the number is all the handler does, since little else is allowed inside one. The
    // value is not reset, so the later messages can still name the signal.
    g_stopSignal = signal;
}

// Holds the three handlers for as long as it lives and puts the earlier ones back at the end, on
// every return path of RunApply. It cannot be copied, because a second destructor would restore
// the handlers too early.
class StopSignals {
public:
    StopSignals() {
        // The flags stay zero, so SA_RESTART is not set: a system call that blocks can return
        // early with EINTR when a signal arrives.
        struct sigaction action {};
        action.sa_handler = NoteStopSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &old_[i]);
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &old_[i], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    static int Caught() { return g_stopSignal; }

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    // One saved action for each entry of kSignals, under the same index; a fourth signal needs a
    // fourth place here.
    struct sigaction old_[3]{};
};

const char* SignalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
    }
    return "a signal";
}

// An undo's answer in a document: what was put back, removed, and not put back (with the cause).
ojson UndoJson(const core::UndoReport& report) {
    auto names = [](const std::vector<std::u16string>& list) {
        ojson out = ojson::array();
        for (const std::u16string& n : list) out.push_back(win::Utf16ToUtf8(n));
        return out;
    };
    ojson notPutBack = ojson::array();
    for (const core::NotPutBack& n : report.outcome.notPutBack)
        notPutBack.push_back({{"team", win::Utf16ToUtf8(n.team)}, {"cause", n.cause}});
    ojson j = {{"change", report.changeId.empty() ? ojson(nullptr) : ojson(report.changeId)},
               {"putBack", names(report.outcome.putBack)},
               {"removed", names(report.outcome.removed)},
               {"notPutBack", notPutBack}};
    if (!report.failure.empty()) j["failure"] = report.failure;
    return j;
}

// `zvteam apply --recover`: opening the machine undoes what a killed apply left.
int RunRecover(Session& session) {
    session.Open();
    const std::optional<core::UndoReport>& recovered = session.machine().Recovered();
    std::optional<core::PendingChange> pending = session.machine().Pending();
    ojson extra = {{"recovered", recovered.has_value() && recovered->Complete()}};
    std::string detail = recovered ? recovered->Text() : "";
    if (recovered) extra["undo"] = UndoJson(*recovered);
    if (pending && pending->deadline > 0) {
        extra["pending"] = {{"deadline", pending->deadline}, {"pid", pending->pid}};
        if (detail.empty()) detail = "a change waits for its confirmation (zvteam confirm)";
    } else if (pending && !recovered) {
        detail =
            "an unfinished change could not be undone now: the network-configuration lock is held, or its "
            "program still runs";
    }
    // An undo that left teams as another program left them is not a recovery.
    tvvt::ResultCode code = recovered && !recovered->Complete() ? tvvt::TVVT_E_RESTORE_CONFIG : tvvt::TVVT_SUCCESS;
    if (!recovered && !(pending && pending->deadline <= 0)) session.Say("Nothing to recover.");
    if (code != tvvt::TVVT_SUCCESS) return session.Finish(code, extra, detail);
    if (session.json()) {
        ojson document = {{"code", code}, {"message", ResultText(code)}};
        document.update(extra);
        if (!detail.empty()) document["detail"] = detail;
        session.PrintJson(document);
    } else if (recovered) {
        std::cout << "Undone: " << detail << '\n';
    } else if (!detail.empty()) {
        std::cout << detail << '\n';
    }
    return pending && pending->deadline <= 0 && !recovered ? kExitFailure : kExitSuccess;
}

// The record of the apply in the state directory: what a killed apply is undone from.
core::ChangeRecord IntentOf(const Plan& plan) {
    return {"zvteam apply", PlanJson(plan).dump()};
}

// A process of our own that keeps the claim on the pending change and undoes it at the deadline
// unless it is confirmed. It inherits the claim's descriptor and nothing else of ours: none of the
// caller's pipes, so whoever reads this apply's answer has it at once.
pid_t StartConfirmWatch(Session& session, core::ChangeIntent& intent, double deadline) {
    std::string self;
    {
        char buffer[4096];
        ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n <= 0) return -1;
        self.assign(buffer, static_cast<std::size_t>(n));
    }
    int fd = intent.HandOverClaim();
    if (fd < 0) return -1;
    constexpr int kClaimFd = 3;
    // Whole paths: the watcher works from /.
    auto whole = [](const std::string& path) {
        std::error_code error;
        std::string absolute = std::filesystem::absolute(path, error).string();
        return error || absolute.empty() ? path : absolute;
    };
    std::vector<std::string> words = {self, "--machine", session.machine().Kind(), "--state",
                                      whole(session.machine().StateDir())};
    if (const std::optional<std::string>& log = session.options().logFile) {
        words.push_back("--log");
        words.push_back(whole(*log));
    }
    for (const char* w : {"confirm", "--watch"}) words.push_back(w);
    words.push_back(std::to_string(kClaimFd));
    words.push_back("--until");
    words.push_back(std::to_string(deadline));
    std::fflush(nullptr);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        // No terminal's, and none of our output: whoever reads this apply's answer is not kept waiting.
        ::setsid();
        int claim = fd == kClaimFd ? fd : ::fcntl(fd, F_DUPFD, kClaimFd + 1);
        int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || claim < 0) ::_exit(127);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (claim != kClaimFd && ::dup2(claim, kClaimFd) != kClaimFd) ::_exit(127);
        ::close_range(kClaimFd + 1, ~0U, 0);
        ::signal(SIGHUP, SIG_IGN);
        ::execv(self.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

// Gives up every capability but `keep` (when the process has it), for good: the bounding set too.
void KeepOnlyCapability(std::optional<int> keep) {
    int last = CAP_LAST_CAP;
    if (std::FILE* f = std::fopen("/proc/sys/kernel/cap_last_cap", "r")) {
        if (std::fscanf(f, "%d", &last) != 1) last = CAP_LAST_CAP;
        std::fclose(f);
    }
    for (int cap = 0; cap <= last; ++cap)
        if (cap != keep) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct now[2]{};
    if (::syscall(SYS_capget, &header, now) != 0) return;
    __user_cap_data_struct kept[2]{};
    if (keep) {
        unsigned word = static_cast<unsigned>(*keep) / 32, bit = 1u << (static_cast<unsigned>(*keep) % 32);
        if (now[word].permitted & bit) kept[word].permitted = kept[word].effective = bit;
    }
    ::syscall(SYS_capset, &header, kept);
}

int RunApply(Session& session, const Args& args) {
    if (args.Has("--recover")) {
        if (!args.positional.empty()) throw UsageError("apply --recover takes no FILE");
        return RunRecover(session);
    }
    if (args.positional.empty()) throw UsageError("apply needs a FILE (or - for standard input)");
    std::optional<double> confirmTimeout;
    if (auto v = args.Value("--confirm-timeout")) {
        confirmTimeout = ParseUnsigned("--confirm-timeout", *v, 1, 86400);
    }
    const std::string& path = args.positional[0];
    std::vector<Problem> problems;
    std::optional<nlohmann::json> document = ReadDocument(path, problems);
    if (!document) return Refuse(session, path, problems);
    session.Open();
    StopSignals signals;
    bool prune = args.Has("--prune");

    // The whole document is checked against the machine before anything is changed.
    MachineState start;
    Plan plan;
    auto check = [&]() -> bool {
        problems.clear();
        std::vector<ParsedTeam> parsed = ParseDocument(*document, problems);
        ResolveAdapters(parsed, start.adapters, problems);
        ResolveProperties(parsed, *start.table, problems);
        Config desired;
        for (ParsedTeam& p : parsed) desired.teams.push_back(std::move(p.team));
        if (problems.empty()) CheckMemberRules(desired, start, problems);
        if (!problems.empty()) return false;
        plan = ComputePlan(start.config, desired, start.adapters, prune);
        problems = plan.problems;
        return problems.empty();
    };
    std::vector<Problem> textProblems = problems;  // duplicate keys, found while parsing
    if (tvvt::ResultCode r = ReadMachine(start); r != tvvt::TVVT_SUCCESS)
        return session.Finish(r, {{"changed", false}});
    if (!check() || !textProblems.empty()) {
        problems.insert(problems.begin(), textProblems.begin(), textProblems.end());
        return Refuse(session, path, problems);
    }
    bool changes = !plan.steps.empty();
    if (args.Has("--check") || !changes) {
        PrintPlan(session, plan, path);
        int status = session.Finish(tvvt::TVVT_SUCCESS,
                                    {{"changed", changes}, {"check", args.Has("--check")}, {"plan", PlanJson(plan)}});
        // --check answers by its status too: 0 nothing to change, 4 changes pending.
        return args.Has("--check") && changes && status == kExitSuccess ? kExitPending : status;
    }

    // One lock from the check to the last step: nobody changes the teams in between. The machine is
    // read again under it, and the plan made again from what it holds now.
    std::u16string holder;
    std::unique_ptr<core::WriteLockHold> lock =
        session.HoldWriteLock(u"zvteam apply", holder, [] { return StopSignals::Caught() != 0; });
    if (!lock) {
        std::string detail = StopSignals::Caught() != 0
                                 ? std::string("stopped by ") + SignalName(StopSignals::Caught()) +
                                       " while waiting for the lock; nothing was changed"
                                 : "the lock is held by " + win::Utf16ToUtf8(holder) + "; nothing was changed";
        return session.Finish(tvvt::TVVT_E_NETCFG_LOCK,
                              {{"changed", false}, {"check", false}, {"plan", PlanJson(plan)}}, detail);
    }
    if (tvvt::ResultCode r = ReadMachine(start); r != tvvt::TVVT_SUCCESS)
        return session.Finish(r, {{"changed", false}});
    if (!check()) return Refuse(session, path, problems);
    PrintPlan(session, plan, path);
    if (plan.steps.empty())
        return session.Finish(tvvt::TVVT_SUCCESS, {{"changed", false}, {"check", false}, {"plan", PlanJson(plan)}});

    // Before the first step: the record a killed apply is undone from.
    std::unique_ptr<core::ChangeIntent> intent;
    try {
        intent = session.machine().BeginChange(IntentOf(plan));
    } catch (const std::exception& e) {
        return session.Finish(tvvt::TVVT_E_LIBRARY_BUSY,
                              {{"changed", false}, {"check", false}, {"plan", PlanJson(plan)}},
                              std::string(e.what()) + "; nothing was changed");
    }
    RunResult run = RunPlan(plan, start, [] { return StopSignals::Caught() != 0; });
    if (!run.failed) {
        ojson extra = {{"changed", true}, {"check", false}, {"change", intent->Id()}, {"plan", PlanJson(plan)}};
        std::string said = "Applied " + std::to_string(run.done) + " step" + (run.done == 1 ? "" : "s") + ".";
        if (confirmTimeout) {
            double deadline = core::WallClockSeconds() + *confirmTimeout;
            pid_t watcher = -1;
            try {
                intent->SetDeadline(deadline);
                watcher = StartConfirmWatch(session, *intent, deadline);
            } catch (const std::exception&) {
            }
            if (watcher <= 0) {
                // Nobody would undo it in time: it is undone now.
                core::UndoReport undone = session.machine().UndoChange(*intent);
                return session.Finish(
                    tvvt::TVVT_E_LIBRARY_BUSY,
                    {{"changed", !undone.Complete()},
                     {"check", false},
                     {"plan", PlanJson(plan)},
                     {"undo", UndoJson(undone)}},
                    "the change could not be left pending (no process to undo it in time): " + undone.Text());
            }
            extra["pending"] = {{"deadline", deadline}, {"seconds", *confirmTimeout}, {"watcher", watcher}};
            said += " Run zvteam confirm within " + std::to_string(static_cast<long long>(*confirmTimeout)) +
                    " s to keep it; otherwise it is undone.";
        } else {
            intent->Finish();
        }
        session.Say(said);
        return session.Finish(run.code, extra);
    }

    // All or nothing: the change's checkpoint is applied, which puts back what the steps so far did.
    std::string where;
    if (run.stopped) {
        where = std::string("stopped by ") + SignalName(StopSignals::Caught()) + " before step " +
                std::to_string(*run.failed + 1) + " of " + std::to_string(plan.steps.size());
    } else {
        const Step& failed = plan.steps[*run.failed];
        where = "step " + std::to_string(*run.failed + 1) + " of " + std::to_string(plan.steps.size()) + " (" +
                failed.text + ") failed" + (run.why.empty() ? "" : ": " + run.why);
    }
    ojson extra = {{"changed", false},
                   {"check", false},
                   {"change", intent->Id()},
                   {"plan", PlanJson(plan)},
                   {"failedStep", *run.failed + 1}};
    if (run.stopped) extra["signal"] = SignalName(StopSignals::Caught());
    core::UndoReport back = session.machine().UndoChange(*intent);
    bool restored = back.Complete();
    std::string detail;
    if (restored) {
        detail = where + (back.outcome.putBack.empty() && back.outcome.removed.empty()
                              ? "; nothing had been changed"
                              : "; the machine was rolled back to where it started");
    } else {
        std::vector<std::string> names;
        for (const core::NotPutBack& n : back.outcome.notPutBack)
            names.push_back(win::Utf16ToUtf8(n.team) + "\" (" + n.cause + ")");
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "\"" : ", \"") + n;
        detail = where + "; rolling back failed too: not as they were: " + list +
                 (back.failure.empty() ? "" : "; " + back.failure);
    }
    extra["changed"] = !restored;
    extra["rolledBack"] = restored;
    extra["undo"] = UndoJson(back);
    if (!restored) {
        ojson names = ojson::array();
        for (const core::NotPutBack& n : back.outcome.notPutBack) names.push_back(win::Utf16ToUtf8(n.team));
        extra["notRestored"] = names;
    }
    return session.Finish(run.code, extra, detail);
}

// The watcher a confirmed apply leaves: it holds the change's claim (descriptor `fd`) and undoes
// the change at `until` unless it was confirmed before.
int RunConfirmWatch(Session& session, int fd, double until) {
    // It waits for minutes: no folder of the caller's is kept busy, and nothing it may do beyond
    // undoing the change is kept (on the kernel machine, changing links needs CAP_NET_ADMIN).
    if (::chdir("/") != 0) return kExitFailure;
    KeepOnlyCapability(machines::ChooseKind(session.options().machine) == machines::Kind::Kernel
                           ? std::optional<int>(CAP_NET_ADMIN)
                           : std::nullopt);
    // A state directory moved away or removed meanwhile is not made again.
    session.OnlyExistingState();
    session.Open();
    core::Machine& machine = session.machine();
    // The claim came from the directory apply opened; a folder that has the name now is not that one.
    if (!machine.IsOwnClaim(fd)) {
        win::OutputDebugStringW(u"the confirm watcher's state directory is not the one its claim came from\n");
        return kExitFailure;
    }
    for (;;) {
        std::optional<core::PendingChange> pending = machine.Pending();
        if (!pending) return kExitSuccess;  // confirmed, or the machine was reset
        // At the deadline the undo waits for the write lock as every change does.
        if (core::WallClockSeconds() >= until && machine.FinishOffChange(fd)) return kExitSuccess;
        ::usleep(50000);
    }
}

int RunConfirm(Session& session, const Args& args) {
    if (auto fd = args.Value("--watch")) {
        std::optional<std::string> until = args.Value("--until");
        if (!until) throw UsageError("--watch needs --until");
        char* end = nullptr;
        double deadline = std::strtod(until->c_str(), &end);
        if (end == until->c_str() || *end != 0) throw UsageError("--until takes seconds since the epoch");
        return RunConfirmWatch(session, static_cast<int>(ParseUnsigned("--watch", *fd)), deadline);
    }
    session.Open();
    std::optional<core::PendingChange> pending = session.machine().Pending();
    if (!pending || pending->deadline <= 0 || !session.machine().ConfirmChange())
        return session.Finish(tvvt::TVVT_E_CONFIG_PARAMETERS, {{"confirmed", false}},
                              "no change waits for its confirmation: it was confirmed already, or undone when "
                              "its time ran out");
    // Kept only once the watcher has let go of the change: a next apply is not refused because of it.
    for (int i = 0; i < 200 && session.machine().ChangeClaimed(); ++i) ::usleep(10000);
    session.Say("Confirmed: the change is kept.");
    return session.Finish(tvvt::TVVT_SUCCESS, {{"confirmed", true}});
}

}  // namespace

void AddDesiredStateCommands(std::vector<Command>& commands) {
    commands.push_back({"export",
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
         "apply FILE [--check] [--prune] [--confirm-timeout SECONDS] | apply --recover",
         "make the teams what a document says, all or nothing",
         "Reads a document as export writes it, as JSON or YAML (FILE, or - for standard input;\n"
         "man 5 mivora-team.json), checks all of it against the machine, prints the plan and\n"
         "carries it out through the teaming library, holding the network-configuration lock\n"
         "from the check to the last step. Each step is\n"
         "checked on the machine; a failing one (or SIGTERM, SIGINT, SIGHUP) undoes the steps\n"
         "before it, and nothing else (exit status 1). An apply that is killed is undone by the\n"
         "next program that opens the machine. Teams the document does not name stay, unless\n"
         "--prune deletes them. Applying the same document again changes nothing.\n"
         "With --json: {\"code\", \"message\", \"changed\", \"plan\", ...}.",
         {{"--check", OptionKind::Flag, "", "print the plan and stop: change nothing"},
          {"--prune", OptionKind::Flag, "", "delete the teams the document does not name"},
          {"--confirm-timeout", OptionKind::Value, "SECONDS",
           "keep the change only if zvteam confirm comes within SECONDS; else it is undone"},
          {"--recover", OptionKind::Flag, "", "undo what an apply that was killed part-way left (no FILE)"}},
         {"zvteam apply teams.json --check", "zvteam apply teams.yaml", "zvteam --json apply teams.json --prune",
          "zvteam apply teams.json --confirm-timeout 120", "zvteam apply --recover"},
         0,
         1,
         RunApply});
    commands.push_back(
        {"confirm",
         "confirm",
         "keep the change of an apply --confirm-timeout",
         "An apply with --confirm-timeout leaves its change pending: a process of zvteam's own undoes\n"
         "it when the time runs out (and so does any program started after that), unless this\n"
         "command keeps it first. Exit status 1 when no change waits for its confirmation.",
         {{"--watch", OptionKind::Value, "FD", "used by apply itself: hold the claim FD and undo at --until"},
          {"--until", OptionKind::Value, "TIME", "used by apply itself: the deadline, seconds since the epoch"}},
         {"zvteam confirm"},
         0,
         0,
         RunConfirm});
}

}  // namespace zvcli
