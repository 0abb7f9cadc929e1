/*
 * Carries a command from its options to its exit status: opens the machine at the first need,
 * reads teams and adapters into records the session owns, and turns a library result into stderr
 * text, an optional JSON document and a status. Open sets up what later calls lean on: the
 * machine, COM, the netshell module and the capture of the library's debug lines. The waiting
 * notice, on its own thread, and LockHolder both find the lock's holder in those lines by one
 * fixed prefix. A failure's cause is worked out from the subject given to About and the records of
 * the last Reread, so both have to be in place before Finish.
 */
#include "cli/session.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <stop_token>
#include <thread>

#include "cli/args.h"
#include "core/machine.h"
#include "core/profile.h"
#include "forms/messages.h"
#include "machines/machines.h"
#include "platform/com.h"
#include "platform/debugout.h"
#include "platform/guid.h"
#include "platform/machine.h"
#include "platform/module.h"
#include "platform/safe_open.h"
#include "platform/text.h"
#include "tvvtapi/custom_settings.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"
#include "views/connection_state.h"

namespace zvcli {

namespace {

// The tab's warning without its line end.
const std::string kRebootWarning = [] {
    // Built during static initialisation. A text without a line end is kept whole, as find then
    // gives npos.
    std::string text = win::Utf16ToUtf8(forms::kRebootWarningText);
    return text.substr(0, text.find('\n'));
}();

bool OnTerminal(int fd) {
    return isatty(fd) == 1;
}

// The library reports each refused attempt at the lock with the holder's description.
std::optional<std::u16string> HolderOf(std::u16string_view text) {
    // Matched as an exact prefix, here and against the line HoldWriteLock prints: a change of
    // wording on one side makes the holder vanish without an error.
    static constexpr std::u16string_view kAttemptLine = u"NetConfigLock acquired by ";
    if (!text.starts_with(kAttemptLine)) return std::nullopt;
    // "NetConfigLock acquired by setup \n" gives "setup": the prefix goes first, then the line end
    // and the space before it.
    text.remove_prefix(kAttemptLine.size());
    while (!text.empty() && (text.back() == u'\n' || text.back() == u' ')) text.remove_suffix(1);
    // Nothing after the prefix gives an empty string, not nullopt; Run treats that as already
    // shown, since its `shown` starts out empty.
    return std::u16string(text);
}

// Built in place: GCC 12 at -O3 misreads the concatenation of temporaries as an overlapping copy.
std::string Quote(std::u16string_view text) {
    std::string quoted = "\"";
    quoted += win::Utf16ToUtf8(text);
    quoted += '"';
    return quoted;
}

}  // namespace

// While a library call retries for the network-configuration lock, says on the terminal who holds
// it. The library reports every failed attempt with the holder's description; the machine adds
// how long a timed hold lasts.
class LockWaitNotice {
public:
    LockWaitNotice(core::Machine& machine, const win::DebugOutputCapture& capture)
        : machine_(machine), capture_(capture), thread_([this](std::stop_token stop) { Run(stop); }) {}
    // The stop request wakes wait_for through the token it was given, so the join does not sit out
    // the 100 ms. The thread has to end before the mutex and condition it uses are destroyed.
    ~LockWaitNotice() {
        thread_.request_stop();
        thread_.join();
    }
    LockWaitNotice(const LockWaitNotice&) = delete;
    LockWaitNotice& operator=(const LockWaitNotice&) = delete;

private:
    void Run(std::stop_token stop) {
        // Index of the first captured line not yet searched. This relies on Texts keeping earlier
        // lines in place and adding new ones at the end.
        std::size_t seen = 0;
        std::u16string shown;
        while (!stop.stop_requested()) {
            {
                // A stop ends the wait at once: a command that found the lock free waits for nothing.
                std::unique_lock lock(mutex_);
                // Nothing notifies the condition and the predicate stays false, so this returns on
                // the timeout or on a stop.
                wake_.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
            }
            // A stop skips the last look at the lines, so no notice comes out once the session is
            // closing.
            if (stop.stop_requested()) break;
            std::vector<std::u16string> texts = capture_.Texts();
            std::optional<std::u16string> holder;
            // The latest holder wins when several refusals came in since the last pass.
            for (; seen < texts.size(); ++seen)
                if (auto h = HolderOf(texts[seen])) holder = h;
            // A retry refused by the same holder prints nothing new: A, A, B seen in separate
            // passes gives two lines, one for A and one for B.
            if (!holder || *holder == shown) continue;
            shown = *holder;
            Show(shown);
        }
    }

    void Show(const std::u16string& holder) {
        std::string line = "zvteam: waiting for the network-configuration lock, held by " + win::Utf16ToUtf8(holder);
        core::WriteLockState state = machine_.WriteLock();
        // The state is read later than the captured line, so the lock may have changed hands by
        // now. The end time is added when the holder is still the same one and the hold has an
        // end.
        if (state.held && state.holder == holder && state.holdUntil > 0) {
            std::time_t until = static_cast<std::time_t>(state.holdUntil);
            // The reentrant form, because this runs beside the command's own thread.
            std::tm local{};
            localtime_r(&until, &local);
            char when[16];
            std::strftime(when, sizeof when, "%H:%M:%S", &local);
            line += std::string(" until ") + when;
        }
        std::fprintf(stderr, "%s ...\n", line.c_str());
    }

    core::Machine& machine_;
    const win::DebugOutputCapture& capture_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    // Declared last because it starts running while the object is being constructed and uses the
    // members above, which must exist by then.
    std::jthread thread_;
};

// Opens nothing: a session that needs no machine touches none, and OnlyExistingState has an effect
// if called before the first Open.
Session::Session(GlobalOptions options) : options_(std::move(options)) {}

Session::~Session() {
    // The order matters. The connection states were read through netshell, so they go before the
    // module is freed. The notice's thread reads both the capture and the machine, so it ends
    // before either. COM is closed after the module is released, and the machine is uninstalled
    // last.
    connectionStates_.reset();
    lockNotice_.reset();
    capture_.reset();
    if (netshell_ != nullptr) win::FreeLibrary(netshell_);
    if (comInitialised_) win::CoUninitialize();
    command_.reset();
    if (machine_) machine_->Uninstall();
}

void Session::Open() {
    // Later calls are free. When opening throws, machine_ stays null and the next call tries
    // again.
    if (machine_) return;
    try {
        machine_ =
            machines::OpenMachine({options_.machine, options_.stateDir, options_.profile, options_.existingState});
    } catch (const std::exception& e) {
        throw MachineUnavailable(e.what());
    }
    // An apply killed part-way was undone as the machine opened: said once, whatever the command.
    if (const auto& undone = machine_->Recovered()) std::fprintf(stderr, "zvteam: %s\n", undone->Text().c_str());
    machine_->Install();
    SayWhichMachine();
    // One run is one command: other programs' changes are taken in now and at the write lock.
    command_ = std::make_unique<win::MachineCommand>();
    // The library's calls run on this thread, as they do on the tab's UI thread.
    comInitialised_ = win::SUCCEEDED(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED));
    netshell_ = win::LoadLibraryW(u"netshell.dll");
    // Must exist before the notice, which holds a reference to it. Without a terminal no thread is
    // started, but LockHolder still has the lines to search.
    capture_ = std::make_unique<win::DebugOutputCapture>();
    if (OnTerminal(STDERR_FILENO)) lockNotice_ = std::make_unique<LockWaitNotice>(*machine_, *capture_);
}

int Session::ConnectionState(const win::GUID& adapterId) const {
    // Filled at the first question and kept for the session's life; Reread does not renew it. Open
    // is not called from here, so before it netshell_ is still null.
    if (!connectionStates_)
        connectionStates_ = std::make_unique<views::ConnectionStates>(views::ConnectionStates::Read(netshell_));
    return connectionStates_->Of(adapterId);
}

std::optional<std::string> Session::InterfaceOf(const win::GUID& adapterId) const {
    if (!machine_) return std::nullopt;
    std::string name = machine_->InterfaceName(adapterId);
    if (name.empty()) return std::nullopt;
    return name;
}

core::Machine& Session::machine() {
    Open();
    return *machine_;
}

// Must have run before teams() or adapters(), which dereference the lists unchecked. The objects
// are made once and then overwritten in place: references to them stay valid, but the records
// behind them change with each call.
tvvt::ResultCode Session::Reread() {
    Open();
    if (!teams_) teams_ = std::make_unique<tvvt::TeamsList>();
    if (!adapters_) adapters_ = std::make_unique<tvvt::AdaptersList>();
    *teams_ = {};
    *adapters_ = {};
    return tvvt::tvvt_get_teams_and_adapters(teams_.get(), adapters_.get());
}

int Session::FinishChange(tvvt::ResultCode result, const std::string& notDone) {
    // The codes that can mean the names looked up earlier no longer fit the machine. Other results
    // go to Finish without a second read.
    const bool stale = result == tvvt::TVVT_E_TEAM_ID || result == tvvt::TVVT_E_ADAPTER_IN_TEAM ||
                       result == tvvt::TVVT_E_ADAPTER_NOT_IN_TEAM || result == tvvt::TVVT_E_VIRTUAL_NOT_IN_TEAM;
    if (!stale || Reread() != tvvt::TVVT_SUCCESS) return Finish(result);
    const FailureSubject& s = subject_;
    // The team is looked up first, since the VLAN and member checks need its record. If nothing is
    // found missing, `gone` stays empty and notDone goes out alone.
    const tvvt::TeamRecord* team = s.team ? tvvt::FindTeam(*teams_, *s.team) : nullptr;
    std::string gone;
    if (s.team && team == nullptr) {
        gone = "the team is no longer on the machine";
    } else if (team != nullptr && s.vlan && tvvt::FindVirtual(*team, *s.vlan) == nullptr) {
        gone = "the VLAN is no longer on the team";
    } else if (team != nullptr && result == tvvt::TVVT_E_ADAPTER_NOT_IN_TEAM && !s.adapters.empty() &&
               tvvt::FindMember(*team, s.adapters.front()) == nullptr) {
        gone = "the adapter is no longer in the team";
    }
    // An adapter that went into another team meanwhile: the cause, read now, names that team.
    return Finish(result, nlohmann::ordered_json::object(), gone.empty() ? notDone : notDone + ": " + gone);
}

std::unique_ptr<core::WriteLockHold> Session::HoldWriteLock(std::u16string_view client, std::u16string& holder,
                                                            const std::function<bool()>& stop) {
    Open();
    // The count used unless the library's setting replaces it.
    std::uint32_t retries = 60;
    tvvt::tvvt_read_lock_retry_count(&retries);
    // An empty std::function tests false, so the default argument means the wait is not cut short.
    auto stopped = [&] { return stop && stop(); };
    for (;;) {
        std::unique_ptr<core::WriteLockHold> hold;
        try {
            hold = machine_->HoldSessionWriteLock(client, holder);
        } catch (const std::exception& e) {
            throw MachineUnavailable(e.what());
        }
        if (hold) return hold;
        // The line the waiting notice and LockHolder look for.
        tvvt::tvvt_debug_print(u"NetConfigLock acquired by %s \n", holder.c_str());
        // Checked after the attempt, so there is at least one, and N retries make N + 1 attempts:
        // 2 gives three attempts with two waits between them.
        if (retries == 0 || stopped()) return nullptr;
        --retries;
        // Ten sleeps of 100 ms make the second, so a stop is noticed within about a tenth of one.
        // The loop then makes one more attempt before giving up, and may still return a hold.
        for (int i = 0; i < 10 && !stopped(); ++i) ::usleep(100000);
    }
}

// On success `exit` is left as it was; on failure the message is already out, so the caller has
// just to return the status.
bool Session::Refresh(int& exit) {
    tvvt::ResultCode r = Reread();
    if (r == tvvt::TVVT_SUCCESS) return true;
    exit = Finish(r);
    return false;
}

bool Session::Confirm(const std::string& question, bool yes) const {
    if (yes) return true;
    // The question goes to stderr and the answer comes from stdin, so both must be terminals;
    // stdout may be piped.
    if (!OnTerminal(STDIN_FILENO) || !OnTerminal(STDERR_FILENO))
        throw UsageError(question + "\n(not on a terminal: give --yes to go ahead)");
    return Ask(question);
}

bool Session::Ask(const std::string& question) const {
    if (!OnTerminal(STDIN_FILENO) || !OnTerminal(STDERR_FILENO)) return false;
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    // End of input counts as no.
    if (!std::getline(std::cin, answer)) return false;
    // Exact matches: "YES" or "y " is a no.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

int Session::Finish(tvvt::ResultCode result, nlohmann::ordered_json extra, const std::string& detail) const {
    // A needed reboot is a change that was made, so it gets no cause.
    const bool failed = result != tvvt::TVVT_SUCCESS && result != tvvt::TVVT_REBOOT_REQUIRED;
    const std::string cause = failed ? Cause(result) : "";
    if (options_.json) {
        nlohmann::ordered_json document = {{"code", result}, {"message", ResultText(result)}};
        if (!cause.empty()) document["cause"] = cause;
        if (result == tvvt::TVVT_E_NETCFG_LOCK) {
            std::optional<std::u16string> holder = LockHolder();
            // For this code the key is present even when no holder is known, with null as its
            // value.
            document["lockHolder"] = holder ? nlohmann::ordered_json(win::Utf16ToUtf8(*holder)) : nullptr;
        }
        // Keys in `extra` replace those set above, while a non-empty `detail` is written
        // afterwards and so wins over one in `extra`.
        document.update(extra);
        if (!detail.empty()) document["detail"] = detail;
        PrintJson(document);
    }
    // On the kernel machine a refused change says what the kernel refused, and why.
    std::string refusal;
    // Also asked when a reboot is required, unlike the cause.
    if (machine_ && result != tvvt::TVVT_SUCCESS) refusal = machine_->RefusalCause();
    int exit = kExitFailure;
    if (result == tvvt::TVVT_SUCCESS) {
        exit = kExitSuccess;
    } else if (result == tvvt::TVVT_REBOOT_REQUIRED) {
        std::fprintf(stderr, "%s\n", kRebootWarning.c_str());
        exit = kExitReboot;
    } else {
        // The temporary string behind c_str() lives until the fprintf call has ended.
        std::fprintf(stderr, "error %u: %s%s\n", result, ResultText(result).c_str(),
                     cause.empty() ? "" : (": " + win::EscapeControls(cause)).c_str());
    }
    // A detail can quote a file's name as given: no control character of it reaches the terminal.
    if (!detail.empty()) std::fprintf(stderr, "zvteam: %s\n", win::EscapeControls(detail, true).c_str());
    if (!refusal.empty()) {
        std::fprintf(stderr, "zvteam: the kernel refused the change: %s\n", refusal.c_str());
        // Recognises EPERM by the system's English wording of it inside the refusal text.
        if (refusal.find("Operation not permitted") != std::string::npos)
            std::fprintf(stderr, "zvteam: changing the kernel's links needs CAP_NET_ADMIN (run as root)\n");
    }
    return exit;
}

std::optional<std::u16string> Session::LockHolder() const {
    std::optional<std::u16string> holder;
    // Runs through all the lines, so the last refusal decides. Before Open there is no capture and
    // the answer is none.
    if (capture_)
        for (const std::u16string& text : capture_->Texts())
            if (auto h = HolderOf(text)) holder = h;
    return holder;
}

// Reads nothing anew: it searches the lists of the last Reread and gives an empty string when
// there are none or nothing matches.
std::string Session::Cause(tvvt::ResultCode result) const {
    const FailureSubject& s = subject_;
    std::vector<std::string> causes;
    // A team given its present name again is not in its own way.
    auto other = [&](const tvvt::TeamRecord& team) { return !s.team || team.id != *s.team; };
    auto teamOf = [&](const win::GUID& id) -> const tvvt::TeamRecord* {
        if (!teams_) return nullptr;
        for (std::uint32_t t = 0; t < tvvt::TeamCount(*teams_); ++t)
            if (teams_->teams[t].id == id) return &teams_->teams[t];
        return nullptr;
    };
    switch (result) {
        case tvvt::TVVT_E_CREATE_TEAM:
        case tvvt::TVVT_E_ADD_REMOVE_ADAPTER:
        case tvvt::TVVT_E_ADAPTER_IN_TEAM:
            if (!teams_) break;
            // One cause for each match, joined below by "; ": two taken adapters read as "A" is
            // already in team "X"; "B" is already in team "Y".
            for (const win::GUID& adapter : s.adapters)
                for (std::uint32_t t = 0; t < tvvt::TeamCount(*teams_); ++t) {
                    const tvvt::TeamRecord& team = teams_->teams[t];
                    for (std::uint32_t m = 0; m < tvvt::MemberCount(team); ++m)
                        if (team.members[m].id == adapter)
                            causes.push_back(Quote(tvvt::FieldText(team.members[m].name)) + " is already in team " +
                                             Quote(tvvt::FieldText(team.name)));
                }
            break;
        case tvvt::TVVT_E_TEAM_NAME_EXISTS:
            if (!teams_ || !s.teamName) break;
            for (std::uint32_t t = 0; t < tvvt::TeamCount(*teams_); ++t) {
                const tvvt::TeamRecord& team = teams_->teams[t];
                if (other(team) && tvvt::FieldText(team.name) == *s.teamName)
                    causes.push_back("team " + Quote(*s.teamName) + " " + win::Utf16ToUtf8(win::GuidToString(team.id)) +
                                     " has that name");
            }
            break;
        case tvvt::TVVT_E_VLAN_ID_EXISTS:
        case tvvt::TVVT_E_VLAN_NAME_EXISTS:
        case tvvt::TVVT_E_UNTAGGED_EXISTS: {
            const tvvt::TeamRecord* team = s.team ? teamOf(*s.team) : nullptr;
            if (team == nullptr) break;
            for (std::uint32_t v = 0; v < tvvt::VirtualCount(*team); ++v) {
                const tvvt::VirtualRecord& vlan = team->virtuals[v];
                // The VLAN being changed may keep its own id, name or untagged place.
                if (s.vlan && vlan.id == *s.vlan) continue;
                std::string id = win::Utf16ToUtf8(win::GuidToString(vlan.id));
                // The id counts for tagged VLANs alone; a number left in an untagged record is no
                // clash.
                if (result == tvvt::TVVT_E_VLAN_ID_EXISTS && s.vlanId && vlan.tagged == 1 && vlan.vlanId == *s.vlanId)
                    causes.push_back("VLAN id " + std::to_string(*s.vlanId) + " is in use by " +
                                     Quote(tvvt::FieldText(vlan.name)) + " " + id);
                if (result == tvvt::TVVT_E_VLAN_NAME_EXISTS && s.vlanName && tvvt::FieldText(vlan.name) == *s.vlanName)
                    causes.push_back("VLAN " + std::to_string(vlan.vlanId) + " " + id + " has that name");
                if (result == tvvt::TVVT_E_UNTAGGED_EXISTS && vlan.tagged != 1)
                    causes.push_back("the untagged VLAN is " + Quote(tvvt::FieldText(vlan.name)) + " " + id);
            }
            break;
        }
        case tvvt::TVVT_E_NETCFG_LOCK:
            if (auto holder = LockHolder()) causes.push_back("held by " + win::Utf16ToUtf8(*holder));
            break;
        default:
            break;
    }
    std::string joined;
    for (const std::string& c : causes) joined += (joined.empty() ? "" : "; ") + c;
    return joined;
}

void Session::Say(const std::string& text) const {
    if (!options_.json) std::cout << text << '\n';
}

namespace {
// One flag for the process, not for a session, as standard output is shared.
bool g_answerWritten = false;
}  // namespace

bool AnswerWritten() {
    return g_answerWritten;
}

std::optional<std::string> Session::MachineName() const {
    // Once opened, the machine itself answers. Before that the kind is chosen from the option, and
    // a choice that throws gives no name, so JSON can be printed without a machine.
    if (machine_) return machine_->Kind();
    try {
        return machines::KindName(machines::ChooseKind(options_.machine));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void Session::SayWhichMachine() const {
    // Said to a person only: a script's standard error stays what it was, and --json says "machine".
    if (options_.json || std::string_view(machine_->Kind()) != "sim" || !OnTerminal(STDERR_FILENO)) return;
    std::fprintf(stderr,
                 "zvteam: on the simulated machine (%s), not this computer's adapters; --machine kernel for those\n",
                 machine_->StateDir().c_str());
}

void Session::PrintJson(const nlohmann::ordered_json& given) const {
    // Set before the write, so it is true even if the output then fails.
    g_answerWritten = true;
    // Every answer says which machine gave it, first.
    nlohmann::ordered_json document = given;
    // Arrays and plain values go out unchanged, and an object that has its own "machine" keeps it.
    if (std::optional<std::string> name = MachineName();
        name && document.is_object() && !document.contains("machine")) {
        // ordered_json keeps insertion order, so the object is rebuilt to get the key in front:
        // {"code": 0} becomes {"machine": "sim", "code": 0}.
        document = nlohmann::ordered_json{{"machine", *name}};
        for (const auto& [key, value] : given.items()) document[key] = value;
    }
    // Names come from the machine; a broken UTF-8 sequence must not stop the output.
    std::cout << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

std::string ResultText(tvvt::ResultCode code) {
    return win::Utf16ToUtf8(tvvt::tvvt_get_result_text(code));
}

}  // namespace zvcli
