// The machine: the world every stand-in forwards to, over the hardware it runs on (simulated, or
// the running kernel).
//
// A machine lives in memory (Machine(profile), for tests) or in a state directory (Machine::Open),
// where several processes share it: every read looks at the newest state on disk (within a command,
// win::MachineCommand, the state as the command began), every change is written atomically under a
// short exclusive lock, and the network-configuration write lock is an advisory file lock that a
// dying process gives up.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/checkpoint.h"
#include "core/hardware.h"
#include "core/machine_error.h"
#include "core/profile.h"
#include "platform/machine.h"

namespace core {

class StateStore;
class OwnChange;

// One member as a reload handed it to the teaming service: its id and its three state words.
struct ReloadedMember {
    win::GUID id;
    std::uint32_t enabled = 0, disabled = 0, disabled2 = 0;
    friend bool operator==(const ReloadedMember&, const ReloadedMember&) = default;
};

// Who holds the write lock, as far as anyone can tell.
struct WriteLockState {
    bool held = false;
    std::u16string holder;
    double holdUntil = 0;  // > 0 when the holder is a timed hold, seconds since the epoch
};

// A run of changes that must not be left half made (an apply): who runs it and its plan. The
// machine keeps its checkpoint (every team it touched, as it was and as it left it) in the state
// directory until the run is over.
struct ChangeRecord {
    std::string owner;  // who runs it, for people: "zvteam apply"
    std::string plan;   // its steps, for people (JSON)
};

// While the run lives it holds the record's claim. A run that ends without Finish (killed, or
// left pending) is undone by the next program that opens the machine once nobody holds the claim
// (and the deadline, when one is set, has passed).
class ChangeIntent {
public:
    virtual ~ChangeIntent() = default;
    // The change's id: its records of changes carry it, and so does the record of its undo.
    virtual const std::string& Id() const = 0;
    // The change stands: the record goes.
    virtual void Finish() = 0;
    // The change stands only if confirmed by `deadline` (seconds since the epoch).
    virtual void SetDeadline(double deadline) = 0;
    // The claim's descriptor, for a process of ours that keeps it after this one ends; -1 for a
    // machine in memory.
    virtual int HandOverClaim() = 0;
};

// What undoing a change did: the teams put back and removed, those left as another program left
// them (with the cause), and a commit that failed.
struct UndoReport {
    std::string changeId;
    std::string owner;
    long long pid = 0;
    bool unconfirmed = false;  // undone at its deadline, not after a failure or a kill
    UndoOutcome outcome;
    std::string failure;  // the machine refused the teams put back: nothing was changed
    bool Complete() const { return outcome.notPutBack.empty() && failure.empty(); }
    // One sentence for people.
    std::string Text() const;
};

// A change waiting for its confirmation.
struct PendingChange {
    std::string owner;
    long long pid = 0;
    double deadline = 0;
    bool claimed = false;  // a live process holds its claim (the one that undoes it at the deadline)
};

class Machine : public win::MachineBackend {
public:
    // A machine in memory only, over `hardware`.
    Machine(Profile profile, std::unique_ptr<Hardware> hardware);
    // The machine kept in `stateDir`, over the hardware `makeHardware` gives for the directory. A
    // new (or empty) directory starts from `initial`; an existing one keeps its state. A change a
    // killed program left half done is undone first, and the hardware made to match. Throws
    // MachineError or ProfileError.
    using HardwareMaker = std::function<std::unique_ptr<Hardware>(const std::string& stateDir)>;
    static std::unique_ptr<Machine> Open(const std::string& stateDir, const Profile& initial,
                                         const HardwareMaker& makeHardware);
    // Makes `profile` the state of `stateDir`, whatever (if anything) the directory held before.
    static void ResetStateDir(const std::string& stateDir, const Profile& profile);
    // $XDG_STATE_HOME/mivora-team/machine, else ~/.local/state/mivora-team/machine.
    static std::string DefaultStateDir();

    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Makes this the current machine: stand-ins forward to it, its classes and modules are registered.
    void Install();
    // Undoes Install (also done by the destructor).
    void Uninstall();

    // The state directory, empty for a machine in memory.
    const std::string& StateDir() const { return stateDir_; }

    // A copy of the machine's description as it is now.
    Profile Snapshot() const;
    // The same, shared by every caller until the machine changes.
    std::shared_ptr<const Profile> SharedSnapshot() const;
    std::optional<AdapterProfile> FindAdapter(const win::GUID& id) const;
    bool HasComponent(std::u16string_view componentId) const;

    // Changes from outside the system (the control tool, tests). Each is one atomic step.
    void Reset(Profile profile);
    // False when no adapter has the id.
    bool UpdateAdapter(const win::GUID& id, const std::function<void(AdapterProfile&)>& change);
    // Throws ProfileError when the id is taken.
    void AddAdapter(AdapterProfile adapter);

    // Faults: `call` fails with `error` (a Windows error, or an HRESULT for COM calls) `times` times,
    // or always when times < 0. A fault for the same call replaces the one before.
    void InjectFault(const std::string& call, win::DWORD error, int times = -1);
    void AddFault(FaultProfile fault);
    // Removes every fault, or those of one call; returns how many went.
    std::size_t ClearFaults();
    std::size_t ClearFault(const std::string& call);

    // Records the name of every fault lookup of this process (one per stand-in call), in order and
    // with repeats, from now until StopRecording; a new start forgets what was recorded.
    void StartRecording();
    void StopRecording();
    std::vector<std::string> RecordedCalls() const;

    // The member lists the teaming service of this process was given by reload calls, in order
    // ("Begin" or "End" and what it read), so that tests see what the library sent.
    struct ReceivedReload {
        std::string call;
        std::vector<ReloadedMember> members;
    };
    void RecordReload(std::string call, std::vector<ReloadedMember> members);
    std::vector<ReceivedReload> ReceivedReloads() const;

    // Another client holds the write lock for `seconds`.
    void HoldWriteLock(std::u16string holder, double seconds);
    void ReleaseWriteLockHolds();
    WriteLockState WriteLock() const;

    // The network-configuration side (used by the machine's COM classes).
    // The lock, or null with the holder's description. While this process holds a session lock,
    // its own requests are granted on that one.
    std::unique_ptr<WriteLockHold> TryAcquireWriteLock(std::u16string_view client, std::u16string& holder);
    // The write lock for a run of several changes (one per library call) that nobody may come
    // between: null with the holder's description when another client has it. While the hold
    // lives, the write-lock requests of this process are granted on it; every other client finds
    // the lock held by `client`. Throws MachineError when the lock file cannot be used.
    std::unique_ptr<WriteLockHold> HoldSessionWriteLock(std::u16string_view client, std::u16string& holder);
    // Makes a session's teams the machine's: S_OK, or the failure the Apply answers (then nothing
    // changed).
    // The hardware is made to hold them first.
    win::HRESULT CommitTeams(const std::vector<TeamProfile>& teams);
    // Which machine this is, for people and documents: "sim" or "kernel".
    const char* Kind() const { return hardware_->Kind(); }
    // The kernel's name of an adapter's interface, empty when the machine has no such names.
    std::string InterfaceName(const win::GUID& adapter) const { return hardware_->InterfaceName(adapter); }
    // Why the hardware refused this process's last commit, empty when it did not (or cannot tell).
    std::string RefusalCause() const { return hardware_->RefusalCause(); }
    // Writes the links the hardware's notifications changed since the last call (the kernel's) to
    // the record of events. With several watchers of one machine, one writes them: the one that
    // holds events.lock; the others drop what they heard.
    void RecordLinkChanges();
    // Makes the hardware match the committed teams: 0, or the failure (the reason in `why`). A
    // simulated machine has nothing to do. Recorded when the hardware had drifted.
    win::HRESULT Reconcile(std::string& why);

    // Writes the record of a run of changes before its first step; every commit of this machine
    // until Finish goes into its checkpoint. Throws MachineError when the record cannot be written,
    // or another run's change is still pending.
    std::unique_ptr<ChangeIntent> BeginChange(const ChangeRecord& record);
    // Undoes the change of this process's `intent` now (under its write lock) and ends the record.
    UndoReport UndoChange(ChangeIntent& intent);
    // Undoes the change of a record nobody holds the claim of (and whose deadline has passed), by
    // applying its checkpoint under the write lock, as any change; with `claimFd` (the claim the
    // caller holds) whatever the deadline. Nothing when there is nothing to undo yet, or the write
    // lock is held by another client (the undo waits for its turn as every change does).
    std::optional<UndoReport> FinishOffChange(int claimFd = -1);
    // The change that waits for its confirmation, if any; ConfirmChange keeps it (false: none).
    std::optional<PendingChange> Pending() const;
    bool ConfirmChange();
    // Whether a live process still holds the claim of a change (a watcher that has not let go).
    bool ChangeClaimed() const;
    // Whether `claimFd` is the claim of this machine's state directory (not of another folder the
    // name came to mean since the claim was taken).
    bool IsOwnClaim(int claimFd) const;
    // What opening the machine undid (a run killed part-way), if anything.
    const std::optional<UndoReport>& Recovered() const { return recovered_; }

    // MachineBackend
    win::DWORD InjectedFault(std::string_view call) override;
    std::optional<win::InjectedFailure> TakeFault(std::string_view call) override;
    bool GetOsVersion(win::OSVERSIONINFOW& info) override;
    std::vector<win::NetDevice> NetDevices() override;
    std::u16string SystemDirectory() override;
    std::string DriveRoot() override;
    // The state directory's files, except the machine's drive below it.
    bool OwnsHostPath(const std::string& hostPath) override;
    win::DWORD FileVersion(std::u16string_view path, win::FileVersionNumbers& numbers) override;
    win::DWORD RegistryOpenKey(std::u16string_view path, bool create, bool forWrite, bool* created) override;
    win::DWORD RegistryQueryValue(std::u16string_view path, std::u16string_view name,
                                  win::RegistryValue& value) override;
    win::DWORD RegistrySetValue(std::u16string_view path, std::u16string_view name,
                                const win::RegistryValue& value) override;
    win::DWORD RegistryDeleteValue(std::u16string_view path, std::u16string_view name) override;
    win::DWORD OpenDevice(const win::GUID& id) override;
    win::DWORD DeviceControl(const win::GUID& id, win::DWORD controlCode, const void* in, win::DWORD inSize, void* out,
                             win::DWORD outSize, win::DWORD* returned) override;
    std::vector<IpInterface> IpInterfaces() override;
    // Takes in what other processes wrote; the command's calls then answer from that state, and
    // look again only at the write lock and the machine's own changes.
    void BeginCommand() override;

private:
    Machine(std::string stateDir, std::unique_ptr<StateStore> store, Profile profile,
            std::unique_ptr<Hardware> hardware);
    // Tells the readers of the machine's snapshots that the live part changed.
    void LiveChanged();
    // With mutex_ held: takes in what other processes wrote, unless a command of this thread
    // runs (it did so when the command began).
    void RefreshLocked() const;
    // The same, in a command or not.
    void CheckLocked() const;
    // With mutex_ held: applies `change` to the newest state and keeps it.
    void MutateLocked(const std::function<void(Profile&)>& change);
    void SyncModulesLocked() const;

    mutable std::mutex mutex_;
    mutable Profile state_;
    // A copy of state_ for SharedSnapshot, dropped whenever state_ changes.
    mutable std::shared_ptr<const Profile> shared_;
    std::string stateDir_;
    std::unique_ptr<StateStore> store_;
    std::string driveRoot_;
    std::string realStateDir_, realDriveRoot_;  // folders resolved, for OwnsHostPath
    bool ownsDriveRoot_ = false;
    // The write lock of a machine in memory.
    const void* lockOwner_ = nullptr;
    std::u16string lockHolder_;
    // The session lock of this process, while one is held.
    bool sessionLock_ = false;
    std::optional<UndoReport> recovered_;
    // The change this process runs (BeginChange to Finish): its commits go into its checkpoint.
    OwnChange* active_ = nullptr;
    // The teams of the run's commits, not yet in the state file (under mutex_).
    std::optional<std::vector<TeamProfile>> deferredTeams_;
    bool Deferring() const;
    // Writes the run's teams to the state file, once.
    void WriteDeferred();
    friend class OwnChange;
    void ForgetChange(OwnChange* change);
    // A commit of this process while its change runs goes into the change's checkpoint first.
    void RecordInChange(const std::vector<TeamProfile>& teams);
    // Applies `checkpoint` to the teams as they are now (`left`: as this process's run left them),
    // under the write lock.
    std::optional<UndoReport> ApplyUndo(const Checkpoint& checkpoint, UndoReport report,
                                        const std::optional<std::vector<TeamProfile>>& left);
    bool installed_ = false;
    mutable int registeredNetshell_ = -1;  // what is registered: -1 nothing, else the flags
    bool recording_ = false;
    std::vector<std::string> recorded_;
    std::vector<ReceivedReload> reloads_;
    std::unique_ptr<Hardware> hardware_;
    int linkRecorderFd_ = -1;  // events.lock, held while this process writes the kernel's links
};

}  // namespace core
