// log and monitor: the record of changes, and the live stream of events.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string_view>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "core/event_record.h"
#include "core/machine.h"
#include "options/since_time.h"
#include "platform/changelog.h"
#include "platform/com.h"
#include "platform/safe_open.h"
#include "platform/text.h"
#include "platform/wmi.h"
#include "views/team_events.h"

namespace zvcli {

namespace {

// The sheet's watcher asks the same.
constexpr char16_t kEventQuery[] =
    u"SELECT * FROM __InstanceOperationEvent WITHIN 2 WHERE TargetInstance ISA 'Win32_NetworkAdapter'";

// The current time is passed along as the base for relative forms, so "-1h" counts back from the
// moment of the call. Text that cannot be read ends in a UsageError that names the accepted forms;
// there is no fallback time.
std::time_t ParseSince(const std::string& text) {
    if (auto when = zvopt::ParseSinceTime(text, std::time(nullptr))) return *when;
    throw UsageError(std::string("--since takes what journalctl --since takes: ") + zvopt::kSinceTimeForms + "; not '" +
                     text + "'");
}

// ChangeEntryJson gives text, so it is parsed back into a value. Without this step the entry would
// land in the list as one quoted string instead of an object.
nlohmann::ordered_json EntryJson(const win::ChangeEntry& e) {
    return nlohmann::ordered_json::parse(win::ChangeEntryJson(e));
}

// Both ways to fail, no place where changes are kept and a failed read, meet in the one error
// string. An empty string therefore means success, even when there are no entries to show.
int RunLog(Session& session, const Args& args) {
    std::optional<std::time_t> since;
    if (auto text = args.Value("--since")) since = ParseSince(*text);
    std::string error;
    std::vector<win::ChangeEntry> entries;
    // Nothing printed would look like nothing changed: say that nothing is kept instead.
    if (!win::ChangesKept())
        error =
            "no record of changes is kept here: there is no system journal, and neither --log FILE nor "
            "$ZV_LOG_FILE names a log file";
    else
        entries = win::ReadChanges(since, error);
    if (!error.empty()) {
        // In JSON mode the error goes to standard output as an object as well, so a program
        // reading that stream still gets JSON; the plain message goes to standard error in both
        // modes.
        if (session.json()) session.PrintJson({{"error", error}});
        std::fprintf(stderr, "zvteam: %s\n", win::EscapeControls(error).c_str());
        return kExitFailure;
    }
    if (session.json()) {
        // Created as an array on purpose: a default value would be null, and a log without entries
        // would then print null instead of [].
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const win::ChangeEntry& e : entries) list.push_back(EntryJson(e));
        session.PrintJson({{"entries", list}});
        return kExitSuccess;
    }
    for (const win::ChangeEntry& e : entries) {
        // Builds the origin from the parts that are known. Who "zvteam", pid 412 and user "root"
        // give "zvteam[412] (root)"; a pid of 0 or an empty user leaves its part out.
        std::string who = e.who;
        if (e.pid != 0) who += "[" + std::to_string(e.pid) + "]";
        if (!e.user.empty()) who += " (" + e.user + ")";
        // What the file holds is anybody's text: a terminal gets no control character from it.
        std::cout << win::EscapeControls(e.time) << "  " << win::EscapeControls(who) << "  "
                  << win::EscapeControls(e.message.empty() ? e.event : e.message) << '\n';
    }
    return kExitSuccess;
}

// --- monitor -----------------------------------------------------------------------------------

// Wakes the monitor's loop: a byte per round of events, and one for an interrupt.
int g_wakeWrite = -1;
// Set by the signal handler and read as the condition of the monitor's loop; the pipe byte only
// makes the loop look at it sooner.
std::atomic<bool> g_interrupted{false};

// Does only what a signal handler may do: set a flag and call write. The flag is set before the
// byte is sent, so a loop woken by the byte already sees it.
void OnInterrupt(int) {
    g_interrupted = true;
    // The descriptor is -1 before the monitor opens its pipe and after it has finished, and then
    // only the flag is set.
    if (g_wakeWrite >= 0) {
        char byte = 'i';
        [[maybe_unused]] ssize_t n = write(g_wakeWrite, &byte, 1);
    }
}

// Receives the subscription's rounds of events; says only that something changed.
class WakeSink final : public win::IWbemObjectSink {
public:
    // The result is cleared before the id is checked, so a refused interface leaves a null pointer
    // behind. A granted one is counted with AddRef, and the caller owes the matching Release.
    win::HRESULT QueryInterface(win::REFIID iid, void** object) override {
        if (object == nullptr) return win::E_POINTER;
        *object = nullptr;
        if (iid != win::IID_IUnknown && iid != win::IID_IWbemObjectSink) return win::E_NOINTERFACE;
        *object = static_cast<win::IWbemObjectSink*>(this);
        AddRef();
        return win::S_OK;
    }
    win::ULONG AddRef() override { return ++references_; }
    // The new count is kept in a local because the object may be gone by the time it is returned;
    // the member cannot be read after the delete.
    win::ULONG Release() override {
        win::ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    // The delivered objects are ignored: the 'e' byte tells the loop to read the machine state and
    // find the difference itself. The descriptor is not tested here, so the pipe must be open
    // before the subscription starts.
    win::HRESULT Indicate(win::LONG, win::IWbemClassObject**) override {
        char byte = 'e';
        [[maybe_unused]] ssize_t n = write(g_wakeWrite, &byte, 1);
        return win::WBEM_S_NO_ERROR;
    }
    win::HRESULT SetStatus(win::LONG, win::HRESULT, const char16_t*, win::IWbemClassObject*) override {
        return win::WBEM_S_NO_ERROR;
    }

private:
    // Starts at zero, so whoever creates the sink must call AddRef before handing it to code that
    // may add and release a reference of its own.
    std::atomic<win::ULONG> references_{0};
};

// The subscription the sheet's watcher makes, through the same stand-ins.
class Subscription {
public:
    // A chain in which each step runs only if the one before succeeded: locator, services, proxy
    // settings, apartment, stub, query. The first failing code therefore falls through the
    // remaining tests and is what the caller gets.
    win::HRESULT Start(win::IWbemObjectSink* sink) {
        win::HRESULT hr = win::CoCreateInstance(win::CLSID_WbemLocator, nullptr, win::CLSCTX_INPROC_SERVER,
                                                win::IID_IWbemLocator, locator_.PutVoid());
        if (win::SUCCEEDED(hr))
            hr = locator_->ConnectServer(u"ROOT\\CIMV2", nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                         services_.Put());
        if (win::SUCCEEDED(hr))
            hr = win::CoSetProxyBlanket(services_.Get(), win::RPC_C_AUTHN_WINNT, win::RPC_C_AUTHZ_NONE, nullptr,
                                        win::RPC_C_AUTHN_LEVEL_CALL, win::RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                        win::EOAC_NONE);
        if (win::SUCCEEDED(hr))
            hr = win::CoCreateInstance(win::CLSID_UnsecuredApartment, nullptr, win::CLSCTX_LOCAL_SERVER,
                                       win::IID_IUnsecuredApartment, apartment_.PutVoid());
        // The query is given the stub's sink interface and not the sink itself. That same pointer
        // must be used to cancel, which is why stubSink_ is kept as a member.
        if (win::SUCCEEDED(hr)) hr = apartment_->CreateObjectStub(sink, stub_.Put());
        if (win::SUCCEEDED(hr)) hr = stub_->QueryInterface(win::IID_IWbemObjectSink, stubSink_.PutVoid());
        if (win::SUCCEEDED(hr))
            hr = services_->ExecNotificationQueryAsync(u"WQL", kEventQuery, win::WBEM_FLAG_SEND_STATUS, nullptr,
                                                       stubSink_.Get());
        // True only when the whole chain went through, so the destructor never cancels a call that
        // was not made or uses services_ while it is null.
        subscribed_ = win::SUCCEEDED(hr);
        return hr;
    }
    // The body runs before the members are destroyed, so the services and stub pointers are still
    // held when the call is cancelled. Afterwards they are released in reverse order of
    // declaration, the locator last.
    ~Subscription() {
        if (subscribed_) services_->CancelAsyncCall(stubSink_.Get());
    }

private:
    win::ComPtr<win::IWbemLocator> locator_;
    win::ComPtr<win::IWbemServices> services_;
    win::ComPtr<win::IUnsecuredApartment> apartment_;
    win::ComPtr<win::IUnknown> stub_;
    win::ComPtr<win::IWbemObjectSink> stubSink_;
    bool subscribed_ = false;
};

// One line of the monitor, whichever way the event came.
struct Line {
    // FromRecord fills this struct by position. Most fields share one type, so a changed order
    // here would still compile and put values under the wrong names.
    std::string time, event, team, teamId, adapter, adapterId, from, to, who, message;
    std::uint64_t seq = 0;  // 0: not from the machine's record (a failover read from the drivers)
    // Zero stands for "not known" and becomes null in the JSON output, as empty strings do for
    // most of the text fields.
    long long pid = 0;
    std::string user, change, setting;
};

// The values follow the order of Line's members exactly: the ten strings, then seq and pid, then
// user, change and setting.
Line FromRecord(const core::MachineEvent& e) {
    return {e.time, e.event,   e.team, e.teamId, e.adapter, e.adapterId, e.from,   e.to,
            e.who,  e.message, e.seq,  e.pid,    e.user,    e.change,    e.setting};
}

// These events come from comparing two states and are stamped with the present time. Who, user,
// change and setting stay empty and seq and pid stay 0, since no program's commit stands behind
// them.
Line FromDrivers(const views::TeamEvent& e) {
    Line line;
    line.time = win::ChangeTimeNow();
    line.event = e.event;
    line.team = win::Utf16ToUtf8(e.team);
    line.teamId = e.teamId;
    line.adapter = win::Utf16ToUtf8(e.adapter);
    line.adapterId = e.adapterId;
    line.from = e.from;
    line.to = e.to;
    line.message = win::Utf16ToUtf8(e.sentence);
    return line;
}

// Without a filter everything passes. With one, the name or the id must match exactly, including
// case, so "office" does not select a team called "Office".
bool Wanted(const Line& e, const std::optional<std::string>& team) {
    if (!team) return true;
    return e.team == *team || e.teamId == *team;
}

// The time of a recorded event, to the second.
std::optional<std::time_t> LineTime(const std::string& time) {
    // Cleared first because strptime sets only the fields its format names.
    std::tm t{};
    // Parsing stops after the seconds and what follows is not looked at, so a time ending in
    // "17:00:00.250Z" is taken as 17:00:00. Text that does not fit the format gives no value.
    const char* end = strptime(time.c_str(), "%Y-%m-%dT%H:%M:%S", &t);
    if (end == nullptr) return std::nullopt;
    // Reads the fields as UTC, so the result does not shift with the local time zone and can be
    // compared with the time from ParseSince.
    return timegm(&t);
}

// `live`: seen now, not replayed from the record (only those go to the record of changes).
void Report(Session& session, const Line& e, bool live) {
    auto text = [](const std::string& s) {
        return s.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(s);
    };
    // Only these four events get the program's name added: "Team changed" with who "zvteam"
    // becomes "Team changed by zvteam". Other events keep their message as it is, even when who is
    // filled in.
    bool teamEvent = e.event == "teamCreated" || e.event == "teamChanged" || e.event == "teamDeleted" ||
                     e.event == "settingsChanged";
    std::string sentence = e.message + (teamEvent && !e.who.empty() ? " by " + e.who : "");
    if (session.json()) {
        // Every key is written for every event, with null where there is no value, so a reader can
        // count on the same set of keys in each line.
        nlohmann::ordered_json line = {
            {"machine", session.MachineName().value_or("sim")},
            {"time", e.time},
            {"event", e.event},
            {"team", text(e.team)},
            {"teamId", text(e.teamId)},
            {"adapter", text(e.adapter)},
            {"adapterId", text(e.adapterId)},
            {"from", text(e.from)},
            {"to", text(e.to)},
            {"who", text(e.who)},
            {"message", sentence},
            {"seq", e.seq == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(e.seq)},
            {"pid", e.pid == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(e.pid)},
            {"user", text(e.user)},
            {"change", text(e.change)},
            {"setting", text(e.setting)},
            {"replayed", !live}};
        // An indent of -1 keeps the object on one line. Bytes that are not valid UTF-8 are
        // replaced, where the default handling would throw and end the monitor. The flush lets a
        // reader on a pipe see the event at once.
        std::cout << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
    } else {
        std::cout << e.time << "  " << sentence << std::endl;
    }
    // Failovers go to the record of changes; a team's own change was recorded by the program that made it.
    if (live && (e.event == "link" || e.event == "activeChanged" || e.event == "lacp")) {
        win::ChangeEntry entry;
        entry.event = e.event;
        entry.who = "zvteam monitor";
        entry.team = e.team;
        entry.teamId = e.teamId;
        entry.adapter = e.adapter;
        entry.adapterId = e.adapterId;
        entry.from = e.from;
        entry.to = e.to;
        entry.message = sentence;
        win::RecordChange(std::move(entry));
    }
}

// Options are read first, so a bad --since throws before any descriptor is open. Then come the
// wake pipe, the directory watch, the signal handlers and the subscription, and after the loop
// they are taken down in an order that keeps late wake-ups harmless.
int RunMonitor(Session& session, const Args& args) {
    std::optional<std::string> team = args.Value("--team");
    std::optional<std::time_t> since;
    if (auto text = args.Value("--since")) since = ParseSince(*text);
    core::Machine& machine = session.machine();  // the machine and COM on this thread
    int pipeFds[2];
    // Non-blocking at both ends. The loop drains the pipe until a read finds nothing, which would
    // otherwise hang, and the signal handler cannot get stuck on a full pipe; a full pipe is
    // readable anyway, so the loop wakes.
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "zvteam: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    // Woken by every write of the state directory: the record of events grows with each commit.
    int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // A watch that cannot be set up is not fatal: the descriptor becomes -1 and the loop looks at
    // the record every half second instead.
    if (watch >= 0 && inotify_add_watch(watch, machine.StateDir().c_str(), IN_MODIFY | IN_MOVED_TO | IN_CREATE) < 0) {
        close(watch);
        watch = -1;
    }
    // Must be set before the handlers are installed and the subscription starts, because both
    // write to this descriptor.
    g_wakeWrite = pipeFds[1];
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    int exit = kExitSuccess;
    auto* sink = new WakeSink;
    // The monitor's own reference. The count starts at zero, so without it a passing AddRef and
    // Release during Start could delete the sink while it is still needed.
    sink->AddRef();
    {
        Subscription subscription;
        win::HRESULT hr = subscription.Start(sink);
        if (win::FAILED(hr)) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
            std::fprintf(stderr, "zvteam: the machine's adapter events cannot be watched (%s)\n", code);
            exit = kExitFailure;
        } else {
            core::EventTail tail(machine.StateDir());
            // Without --since, what is already in the record is passed over and only later events
            // are printed.
            if (!since) tail.SkipToEnd();
            bool ok = false;
            // The starting point for later comparisons. If this read fails, ok stays false and the
            // first good read becomes the starting point without reporting differences.
            views::MachineState state = views::ReadMachineState(ok);
            // From here on the kernel's link notifications are kept for the record.
            machine.RecordLinkChanges();
            // What was recorded from --since on, before anything seen live.
            if (since) {
                // Events before the given time, or with a time that cannot be read, are dropped.
                // The rest are reported as replayed, which also keeps old failovers from being
                // written to the record of changes a second time.
                for (const core::MachineEvent& recorded : tail.Read()) {
                    Line line = FromRecord(recorded);
                    std::optional<std::time_t> at = LineTime(line.time);
                    if (at && *at >= *since && Wanted(line, team)) Report(session, line, false);
                }
            }
            std::fprintf(stderr, "zvteam: watching for events; interrupt to stop\n");
            // Taken after the replay, so the message in the loop counts only events lost from here
            // on.
            std::uint64_t missed = tail.Missed();
            bool event = false;
            // Each round records, reports and compares first and waits last. A signal that arrives
            // after this test still leaves its byte in the pipe, so the wait below returns at once
            // and the flag is seen.
            while (!g_interrupted) {
                // The kernel's link notifications since the last round, into the record first.
                machine.RecordLinkChanges();
                for (const core::MachineEvent& recorded : tail.Read()) {
                    Line line = FromRecord(recorded);
                    if (Wanted(line, team)) Report(session, line, true);
                }
                // The counter is a running total, so the difference is printed: going from 3 to 8
                // reports 5 events, and 8 is the new base.
                if (tail.Missed() != missed) {
                    std::fprintf(stderr, "zvteam: %llu events went by unread (the record keeps the latest)\n",
                                 static_cast<unsigned long long>(tail.Missed() - missed));
                    missed = tail.Missed();
                }
                // Which member carries a team and LACP are read from the drivers when they say
                // something moved.
                if (event) {
                    // A failed read keeps the old state, so whatever moved in the meantime still
                    // shows up as a difference at the next good read.
                    bool readOk = false;
                    views::MachineState now = views::ReadMachineState(readOk);
                    if (readOk) {
                        if (ok)
                            for (const views::TeamEvent& e : views::DiffMachineState(state, now))
                                if ((e.event == "activeChanged" || e.event == "lacp") && Wanted(FromDrivers(e), team))
                                    Report(session, FromDrivers(e), true);
                        // Replaced only after the comparison, so each round is measured against
                        // the last state that was read successfully.
                        state = std::move(now);
                        ok = true;
                    }
                }
                // The pipe comes first so that the count passed to poll can drop the watch when
                // there is none. Machines of kind "kernel", or without a watch, wait at most 500
                // ms; otherwise the wait has no limit and relies on these two descriptors.
                pollfd waits[2] = {{pipeFds[0], POLLIN, 0}, {watch, POLLIN, 0}};
                // The kernel's notifications are taken at least every half second.
                int timeout = std::string_view(machine.Kind()) == "kernel" ? 500 : (watch < 0 ? 500 : -1);
                // An interrupted wait is normal here: the loop goes on to drain the pipe and then
                // tests the flag. Any other failure ends the loop.
                if (poll(waits, watch < 0 ? 1 : 2, timeout) < 0 && errno != EINTR) break;
                char drain[4096];
                // Cleared only now, after this round has used it, and set again by the bytes read
                // next.
                event = false;
                // Folds all waiting bytes into one flag, so "eei" leads to a single read of the
                // drivers. An 'i' alone does not set it, since an interrupt says nothing about the
                // adapters.
                for (ssize_t n; (n = read(pipeFds[0], drain, sizeof drain)) > 0;)
                    for (ssize_t i = 0; i < n; ++i) event = event || drain[i] == 'e';
                // The notifications serve only to wake the loop, and their content is thrown away
                // because the tail reads the record itself. They must be drained, or the next poll
                // would return at once.
                if (watch >= 0)
                    while (read(watch, drain, sizeof drain) > 0) {
                    }
            }
        }
        // The subscription is cancelled here, before the sink goes.
    }
    // Gives back the reference taken at creation; the sink deletes itself when no one else holds
    // one.
    sink->Release();
    // Reset before the pipe is closed, because the handlers stay installed: a later signal would
    // otherwise write to a closed or reused descriptor.
    g_wakeWrite = -1;
    if (watch >= 0) close(watch);
    close(pipeFds[0]);
    close(pipeFds[1]);
    return exit;
}

}  // namespace

// The option names in these entries are the same strings that RunLog and RunMonitor pass to
// args.Value, so a renamed option has to change in both places.
void AddObserveCommands(std::vector<Command>& commands) {
    commands.push_back(
        {"log",
         "log [--since TIME]",
         "show the record of changes and failovers",
         "Lists what our programs changed (what, who, which team, the result code) and the\n"
         "failovers a monitor saw, oldest first: from the log file (--log FILE or\n"
         "$ZV_LOG_FILE) when one is set, else from the system journal.\n"
         "TIME is what journalctl --since takes: '2026-12-25 17:00:00' or '2026-12-25' (local\n"
         "time; ' UTC' or a trailing Z for UTC), '17:00' (today), 'yesterday', 'today', '-1h',\n"
         "'2h 30min ago', '@EPOCH'; also 30s, 10m, 2h, 1d for that long ago.\n"
         "With --json: {\"entries\": [{\"time\", \"event\", \"who\", \"pid\", \"user\", \"team\", \"teamId\",\n"
         "\"adapter\", \"from\", \"to\", \"result\", \"message\"}]}.",
         {{"--since", OptionKind::Value, "TIME", "only entries from TIME on"}},
         {"zvteam log --since yesterday", "zvteam log --since '2026-12-25 17:00'", "zvteam --json log --since -1h"},
         0,
         0,
         RunLog});
    commands.push_back(
        {"monitor",
         "monitor [--team NAME] [--since TIME]",
         "print events as they happen, until interrupted",
         "Prints one line per event: every change committed to the machine (a team, Vlan\n"
         "teams included, created, changed or deleted; a machine-wide setting changed), in\n"
         "commit order and with the program that made it; an adapter's link up or down; a\n"
         "team's active adapter changed; an 802.3ad Dynamic team's aggregation gained or\n"
         "lost. --since TIME first replays the machine's record of events from TIME.\n"
         "Failovers also go to the record of changes. Interrupt (Ctrl-C) to stop.\n"
         "With --json: one object per line, {\"time\", \"event\", \"team\", \"teamId\", \"adapter\",\n"
         "\"adapterId\", \"from\", \"to\", \"who\", \"message\", \"seq\", \"pid\", \"user\", \"change\",\n"
         "\"setting\", \"replayed\"}; event is link, activeChanged, lacp, teamCreated,\n"
         "teamChanged, teamDeleted, settingsChanged or linksLost.",
         {{"--team", OptionKind::Value, "NAME", "only the events of this team (name or id)"},
          {"--since", OptionKind::Value, "TIME", "first the recorded events from TIME on"}},
         {"zvteam monitor", "zvteam --json monitor --team Office", "zvteam --json monitor --since 10m"},
         0,
         0,
         RunMonitor});
}

}  // namespace zvcli
