// log and monitor: the record of changes, and the live stream of events.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

std::time_t ParseSince(const std::string& text) {
    if (auto when = zvopt::ParseSinceTime(text, std::time(nullptr))) return *when;
    throw UsageError(std::string("--since takes what journalctl --since takes: ") + zvopt::kSinceTimeForms + "; not '" +
                     text + "'");
}

nlohmann::ordered_json EntryJson(const win::ChangeEntry& e) {
    return nlohmann::ordered_json::parse(win::ChangeEntryJson(e));
}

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
        if (session.json()) session.PrintJson({{"error", error}});
        std::fprintf(stderr, "zvteam: %s\n", win::EscapeControls(error).c_str());
        return kExitFailure;
    }
    if (session.json()) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const win::ChangeEntry& e : entries) list.push_back(EntryJson(e));
        session.PrintJson({{"entries", list}});
        return kExitSuccess;
    }
    for (const win::ChangeEntry& e : entries) {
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
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
    g_interrupted = true;
    if (g_wakeWrite >= 0) {
        char byte = 'i';
        [[maybe_unused]] ssize_t n = write(g_wakeWrite, &byte, 1);
    }
}

// Receives the subscription's rounds of events; says only that something changed.
class WakeSink final : public win::IWbemObjectSink {
public:
    win::HRESULT QueryInterface(win::REFIID iid, void** object) override {
        if (object == nullptr) return win::E_POINTER;
        *object = nullptr;
        if (iid != win::IID_IUnknown && iid != win::IID_IWbemObjectSink) return win::E_NOINTERFACE;
        *object = static_cast<win::IWbemObjectSink*>(this);
        AddRef();
        return win::S_OK;
    }
    win::ULONG AddRef() override { return ++references_; }
    win::ULONG Release() override {
        win::ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    win::HRESULT Indicate(win::LONG, win::IWbemClassObject**) override {
        char byte = 'e';
        [[maybe_unused]] ssize_t n = write(g_wakeWrite, &byte, 1);
        return win::WBEM_S_NO_ERROR;
    }
    win::HRESULT SetStatus(win::LONG, win::HRESULT, const char16_t*, win::IWbemClassObject*) override {
        return win::WBEM_S_NO_ERROR;
    }

private:
    std::atomic<win::ULONG> references_{0};
};

// The subscription the sheet's watcher makes, through the same stand-ins.
class Subscription {
public:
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
        if (win::SUCCEEDED(hr)) hr = apartment_->CreateObjectStub(sink, stub_.Put());
        if (win::SUCCEEDED(hr)) hr = stub_->QueryInterface(win::IID_IWbemObjectSink, stubSink_.PutVoid());
        if (win::SUCCEEDED(hr))
            hr = services_->ExecNotificationQueryAsync(u"WQL", kEventQuery, win::WBEM_FLAG_SEND_STATUS, nullptr,
                                                       stubSink_.Get());
        subscribed_ = win::SUCCEEDED(hr);
        return hr;
    }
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

std::string NowText() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Which of our programs made a team's change: the latest recorded change of the team.
std::string WhoChanged(const views::TeamEvent& e) {
    std::string error;
    std::vector<win::ChangeEntry> entries = win::ReadChanges(std::time(nullptr) - 30, error);
    const std::string name = win::Utf16ToUtf8(e.team);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        bool sameTeam = (!it->teamId.empty() && it->teamId == e.teamId) || (it->teamId.empty() && it->team == name);
        if (sameTeam && it->result && (*it->result == 50000 || *it->result == 50044)) return it->who;
    }
    return "";
}

bool Wanted(const views::TeamEvent& e, const std::optional<std::string>& team) {
    if (!team) return true;
    return win::Utf16ToUtf8(e.team) == *team || e.teamId == *team;
}

void Report(Session& session, const views::TeamEvent& e) {
    std::string who;
    if (e.event == "teamCreated" || e.event == "teamChanged" || e.event == "teamDeleted") who = WhoChanged(e);
    auto text = [](const std::string& s) {
        return s.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(s);
    };
    std::string sentence = win::Utf16ToUtf8(e.sentence) + (who.empty() ? "" : " by " + who);
    if (session.json()) {
        nlohmann::ordered_json line = {{"machine", session.MachineName().value_or("sim")},
                                       {"time", NowText()},
                                       {"event", e.event},
                                       {"team", text(win::Utf16ToUtf8(e.team))},
                                       {"teamId", text(e.teamId)},
                                       {"adapter", text(win::Utf16ToUtf8(e.adapter))},
                                       {"adapterId", text(e.adapterId)},
                                       {"from", text(e.from)},
                                       {"to", text(e.to)},
                                       {"who", text(who)},
                                       {"message", sentence}};
        std::cout << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
    } else {
        std::cout << NowText() << "  " << sentence << std::endl;
    }
    // Failovers go to the record of changes; a team's own change was recorded by the program that made it.
    if (e.event == "link" || e.event == "activeChanged" || e.event == "lacp") {
        win::ChangeEntry entry;
        entry.event = e.event;
        entry.who = "zvteam monitor";
        entry.team = win::Utf16ToUtf8(e.team);
        entry.teamId = e.teamId;
        entry.adapter = win::Utf16ToUtf8(e.adapter);
        entry.adapterId = e.adapterId;
        entry.from = e.from;
        entry.to = e.to;
        entry.message = sentence;
        win::RecordChange(std::move(entry));
    }
}

int RunMonitor(Session& session, const Args& args) {
    std::optional<std::string> team = args.Value("--team");
    session.machine();  // the machine and COM on this thread
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "zvteam: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    g_wakeWrite = pipeFds[1];
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    int exit = kExitSuccess;
    {
        auto* sink = new WakeSink;
        sink->AddRef();
        Subscription subscription;
        win::HRESULT hr = subscription.Start(sink);
        if (win::FAILED(hr)) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
            std::fprintf(stderr, "zvteam: the machine's adapter events cannot be watched (%s)\n", code);
            exit = kExitFailure;
        } else {
            bool ok = false;
            views::MachineState state = views::ReadMachineState(ok);
            std::fprintf(stderr, "zvteam: watching for events; interrupt to stop\n");
            while (!g_interrupted) {
                pollfd wait{pipeFds[0], POLLIN, 0};
                if (poll(&wait, 1, -1) < 0 && errno != EINTR) break;
                char drain[64];
                bool event = false;
                for (ssize_t n; (n = read(pipeFds[0], drain, sizeof drain)) > 0;)
                    for (ssize_t i = 0; i < n; ++i) event = event || drain[i] == 'e';
                if (g_interrupted || !event) continue;
                bool readOk = false;
                views::MachineState now = views::ReadMachineState(readOk);
                if (!readOk) continue;
                if (ok)
                    for (const views::TeamEvent& e : views::DiffMachineState(state, now))
                        if (Wanted(e, team)) Report(session, e);
                state = std::move(now);
                ok = true;
            }
        }
        // The subscription is cancelled here, before the sink goes.
    }
    g_wakeWrite = -1;
    close(pipeFds[0]);
    close(pipeFds[1]);
    return exit;
}

}  // namespace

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
    commands.push_back({"monitor",
                        "monitor [--team NAME]",
                        "print events as they happen, until interrupted",
                        "Prints one line per event: an adapter's link up or down, a team's active adapter\n"
                        "changed, an 802.3ad Dynamic team's aggregation gained or lost, a team created,\n"
                        "changed or deleted (with the program that did it, when it is one of ours). Failovers\n"
                        "also go to the record of changes. Interrupt (Ctrl-C) to stop.\n"
                        "With --json: one object per line, {\"time\", \"event\", \"team\", \"teamId\", \"adapter\",\n"
                        "\"adapterId\", \"from\", \"to\", \"who\", \"message\"}; event is link, activeChanged, lacp,\n"
                        "teamCreated, teamChanged or teamDeleted.",
                        {{"--team", OptionKind::Value, "NAME", "only the events of this team (name or id)"}},
                        {"zvteam monitor", "zvteam --json monitor --team Office"},
                        0,
                        0,
                        RunMonitor});
}

}  // namespace zvcli
