// One run of zvteam: the global options, the machine it runs on, and the ways it talks to the user.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "tvvtapi/records.h"
#include "tvvtapi/result_codes.h"

namespace win {
class DebugOutputCapture;
}
namespace core {
class Machine;
class WriteLockHold;
}  // namespace core
namespace win {
class MachineCommand;
}
namespace views {
class ConnectionStates;
}

namespace zvcli {

class LockWaitNotice;

// What a changing command is about, so that a refusal can say its cause: the adapters it puts into
// a team, the team it changes, the names and VLAN id it gives.
struct FailureSubject {
    std::vector<win::GUID> adapters;
    std::optional<win::GUID> team;  // its own members and names do not count against it
    std::optional<std::u16string> teamName;
    std::optional<std::uint32_t> vlanId;
    std::optional<std::u16string> vlanName;
    std::optional<win::GUID> vlan;  // the VLAN it changes
};

struct GlobalOptions {
    std::optional<std::string> machine;  // --machine
    std::optional<std::string> stateDir;
    std::optional<std::string> profile;
    std::optional<std::string> logFile;  // --log
    bool json = false;
    bool verbose = false;
    bool existingState = false;  // open only a machine that is there (a watcher's)
};

// Exit statuses scripts rely on.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitReboot = 3;
inline constexpr int kExitPending = 4;  // apply --check: the document would change the machine

// The state directory or profile cannot be used; exit status 1.
class MachineUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Session {
public:
    explicit Session(GlobalOptions options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const GlobalOptions& options() const { return options_; }
    // From now on Open makes no state directory: the machine must be there.
    void OnlyExistingState() { options_.existingState = true; }
    bool json() const { return options_.json; }

    // Opens the machine of the state directory, makes it current and initialises COM on this
    // thread, once. Throws MachineUnavailable.
    void Open();
    core::Machine& machine();
    // The network-connections module the connection state is asked through.
    win::HMODULE netshell() const { return netshell_; }
    // The kernel's name of an adapter, on the kernel machine.
    std::optional<std::string> InterfaceOf(const win::GUID& adapterId) const;
    // An adapter's connection state; the connections are walked once per run.
    int ConnectionState(const win::GUID& adapterId) const;

    // Teams and adapters as the library reports them now; false (after reporting the failure)
    // when they cannot be had, with the exit status in `exit`.
    bool Refresh(int& exit);
    const tvvt::TeamsList& teams() const { return *teams_; }
    const tvvt::AdaptersList& adapters() const { return *adapters_; }

    // Asks `question` on a terminal; without one, `yes` must have been given (else UsageError).
    bool Confirm(const std::string& question, bool yes) const;
    // Asks on a terminal; no terminal answers no.
    bool Ask(const std::string& question) const;

    // The exit status of a library result, after telling the user: nothing on success, the reboot
    // warning on stderr for 50044, "error NNNNN: MESSAGE" on stderr otherwise. With --json the
    // result also goes to stdout, with `extra` merged in.
    // `detail`, when given, says more: why a path was refused, or what was made before a failure
    // ("zvteam: DETAIL" on stderr after the error line; "detail" in the JSON document).
    int Finish(tvvt::ResultCode result, nlohmann::ordered_json extra = nlohmann::ordered_json::object(),
               const std::string& detail = "") const;
    // The answer of a change to what the command is about (a team, its member or VLAN). When the
    // library says that one is not there, another program took it away since the names were looked
    // up: the machine is read again, and `notDone` (what did not happen, e.g. the team "A" was not
    // modified) goes out with what is gone.
    int FinishChange(tvvt::ResultCode result, const std::string& notDone);
    // What the command is about; a failure's message then ends with its cause.
    void About(FailureSubject subject) { subject_ = std::move(subject); }
    // Why the library refused with `result`, from what the session knows; empty when it cannot tell.
    std::string Cause(tvvt::ResultCode result) const;
    // Who held the network-configuration lock at the last refused attempt, if one was refused.
    std::optional<std::u16string> LockHolder() const;
    // The network-configuration write lock for a run of library calls (theirs are granted on it),
    // tried as often as the library tries it, a second apart; null when it stays held (its holder
    // in `holder`) or `stop` says to give up. Throws MachineUnavailable.
    std::unique_ptr<core::WriteLockHold> HoldWriteLock(std::u16string_view client, std::u16string& holder,
                                                       const std::function<bool()>& stop = {});
    // Reads the teams and adapters again without reporting anything: the library's result.
    tvvt::ResultCode Reread();
    // Prints `text` on success in text mode (nothing with --json, where Finish says it).
    void Say(const std::string& text) const;
    // Writes one JSON document to stdout, with "machine" (sim or kernel) first in an object.
    void PrintJson(const nlohmann::ordered_json& document) const;
    // "sim" or "kernel": the machine opened, else the one the options choose; none when they name none.
    std::optional<std::string> MachineName() const;

private:
    // On a terminal, one line saying the answer is the simulated machine's.
    void SayWhichMachine() const;

    GlobalOptions options_;
    std::unique_ptr<core::Machine> machine_;
    std::unique_ptr<win::MachineCommand> command_;
    bool comInitialised_ = false;
    win::HMODULE netshell_ = nullptr;
    // The library's diagnostic lines of this run: who holds the lock.
    std::unique_ptr<win::DebugOutputCapture> capture_;
    std::unique_ptr<LockWaitNotice> lockNotice_;
    FailureSubject subject_;
    mutable std::unique_ptr<views::ConnectionStates> connectionStates_;
    std::unique_ptr<tvvt::TeamsList> teams_;
    std::unique_ptr<tvvt::AdaptersList> adapters_;
};

// Whether this process has written its one answer (a JSON document) on standard output.
bool AnswerWritten();

// The library's message of a code, in UTF-8.
std::string ResultText(tvvt::ResultCode code);

}  // namespace zvcli
