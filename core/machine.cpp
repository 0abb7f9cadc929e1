/*
 * Keeps one machine's state in memory, in step with a state directory where it has one, and
 * answers registry, device, file and lock calls from it. Reads go through RefreshLocked and
 * changes through MutateLocked, both under mutex_, so the hardware's live part stays laid over the
 * state and an outdated shared snapshot is dropped. CommitTeams gives teams to the hardware first
 * and then writes them, or holds them in deferredTeams_ while a run of changes is active.
 * BeginChange starts such a run with a checkpoint, and UndoChange and FinishOffChange put teams
 * back from one through ApplyUndo.
 */
#include "core/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "core/com_classes.h"
#include "core/event_record.h"
#include "core/registry_view.h"
#include "core/state_store.h"
#include "core/wmi_service.h"
#include "platform/changelog.h"
#include "platform/com.h"
#include "platform/debugout.h"
#include "platform/module.h"
#include "platform/netcfg.h"
#include "platform/netcon.h"
#include "platform/setupapi.h"
#include "platform/text.h"
#include "platform/version.h"
#include "tvvtapi/notify_object.h"
#include "tvvtapi/result_codes.h"

#include <nlohmann/json.hpp>

namespace core {

namespace {

bool SameText(std::u16string_view a, std::u16string_view b) {
    // The sizes are compared first because the comparison takes one length for both; an empty view
    // may have no data pointer to hand over.
    return a.size() == b.size() && (a.empty() || win::WideCompareNoCase(a.data(), b.data(), a.size()) == 0);
}

// The fault that answers `call`: its own, else the longest prefix pattern ("NotifyObject::*").
FaultProfile* MatchFault(std::vector<FaultProfile>& faults, std::string_view call) {
    FaultProfile* best = nullptr;
    std::size_t bestLength = 0;
    for (auto& f : faults) {
        // An exact name wins at once, wherever it stands in the list.
        if (f.call == call) return &f;
        if (!f.call.empty() && f.call.back() == '*') {
            std::string_view prefix(f.call.data(), f.call.size() - 1);
            // For "NotifyObject::Apply" the patterns "NotifyObject::*" and "*" both match, with 14
            // and 0 characters, and the first wins. The >= lets a bare "*" match at all, and of
            // two equal patterns it takes the later.
            if (call.substr(0, prefix.size()) == prefix && prefix.size() >= bestLength) {
                best = &f;
                bestLength = prefix.size();
            }
        }
    }
    return best;
}

// A path as the system names it: backslashes, a drive, no doubled separators.
std::u16string WindowsPath(std::u16string_view path) {
    std::u16string out;
    for (char16_t c : path) {
        if (c == u'/') c = u'\\';
        // "C:/a//b" becomes "C:\a\b". A doubled separator at the very start is reduced to one as
        // well.
        if (c == u'\\' && !out.empty() && out.back() == u'\\') continue;
        out.push_back(c);
    }
    return out;
}

bool HasDrive(std::u16string_view path) {
    return path.size() >= 2 && path[1] == u':';
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view tail) {
    return text.size() >= tail.size() && SameText(text.substr(text.size() - tail.size()), tail);
}

constexpr win::DWORD kErrorWriteFault = 29;  // the registry's store cannot be written

// A hold that runs a function when it is destroyed. The in-memory lock uses it to free itself, and
// a call inside a session gets one whose function does nothing.
class MemoryWriteLock final : public WriteLockHold {
public:
    explicit MemoryWriteLock(std::function<void()> release) : release_(std::move(release)) {}
    ~MemoryWriteLock() override { release_(); }

private:
    std::function<void()> release_;
};

std::string MakePrivateFolder() {
    const char* env = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over, so the folder does not depend on the working directory.
    std::string base = env && env[0] == '/' ? env : "/tmp";
    std::string folder = base + "/zvsim-drive-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so the string is the real path
    // afterwards. Empty on failure, which callers take as "no folder".
    if (::mkdtemp(folder.data()) == nullptr) return {};
    // The folder "c" stands for drive C:; FileVersion looks for a drive's files under its
    // lower-case letter.
    std::filesystem::create_directories(folder + "/c");
    return folder;
}

}  // namespace

// A machine in memory: without a store its state, faults and write lock exist in this process
// alone.
Machine::Machine(Profile profile, std::unique_ptr<Hardware> hardware)
    : state_(std::move(profile)), hardware_(std::move(hardware)) {}

Machine::Machine(std::string stateDir, std::unique_ptr<StateStore> store, Profile profile,
                 std::unique_ptr<Hardware> hardware)
    : state_(std::move(profile)),
      stateDir_(std::move(stateDir)),
      store_(std::move(store)),
      hardware_(std::move(hardware)) {
    driveRoot_ = store_->Dir() + "/drive";
    std::error_code error;
    // Resolved through symbolic links once, for OwnsHostPath to compare with. With an error code
    // given, a folder that does not exist leaves the path empty instead of throwing.
    realStateDir_ = std::filesystem::canonical(store_->Dir(), error).string();
    realDriveRoot_ = std::filesystem::canonical(driveRoot_, error).string();
}

// Whether a path belongs to the machine's own records: the state folder and what is below it,
// except what lies below its drive. With the state in /s, "/s/state.lock" and "/s/drive" are
// owned, "/s/drive/c/x" and "/s2" are not. The comparison is on text, so the path must be resolved
// already.
bool Machine::OwnsHostPath(const std::string& hostPath) {
    if (realStateDir_.empty()) return false;
    auto below = [&](const std::string& folder) {
        return !folder.empty() && (hostPath == folder || hostPath.rfind(folder + "/", 0) == 0);
    };
    return below(realStateDir_) && !(below(realDriveRoot_) && hostPath != realDriveRoot_);
}

// Reads or creates the state, then makes the hardware over the same directory. The undo of an
// unfinished run comes before the hardware is reconciled, because the undo can change which teams
// are the committed ones that the hardware has to match.
std::unique_ptr<Machine> Machine::Open(const std::string& stateDir, const Profile& initial,
                                       const HardwareMaker& makeHardware) {
    auto store = std::make_unique<StateStore>(stateDir);
    Profile state = store->OpenOrCreate(initial);
    std::string dir = store->Dir();
    std::unique_ptr<Hardware> hardware = makeHardware(dir);
    auto machine = std::unique_ptr<Machine>(new Machine(dir, std::move(store), std::move(state), std::move(hardware)));
    // A run of changes killed part-way (or left unconfirmed past its deadline) is undone first.
    machine->recovered_ = machine->FinishOffChange();
    // A change of the hardware a killed program left half done: made to match the committed teams.
    if (machine->hardware_->Interrupted()) {
        std::string why;
        // A failure is said on the debug output and the machine opens all the same.
        if (win::FAILED(machine->Reconcile(why))) {
            std::u16string text = win::Utf8ToUtf16("the interrupted change could not be finished: " + why + "\n");
            win::OutputDebugStringW(text.c_str());
        }
    }
    return machine;
}

void Machine::ResetStateDir(const std::string& stateDir, const Profile& profile) {
    StateStore store(stateDir);
    store.Overwrite(profile);
    // A change that waits for its confirmation belongs to the machine that was: its watcher lets go.
    store.RemoveIntent();
}

std::string Machine::DefaultStateDir() {
    // A relative path in either variable is passed over, so the result is absolute; with neither
    // usable it throws rather than choose a folder by itself.
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/mivora-team/machine";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/mivora-team/machine";
    throw MachineError("neither XDG_STATE_HOME nor HOME names a folder for the machine's state");
}

// The classes go first, so that no new call reaches a machine being taken down, and then the
// hardware's watcher. Closing the recorder's descriptor gives up its lock on the link events,
// which another watcher can then take.
Machine::~Machine() {
    Uninstall();
    hardware_->Stop();
    if (linkRecorderFd_ >= 0) ::close(linkRecorderFd_);
    // Only the temporary folder made by DriveRoot is deleted; the drive of a state directory
    // stays.
    if (ownsDriveRoot_) {
        std::error_code ignored;
        std::filesystem::remove_all(driveRoot_, ignored);
    }
}

// Makes this the machine that the platform's calls reach. The registered factories hold a plain
// pointer to it, so Uninstall has to run before it is gone; the destructor sees to that.
void Machine::Install() {
    win::SetCurrentMachine(this);
    win::CoRegisterClass(win::CLSID_CNetCfg, [this](win::REFIID iid, void** o) { return CreateNetCfg(*this, iid, o); });
    win::CoRegisterClass(win::CLSID_ConnectionManager,
                         [this](win::REFIID iid, void** o) { return CreateConnectionManager(*this, iid, o); });
    win::CoRegisterClass(tvvt::CLSID_CZvNotify,
                         [this](win::REFIID iid, void** o) { return CreateNotifyService(*this, iid, o); });
    RegisterWmiClasses(this, [this] { return Snapshot(); });
    std::lock_guard lock(mutex_);
    installed_ = true;
    // SyncModulesLocked computes a value from 0 to 3, so -1 makes it register or unregister the
    // module whatever was done before.
    registeredNetshell_ = -1;
#ifdef ZV_TEST_HOOKS
    // Another process's fault sweep asks which calls this one makes (test builds only).
    if (const char* file = std::getenv("ZV_RECORD_CALLS"); file && *file && store_) recording_ = true;
#endif
    // The state is brought up to date first, so the module is registered as the newest state has
    // it.
    RefreshLocked();
    SyncModulesLocked();
}

void Machine::Uninstall() {
    {
        std::lock_guard lock(mutex_);
        // Makes a second call harmless, such as the destructor's after an explicit one. The block
        // ends before the classes are revoked, because the WMI callback takes mutex_ through
        // Snapshot.
        if (!installed_) return;
        installed_ = false;
        registeredNetshell_ = -1;
#ifdef ZV_TEST_HOOKS
        if (const char* file = std::getenv("ZV_RECORD_CALLS"); file && *file && store_ && recording_) {
            std::ofstream out(file, std::ios::trunc);
            for (const std::string& call : recorded_) out << call << '\n';
            recording_ = false;
        }
#endif
    }
    // Before the machine goes: no event is delivered from it afterwards.
    RevokeWmiClasses(this);
    win::CoRevokeClass(win::CLSID_CNetCfg);
    win::CoRevokeClass(win::CLSID_ConnectionManager);
    win::CoRevokeClass(tvvt::CLSID_CZvNotify);
    win::UnregisterModule(u"netshell.dll");
    // Another machine installed in the meantime stays the current one.
    if (win::CurrentMachine() == this) win::SetCurrentMachine(nullptr);
}

void Machine::SyncModulesLocked() const {
    if (!installed_) return;
    // One number for what should be registered: 3 with the module and its free function, 1 without
    // the function, 0 or 2 without the module. Comparing it with the last one avoids registering
    // again on each refresh.
    int wanted = (state_.netshell ? 1 : 0) | (state_.netshellFreeProperties ? 2 : 0);
    if (wanted == registeredNetshell_) return;
    registeredNetshell_ = wanted;
    if (!state_.netshell) {
        win::UnregisterModule(u"netshell.dll");
        return;
    }
    std::map<std::string, win::FARPROC> exports;
    // A module needs some entry point to be loadable; this one stands for the rest of its exports.
    exports["DoConnectionsFolder"] = reinterpret_cast<win::FARPROC>(+[] {});
    if (state_.netshellFreeProperties)
        exports["NcFreeNetconProperties"] = reinterpret_cast<win::FARPROC>(&win::NcFreeNetconPropertiesImpl);
    win::RegisterModule(u"netshell.dll", std::move(exports));
}

// Brings state_ up to date for a read; mutex_ must be held. Inside a command the state file is not
// looked at again, so the command's calls agree with each other, but the hardware's live part is
// still laid over.
void Machine::RefreshLocked() const {
    // Within a command of this thread the state was taken in when the command began.
    if (store_ && !win::InMachineCommand(this)) CheckLocked();
    // The live part (a real machine's adapters) is laid over whatever was read.
    if (hardware_->Overlay(state_, false)) {
        // The next SharedSnapshot makes a new copy; those already handed out keep the state they
        // were made from.
        shared_.reset();
        SyncModulesLocked();
    }
}

// Looks at the state file even inside a command. It is called directly where an outdated state
// would be wrong: at the start of a command, for the write lock and before an adapter is added.
void Machine::CheckLocked() const {
    if (store_ && store_->Refresh(state_)) {
        // A run's teams not yet written stay this process's view over what others wrote.
        if (deferredTeams_) state_.teams = *deferredTeams_;
        // A state just read from its file has lost the live part, which "replaced" tells the
        // hardware.
        hardware_->Overlay(state_, true);
        shared_.reset();
        SyncModulesLocked();
    }
}

void Machine::LiveChanged() {
    std::lock_guard lock(mutex_);
    RefreshLocked();
}

// The one way by which a change reaches both the state and its file; mutex_ must be held. The
// change should work on the state it is handed and not on what the caller looked at earlier, since
// the store may hand it one that others have written to.
void Machine::MutateLocked(const std::function<void(Profile&)>& change) {
    shared_.reset();
    if (store_) {
        // The record of events is written in the same step, under the same lock: in commit order.
        // The kernel's links come from its notifications instead (RecordLinkChanges).
        const bool links = std::string_view(hardware_->Kind()) == "sim";
        store_->Update(state_, change, [&](const Profile& before, const Profile& after) {
            AppendEvents(store_->Dir(), StateEvents(before, after, links));
        });
        // The update may have brought in the file's teams; those of the active run go back over
        // them in this process's view.
        if (deferredTeams_) state_.teams = *deferredTeams_;
    } else {
        change(state_);
        double now = WallClockSeconds();
        // Without a store, holds that have run out are cleared here, on each change. Readers
        // compare the end time themselves, so one that lingers has no effect.
        std::erase_if(state_.lockHolds, [now](const LockHoldProfile& h) { return h.until <= now; });
    }
    hardware_->Overlay(state_, store_ != nullptr);
    SyncModulesLocked();
}

void Machine::BeginCommand() {
    std::lock_guard lock(mutex_);
    // Takes the state in once for the whole command; RefreshLocked then leaves the file alone
    // until the command ends.
    CheckLocked();
}

Profile Machine::Snapshot() const {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    return state_;
}

std::shared_ptr<const Profile> Machine::SharedSnapshot() const {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    // Copied on the first request after a change and shared until the next one. Callers may
    // compare the pointers: the same pointer means the same state, which is how the list of
    // connections is reused.
    if (!shared_) shared_ = std::make_shared<const Profile>(state_);
    return shared_;
}

// Returns a copy, which stays valid after the lock is released and does not follow later changes.
std::optional<AdapterProfile> Machine::FindAdapter(const win::GUID& id) const {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    for (auto& a : state_.adapters)
        if (a.id == id) return a;
    return std::nullopt;
}

bool Machine::HasComponent(std::u16string_view componentId) const {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    for (auto& c : state_.components)
        if (SameText(c, componentId)) return true;
    return false;
}

void Machine::Reset(Profile profile) {
    std::lock_guard lock(mutex_);
    MutateLocked([&](Profile& state) { state = std::move(profile); });
}

bool Machine::UpdateAdapter(const win::GUID& id, const std::function<void(AdapterProfile&)>& change) {
    std::lock_guard lock(mutex_);
    bool found = false;
    // "found" is set inside the change, so the answer is about the state that was written and not
    // about one read before it.
    MutateLocked([&](Profile& state) {
        for (auto& a : state.adapters) {
            if (a.id == id) {
                change(a);
                found = true;
            }
        }
    });
    return found;
}

void Machine::AddAdapter(AdapterProfile adapter) {
    std::lock_guard lock(mutex_);
    // The id is checked against the newest state, even inside a command. A duplicate throws before
    // anything is changed.
    CheckLocked();
    for (auto& a : state_.adapters)
        if (a.id == adapter.id)
            throw ProfileError("id: " + win::GuidToUtf8(adapter.id) + " is used by another adapter");
    MutateLocked([&](Profile& state) { state.adapters.push_back(std::move(adapter)); });
}

void Machine::InjectFault(const std::string& call, win::DWORD error, int times) {
    // A negative count becomes -1, which TakeFault does not count down, so the fault stays until
    // it is cleared. A count of 0 is ignored by AddFault.
    AddFault(FaultProfile{call, error, win::FaultKind::Auto, times < 0 ? -1 : times, 0});
}

void Machine::AddFault(FaultProfile fault) {
    if (fault.times == 0) return;
    std::lock_guard lock(mutex_);
    MutateLocked([&](Profile& state) {
        // One fault per call name: a new one replaces the old along with its remaining count.
        std::erase_if(state.faults, [&](const FaultProfile& f) { return f.call == fault.call; });
        state.faults.push_back(std::move(fault));
    });
}

std::size_t Machine::ClearFaults() {
    std::lock_guard lock(mutex_);
    std::size_t removed = 0;
    MutateLocked([&](Profile& state) {
        removed = state.faults.size();
        state.faults.clear();
    });
    return removed;
}

std::size_t Machine::ClearFault(const std::string& call) {
    std::lock_guard lock(mutex_);
    std::size_t removed = 0;
    MutateLocked([&](Profile& state) {
        removed = std::erase_if(state.faults, [&](const FaultProfile& f) { return f.call == call; });
    });
    return removed;
}

void Machine::HoldWriteLock(std::u16string holder, double seconds) {
    std::lock_guard lock(mutex_);
    // Stored as a point in time and not as a length, so any process that reads the state can tell
    // whether the hold has run out.
    double until = WallClockSeconds() + seconds;
    MutateLocked([&](Profile& state) { state.lockHolds.push_back({std::move(holder), until}); });
}

void Machine::ReleaseWriteLockHolds() {
    std::lock_guard lock(mutex_);
    MutateLocked([](Profile& state) { state.lockHolds.clear(); });
}

// Tells who holds the write lock without taking it. A hold written in the state is answered before
// the lock itself.
WriteLockState Machine::WriteLock() const {
    std::lock_guard lock(mutex_);
    CheckLocked();
    WriteLockState answer;
    double now = WallClockSeconds();
    for (auto& h : state_.lockHolds) {
        // Of several holds the one that ends last is reported: at 90, holds until 100 and 130 give
        // 130, the time from which none is left.
        if (h.until > now && h.until > answer.holdUntil) {
            answer = {true, h.holder, h.until};
        }
    }
    if (answer.held) return answer;
    if (store_) {
        answer.held = store_->WriteLockHeld(answer.holder);
    } else if (lockOwner_ != nullptr) {
        answer = {true, lockHolder_, 0};
    }
    return answer;
}

// Takes the write lock for a whole session. While it is held, TryAcquireWriteLock gives this
// machine's calls an empty hold, so they do not lock themselves out.
std::unique_ptr<WriteLockHold> Machine::HoldSessionWriteLock(std::u16string_view client, std::u16string& holder) {
    std::unique_ptr<WriteLockHold> held = TryAcquireWriteLock(client, holder);
    if (!held) return nullptr;
    std::lock_guard lock(mutex_);
    // A session inside a session gets an empty hold, so the end of the inner one neither clears
    // sessionLock_ nor gives the lock back.
    if (sessionLock_) return std::make_unique<MemoryWriteLock>([] {});
    sessionLock_ = true;
    // std::function needs a callable that can be copied, and a lambda holding a unique_ptr cannot
    // be; hence the shared pointer.
    auto shared = std::shared_ptr<WriteLockHold>(std::move(held));
    return std::make_unique<MemoryWriteLock>([this, shared]() mutable {
        {
            std::lock_guard inner(mutex_);
            sessionLock_ = false;
        }
        // Outside the block above, because the release of an in-memory lock takes mutex_ itself.
        shared.reset();
    });
}

// Does not wait. Null means that somebody else has the lock, with the name in "holder" as far as
// it is known. The order is: our own session, a hold written in the state, then the real lock.
std::unique_ptr<WriteLockHold> Machine::TryAcquireWriteLock(std::u16string_view client, std::u16string& holder) {
    std::lock_guard lock(mutex_);
    // A write-locked session starts from the newest state, in a command or not.
    CheckLocked();
    // Ours already: the calls of a session share its lock.
    if (sessionLock_) return std::make_unique<MemoryWriteLock>([] {});
    // A hold of the state (`zvsim lock hold`) that has not run out: its holder.
    auto heldInState = [&] {
        double now = WallClockSeconds();
        for (auto& h : state_.lockHolds) {
            if (h.until > now) {
                holder = h.holder;
                return true;
            }
        }
        return false;
    };
    if (heldInState()) return nullptr;
    if (store_) {
        std::unique_ptr<WriteLockHold> held = store_->TryLockWrite(client, holder);
        if (!held) return nullptr;
        // Read again now that the lock is ours: the last holder may have written after the check
        // above, and a session must not start from what it wrote over.
        CheckLocked();
        // A hold that appeared in the meantime wins: null is returned, and the lock just taken is
        // given back as "held" goes out of scope.
        return heldInState() ? nullptr : std::move(held);
    }
    if (lockOwner_ != nullptr) {
        holder = lockHolder_;
        return nullptr;
    }
    auto hold = std::make_unique<MemoryWriteLock>([this] {
        std::lock_guard inner(mutex_);
        lockOwner_ = nullptr;
        lockHolder_.clear();
    });
    // The address serves as a mark that the lock is taken; the release function clears it together
    // with the name.
    lockOwner_ = hold.get();
    lockHolder_ = std::u16string(client);
    return hold;
}

// The hardware comes first: when it refuses, the state is left as it was and the failure goes back
// to the caller. Callers must not hold mutex_, which is taken several times on the way.
win::HRESULT Machine::CommitTeams(const std::vector<TeamProfile>& teams) {
    // Into the change's checkpoint first: a program killed after this line is undone from it.
    RecordInChange(teams);
    // The teams before are those of this process's view, so within a run they include its earlier
    // commits that are not in the file yet.
    win::HRESULT hr = hardware_->Commit(teams, Snapshot().teams);
    if (win::SUCCEEDED(hr)) {
        bool deferred = false;
        try {
            std::lock_guard lock(mutex_);
            // A run's commits go to the state file once, when it ends: a kill before that leaves
            // the file as the run found it, which is all or nothing without an undo.
            deferred = active_ != nullptr && store_ != nullptr;
            if (deferred) {
                deferredTeams_ = teams;
                // The view changes at once, so later calls of the run see the new teams although
                // the file does not have them.
                state_.teams = teams;
                shared_.reset();
                hardware_->Overlay(state_, false);
            } else {
                MutateLocked([&](Profile& state) { state.teams = teams; });
            }
        } catch (...) {
            LiveChanged();
            throw;
        }
        // The hardware is told that a commit stands once the state is written; for a deferred one
        // WriteDeferred does so at the end of the run.
        if (!deferred) hardware_->Committed();
    }
    LiveChanged();
    return hr;
}

// True while a run is active on a state directory. OwnChange::Record asks it to decide whether the
// checkpoint must go to disk with each commit.
bool Machine::Deferring() const {
    std::lock_guard lock(mutex_);
    return active_ != nullptr && store_ != nullptr;
}

void Machine::WriteDeferred() {
    {
        std::lock_guard lock(mutex_);
        if (!deferredTeams_) return;
        std::vector<TeamProfile> teams = std::move(*deferredTeams_);
        // The move above leaves an emptied list in the optional. Without this reset MutateLocked
        // would lay that list over the teams it has just written.
        deferredTeams_.reset();
        MutateLocked([&](Profile& state) { state.teams = teams; });
    }
    // After the write, so the hardware does not count the teams as committed before the file holds
    // them.
    hardware_->Committed();
}

// Writes the kernel's link notifications into the record of events. Of several watchers on one
// state directory, the one that holds events.lock writes; the others drain their own queue and
// leave it at that.
void Machine::RecordLinkChanges() {
    // The simulated machine's links are in its state, and so in the record already.
    if (std::string_view(hardware_->Kind()) != "kernel") return;
    bool lost = false;
    std::vector<LinkChange> changes = hardware_->TakeLinkChanges(lost);
    // Nothing new to write. A process that is not the recorder yet goes on even without changes,
    // to try to take the role over.
    if (!store_ || ((changes.empty() && !lost) && linkRecorderFd_ >= 0)) return;
    bool takingOver = false;
    if (linkRecorderFd_ < 0) {
        int fd = ::open((store_->Dir() + "/events.lock").c_str(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) return;
        // Does not wait: a watcher that finds the lock taken tries again on its next call.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Another watcher writes them.
            ::close(fd);
            return;
        }
        // Left open for as long as the machine lives, because closing it would give up the lock.
        linkRecorderFd_ = fd;
        takingOver = true;
    }
    Profile state = Snapshot();
    std::vector<MachineEvent> events;
    // Whatever changed while nobody wrote the links: one event from the last one recorded to the
    // link as it is now (or as the first change heard says it was), so that each follows the one before.
    if (takingOver) {
        std::map<std::string, std::string> last;
        EventTail tail(store_->Dir());
        for (const MachineEvent& e : tail.Read())
            if (e.event == "link" && !e.adapterId.empty()) last[e.adapterId] = e.to;
        for (const AdapterProfile& a : state.adapters) {
            if (!a.present || !a.enabled) continue;
            std::string id = win::GuidToUtf8(a.id), now = a.cable == Cable::Connected ? "up" : "down";
            for (const LinkChange& c : changes)
                if (win::Utf16ToUtf8(a.connectionName) == c.interface) {
                    // The first notification tells what the link became, so before it the link was
                    // the opposite. With "up" recorded last and a first change to up, this gives
                    // "down": the catch-up event goes from up to down, and the loop below adds
                    // down to up.
                    now = c.up ? "down" : "up";
                    break;
                }
            auto it = last.find(id);
            // Without an earlier event there is nothing to follow on from, and with the same link
            // nothing was missed.
            if (it == last.end() || it->second == now) continue;
            MachineEvent e;
            e.event = "link";
            e.who = "kernel";
            e.adapter = win::Utf16ToUtf8(a.name);
            e.adapterId = id;
            e.from = it->second;
            e.to = now;
            for (const TeamProfile& t : state.teams)
                if (std::find(t.members.begin(), t.members.end(), a.id) != t.members.end()) {
                    e.team = win::Utf16ToUtf8(t.name);
                    e.teamId = win::GuidToUtf8(t.id);
                }
            e.message =
                e.adapter + (now == "up" ? " has its link again" : " lost its link") + " (while no monitor watched)";
            events.push_back(std::move(e));
        }
    }
    for (const LinkChange& c : changes) {
        MachineEvent e;
        e.event = "link";
        e.who = "kernel";
        e.from = c.up ? "down" : "up";
        e.to = c.up ? "up" : "down";
        // A provisional name: the interface is replaced by the adapter's own name once a
        // connection of that name is found.
        e.adapter = c.interface;
        for (const AdapterProfile& a : state.adapters)
            if (win::Utf16ToUtf8(a.connectionName) == c.interface) {
                e.adapter = win::Utf16ToUtf8(a.name);
                e.adapterId = win::GuidToUtf8(a.id);
                for (const TeamProfile& t : state.teams)
                    if (std::find(t.members.begin(), t.members.end(), a.id) != t.members.end()) {
                        e.team = win::Utf16ToUtf8(t.name);
                        e.teamId = win::GuidToUtf8(t.id);
                    }
            }
        // Only the machine's adapters: bonds, VLAN links and the rest are not.
        if (e.adapterId.empty()) continue;
        e.message = e.adapter + (c.up ? " has its link again" : " lost its link");
        events.push_back(std::move(e));
    }
    if (lost) {
        MachineEvent e;
        // Losses get an event of their own, so a reader knows that the links recorded around it
        // may have a gap.
        e.event = "linksLost";
        e.who = "kernel";
        e.message = "the kernel's queue of link notifications overflowed: some link changes were not seen";
        events.push_back(std::move(e));
    }
    // Called without the state lock, which this takes for itself; an empty list returns before
    // taking it.
    AppendEventsLocking(store_->Dir(), std::move(events));
}

win::HRESULT Machine::Reconcile(std::string& why) {
    // The committed teams are the measure, and the hardware is brought to them. The refresh
    // afterwards takes in what that changed in the live part, on failure too.
    win::HRESULT hr = hardware_->Reconcile(Snapshot().teams, why);
    LiveChanged();
    return hr;
}

void Machine::StartRecording() {
    std::lock_guard lock(mutex_);
    recorded_.clear();
    recording_ = true;
}

void Machine::StopRecording() {
    std::lock_guard lock(mutex_);
    recording_ = false;
}

std::vector<std::string> Machine::RecordedCalls() const {
    std::lock_guard lock(mutex_);
    return recorded_;
}

void Machine::RecordReload(std::string call, std::vector<ReloadedMember> members) {
    std::lock_guard lock(mutex_);
    reloads_.push_back({std::move(call), std::move(members)});
}

std::vector<Machine::ReceivedReload> Machine::ReceivedReloads() const {
    std::lock_guard lock(mutex_);
    return reloads_;
}

// Answers whether a call should fail, and uses up one count of the fault that matches. With
// recording on, the call is noted whether or not a fault answers it.
std::optional<win::InjectedFailure> Machine::TakeFault(std::string_view call) {
    std::lock_guard lock(mutex_);
    if (recording_) recorded_.emplace_back(call);
    RefreshLocked();
    // Looks first without writing, so a call that no fault matches does not cost a write of the
    // state.
    if (state_.faults.empty() || MatchFault(state_.faults, call) == nullptr) return std::nullopt;
    std::optional<win::InjectedFailure> answer;
    auto take = [&](Profile& state) {
        // Matched again in the state being written, where another process may have used the fault
        // up or cleared it.
        FaultProfile* f = MatchFault(state.faults, call);
        if (f == nullptr) return;
        // "after" lets calls through first: with after 2 and times 1, the first two calls pass,
        // and the third fails and removes the fault.
        if (f->after > 0) {
            --f->after;
            return;
        }
        answer = win::InjectedFailure{f->code, f->kind};
        if (f->times > 0 && --f->times == 0) {
            // The name is copied because f points into the list that is about to be erased from.
            std::string gone = f->call;
            std::erase_if(state.faults, [&](const FaultProfile& x) { return x.call == gone; });
        }
    };
    try {
        MutateLocked(take);
    } catch (const std::exception&) {
        // The state cannot be written: the fault still fires here, uncounted.
        Profile local = state_;
        take(local);
    }
    return answer;
}

win::DWORD Machine::InjectedFault(std::string_view call) {
    auto failure = TakeFault(call);
    return failure ? failure->code : 0;
}

bool Machine::GetOsVersion(win::OSVERSIONINFOW& info) {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    info.dwMajorVersion = state_.os.major;
    info.dwMinorVersion = state_.os.minor;
    info.dwBuildNumber = state_.os.build;
    info.dwPlatformId = win::VER_PLATFORM_WIN32_NT;
    return true;
}

std::vector<win::NetDevice> Machine::NetDevices() {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    std::vector<win::NetDevice> devices;
    for (std::size_t i = 0; i < state_.adapters.size(); ++i) {
        const auto& a = state_.adapters[i];
        win::NetDevice d;
        // Eight characters of the adapter's own id keep two cards with the same hardware id apart.
        std::u16string serial = win::Utf8ToUtf16(win::GuidToUtf8(a.id).substr(1, 8));
        // The revision and what follows it are cut off: "PCI\VEN_1&DEV_2&REV_03" gives
        // "PCI\VEN_1&DEV_2". Without "&REV_" the whole id is used.
        d.instanceId = a.hardwareId.substr(0, a.hardwareId.find(u"&REV_")) + u"\\4&" + serial + u"&0&00E0";
        d.description = a.name;
        d.hardwareId = a.hardwareId;
        d.location = a.location;
        d.netCfgInstanceId = a.id;
        d.configFlags = a.enabled ? 0 : win::CONFIGFLAG_DISABLED;
        d.present = a.present;
        // Made from the adapter's position in the list, so the order of the adapters decides which
        // key each one gets.
        d.driverKey = DriverKeyPath(i);
        devices.push_back(std::move(d));
    }
    return devices;
}

std::u16string Machine::SystemDirectory() {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    return state_.systemDirectory;
}

// A machine in memory gets a temporary folder at the first request and deletes it in its
// destructor. If the folder cannot be made the answer is empty, and the next request tries again.
std::string Machine::DriveRoot() {
    std::lock_guard lock(mutex_);
    if (driveRoot_.empty() && !store_) {
        driveRoot_ = MakePrivateFolder();
        ownsDriveRoot_ = !driveRoot_.empty();
    }
    return driveRoot_;
}

// Answers from the machine's table of files first and then from real files under its drive. A path
// that starts with "/" is a host path and is not looked up in the table.
win::DWORD Machine::FileVersion(std::u16string_view path, win::FileVersionNumbers& numbers) {
    std::u16string wanted = WindowsPath(path);
    bool posix = !wanted.empty() && path[0] == u'/';
    std::u16string sysdir;
    {
        std::lock_guard lock(mutex_);
        RefreshLocked();
        sysdir = state_.systemDirectory;
        // A bare name is found in the system directory, as modules are.
        if (!posix && wanted.find(u'\\') == std::u16string::npos && !HasDrive(wanted)) wanted = sysdir + u"\\" + wanted;
        // A rooted path without a drive is on the current drive.
        if (!posix && !wanted.empty() && wanted[0] == u'\\') wanted = u"C:" + wanted;
        for (auto& f : state_.files) {
            std::u16string full = WindowsPath(f.path);
            // A table entry without a drive is relative to the system directory: "drivers\x.sys"
            // is compared as that directory's drivers\x.sys.
            if (!HasDrive(full)) full = sysdir + u"\\" + full;
            if (posix || !SameText(full, wanted)) continue;
            if (!f.version) return win::ERROR_RESOURCE_TYPE_NOT_FOUND;
            auto& v = *f.version;
            // Two 16-bit parts to a word: 5.2.3790.1 gives 0x00050002 here and 0x0ECE0001 for the
            // lower half.
            numbers.fileMS = numbers.productMS = (static_cast<win::DWORD>(v[0]) << 16) | v[1];
            numbers.fileLS = numbers.productLS = (static_cast<win::DWORD>(v[2]) << 16) | v[3];
            numbers.fileType = EndsWithNoCase(full, u".sys")   ? win::VFT_DRV
                               : EndsWithNoCase(full, u".dll") ? win::VFT_DLL
                               : EndsWithNoCase(full, u".exe") ? win::VFT_APP
                                                               : win::VFT_UNKNOWN;
            numbers.fileSubtype = numbers.fileType == win::VFT_DRV ? win::VFT2_DRV_NETWORK : 0;
            return 0;
        }
    }
    // A real file that is not in the machine's table exists but carries no version block.
    std::string host;
    if (posix) {
        host = win::Utf16ToUtf8(path);
    } else if (HasDrive(wanted)) {
        // DriveRoot takes mutex_ itself, so it is called after the block that holds it has ended.
        std::string root = DriveRoot();
        if (root.empty()) return win::ERROR_FILE_NOT_FOUND;
        std::string rest = win::Utf16ToUtf8(wanted.substr(2));
        for (auto& c : rest)
            if (c == '\\') c = '/';
        // Setting bit 0x20 makes the letter lower case: "C:\a\b" becomes the root followed by
        // "/c/a/b".
        host = root + "/" + static_cast<char>(wanted[0] | 0x20) + rest;
    } else {
        return win::ERROR_FILE_NOT_FOUND;
    }
    struct stat st {};
    // An existing file gives a different error from a missing one, so callers can tell "no
    // version" from "no file". A folder counts as missing.
    if (::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return win::ERROR_RESOURCE_TYPE_NOT_FOUND;
    return win::ERROR_FILE_NOT_FOUND;
}

win::DWORD Machine::RegistryOpenKey(std::u16string_view path, bool create, bool forWrite, bool* created) {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    bool changed = false;
    // Only a key created changes the state: an open without creation looks at it in place.
    if (!create) return RegistryOpen(state_, path, create, forWrite, created, changed);
    Profile probe = state_;
    // Tried on a copy to learn whether a key would be made; opening one that exists then writes
    // nothing.
    win::DWORD error = RegistryOpen(probe, path, create, forWrite, created, changed);
    if (error == 0 && changed) {
        try {
            MutateLocked([&](Profile& state) {
                bool again = false;
                // The caller's "created" was set by the trial, so the second run leaves it alone.
                RegistryOpen(state, path, create, forWrite, nullptr, again);
            });
        } catch (const std::exception&) {
            return kErrorWriteFault;
        }
    }
    return error;
}

win::DWORD Machine::RegistryQueryValue(std::u16string_view path, std::u16string_view name, win::RegistryValue& value) {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    return RegistryQuery(state_, path, name, value);
}

win::DWORD Machine::RegistrySetValue(std::u16string_view path, std::u16string_view name,
                                     const win::RegistryValue& value) {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    // Refusals change nothing, so only a change that would succeed is written.
    Profile probe = state_;
    win::DWORD error = RegistrySet(probe, path, name, value);
    try {
        // The result is taken again from the state that is written, which may have changed since
        // the copy was made.
        if (error == 0) MutateLocked([&](Profile& state) { error = RegistrySet(state, path, name, value); });
    } catch (const std::exception&) {
        return kErrorWriteFault;
    }
    return error;
}

win::DWORD Machine::RegistryDeleteValue(std::u16string_view path, std::u16string_view name) {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    Profile probe = state_;
    win::DWORD error = RegistryDelete(probe, path, name);
    try {
        // As with setting a value: tried on a copy first, and a refusal such as a missing value
        // costs no write.
        if (error == 0) MutateLocked([&](Profile& state) { error = RegistryDelete(state, path, name); });
    } catch (const std::exception&) {
        return kErrorWriteFault;
    }
    return error;
}

win::DWORD Machine::OpenDevice(const win::GUID& id) {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    return hardware_->OpenDevice(state_, id);
}

win::DWORD Machine::DeviceControl(const win::GUID& id, win::DWORD controlCode, const void* in, win::DWORD inSize,
                                  void* out, win::DWORD outSize, win::DWORD* returned) {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    return hardware_->DeviceControl(state_, id, controlCode, in, inSize, out, outSize, returned);
}

std::vector<win::MachineBackend::IpInterface> Machine::IpInterfaces() {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    return hardware_->IpInterfaces(state_);
}

// The change this process runs: its record in the state directory (none for a machine in memory),
// the claim on it, and its checkpoint, written before each of its commits is made.
class OwnChange final : public ChangeIntent {
public:
    OwnChange(Machine& machine, StateStore* store, std::unique_ptr<IntentClaim> claim, nlohmann::json record,
              Checkpoint checkpoint)
        : checkpoint(std::move(checkpoint)),
          machine_(machine),
          store_(store),
          claim_(std::move(claim)),
          record_(std::move(record)),
          id_(record_.value("id", std::string())) {
        // From here on, events and change records written by this process carry the run's id,
        // until Detach clears it.
        win::SetCurrentChange(id_);
    }
    // Ending without Finish leaves the record on disk on purpose: the next program to open the
    // machine finds it and undoes the run.
    ~OwnChange() override { Detach(); }

    const std::string& Id() const override { return id_; }
    void Finish() override {
        // The checkpoint on disk before the teams: a kill between the two is undone from it.
        Write();
        // Must come before Detach, which drops the deferred teams. The record is removed last, so
        // a kill at any point before that still leaves something to undo from.
        machine_.WriteDeferred();
        Detach();
        if (store_) store_->RemoveIntent();
    }
    // Ends the run with its teams written but its record kept: until ConfirmChange removes it,
    // passing the deadline has the run undone.
    void SetDeadline(double deadline) override {
        record_["deadline"] = deadline;
        Write();
        machine_.WriteDeferred();
        Detach();
    }
    int HandOverClaim() override { return claim_ ? claim_->HandOver() : -1; }

    // A commit of the change: the checkpoint takes it in and is on disk before the commit is.
    void Record(const std::vector<TeamProfile>& teams) {
        checkpoint.Record(teams);
        // Written with each commit only where each commit is written too (a machine in memory has
        // no file; a run on a state directory writes its teams once, at its end).
        if (!machine_.Deferring()) Write();
    }
    const nlohmann::json& RecordJson() const { return record_; }
    void Detach();

    Checkpoint checkpoint;

private:
    void Write() {
        if (!store_) return;
        // The checkpoint goes into a copy, so record_ stays the plain description that was given
        // at the start.
        nlohmann::json text = record_;
        text["checkpoint"] = CheckpointToJson(checkpoint);
        store_->WriteIntent(text.dump() + "\n");
    }

    Machine& machine_;
    StateStore* store_;
    std::unique_ptr<IntentClaim> claim_;
    nlohmann::json record_;
    std::string id_;
};

namespace {

std::string Names(const std::vector<std::u16string>& names) {
    std::string text;
    for (const std::u16string& n : names) text += (text.empty() ? "\"" : ", \"") + win::Utf16ToUtf8(n) + "\"";
    return text;
}

// The record an earlier version wrote (the machine before the run, the teams it touched and the
// names of those it made): as a checkpoint whose teams are as the run left them now.
Checkpoint CheckpointOfEarlierRecord(const nlohmann::json& record, const std::vector<TeamProfile>& now) {
    Checkpoint checkpoint;
    // A record without "before" throws here; FinishOffChange catches it and sets the record aside
    // as damaged.
    checkpoint.start = ParseProfile(record.at("before").dump()).teams;
    auto listed = [&](const char* key, const std::string& value) {
        for (const auto& item : record.value(key, nlohmann::json::array()))
            if (item.is_string() && item.get<std::string>() == value) return true;
        return false;
    };
    auto find = [](const std::vector<TeamProfile>& teams, const win::GUID& id) -> const TeamProfile* {
        for (const TeamProfile& t : teams)
            if (t.id == id) return &t;
        return nullptr;
    };
    for (const TeamProfile& t : checkpoint.start)
        if (listed("touched", win::GuidToUtf8(t.id))) {
            const TeamProfile* current = find(now, t.id);
            // A touched team that is no longer there was deleted by the run, which the empty value
            // says.
            std::optional<TeamProfile> left = current ? std::optional<TeamProfile>(*current) : std::nullopt;
            checkpoint.entries.push_back({t.id, t, left, left});
        }
    for (const TeamProfile& t : now) {
        if (find(checkpoint.start, t.id)) continue;
        // A team that was not there at the start is not taken as the run's for that alone. A Vlan
        // team has to have its first member listed, another team its name, and teams made by
        // others stay out of the undo.
        bool made = t.type == 4 ? !t.members.empty() && listed("createdVlanAdapters", win::GuidToUtf8(t.members[0]))
                                : listed("createdNames", win::Utf16ToUtf8(t.name));
        if (made) checkpoint.entries.push_back({t.id, std::nullopt, t, t});
    }
    return checkpoint;
}

std::string NewChangeId() {
    std::random_device random;
    // Two 32-bit numbers at eight hex digits each, and the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", random(), random());
    return text;
}

}  // namespace

void Machine::RecordInChange(const std::vector<TeamProfile>& teams) {
    OwnChange* change = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Just the pointer is read under the lock: Record asks Deferring, which takes mutex_
        // again.
        change = active_;
    }
    if (change) change->Record(teams);
}

void OwnChange::Detach() {
    // Runs from Finish or SetDeadline and again from the destructor; the second time this is no
    // longer the active run and ForgetChange returns at once.
    machine_.ForgetChange(this);
    win::SetCurrentChange("");
}

void Machine::ForgetChange(OwnChange* change) {
    std::lock_guard lock(mutex_);
    if (active_ != change) return;
    active_ = nullptr;
    // Teams not written are dropped from what is to be written; an undo that follows starts from
    // them and writes what it puts back.
    deferredTeams_.reset();
}

std::string UndoReport::Text() const {
    // Gives for example: the change of zvteam (pid 12, change ab), which ended part-way, was
    // undone; removed: "T1".
    std::string who = (owner.empty() ? std::string("a change") : owner) + " (pid " + std::to_string(pid) +
                      (changeId.empty() ? "" : ", change " + changeId) + ")";
    std::string text = "the change of " + who;
    if (unconfirmed)
        text += " was not confirmed in time; it was undone";
    else
        text += ", which ended part-way, was undone";
    if (!Complete()) text += " as far as it could be";
    if (!outcome.putBack.empty()) text += "; put back as they were: " + Names(outcome.putBack);
    if (!outcome.removed.empty()) text += "; removed: " + Names(outcome.removed);
    for (const NotPutBack& n : outcome.notPutBack)
        text += "; not put back: \"" + win::Utf16ToUtf8(n.team) + "\" (" + n.cause + ")";
    if (!failure.empty()) text += "; " + failure;
    return text;
}

// Starts a run of changes: from here until it is detached, CommitTeams enters each commit in its
// checkpoint. Throws if another run is in progress or waits for its confirmation.
std::unique_ptr<ChangeIntent> Machine::BeginChange(const ChangeRecord& record) {
    nlohmann::json text = {
        {"id", NewChangeId()},           {"owner", record.owner}, {"pid", static_cast<long long>(::getpid())},
        {"started", WallClockSeconds()}, {"deadline", 0},         {"plan", record.plan}};
    Checkpoint checkpoint;
    checkpoint.start = Snapshot().teams;
    std::unique_ptr<IntentClaim> claim;
    if (store_) {
        claim = store_->ClaimIntent();
        // Both are needed: a claim held elsewhere means that a program is still at work, and a
        // record without a claim is a run that ended and was neither confirmed nor undone.
        if (!claim || store_->ReadIntent()) {
            std::optional<PendingChange> pending = Pending();
            std::string who =
                pending ? pending->owner + " (pid " + std::to_string(pending->pid) + ")" : "another program";
            throw MachineError("a change made by " + who +
                               " is still pending: confirm it (zvteam confirm) or let it be undone first");
        }
    }
    auto change =
        std::make_unique<OwnChange>(*this, store_.get(), std::move(claim), std::move(text), std::move(checkpoint));
    // Made before active_ is set, so Deferring says no and the checkpoint of the teams at the
    // start is on disk before the first commit.
    change->Record(change->checkpoint.start);
    std::lock_guard lock(mutex_);
    active_ = change.get();
    return change;
}

UndoReport Machine::UndoChange(ChangeIntent& intent) {
    // The argument must be one that BeginChange returned; the cast is not checked.
    auto& own = static_cast<OwnChange&>(intent);
    UndoReport report;
    report.changeId = own.Id();
    report.owner = own.RecordJson().value("owner", std::string());
    report.pid = ::getpid();
    // The run's teams as it left them, written or not: what the undo starts from.
    std::optional<std::vector<TeamProfile>> left;
    {
        std::lock_guard lock(mutex_);
        // Copied before Detach, which drops them. They are in no file, so this copy is all that
        // tells how the run left the teams.
        left = deferredTeams_;
    }
    // With the run no longer active, the commit that undoes it is written at once and is not
    // entered in the run's own checkpoint.
    own.Detach();
    std::optional<UndoReport> done = ApplyUndo(own.checkpoint, report, left);
    if (!done) {
        // Left for the next program, which finds the record once this process is gone.
        report.failure = "the network-configuration lock is held by another client; the next program undoes it";
        return report;
    }
    own.Finish();
    return *done;
}

// Puts the teams back from a checkpoint and notes the result in the record of changes. An empty
// answer means just one thing, that the write lock was not to be had; a refusal by the hardware
// comes back as a report with its failure set.
std::optional<UndoReport> Machine::ApplyUndo(const Checkpoint& checkpoint, UndoReport report,
                                             const std::optional<std::vector<TeamProfile>>& left) {
    std::u16string holder;
    std::unique_ptr<WriteLockHold> writeLock = TryAcquireWriteLock(u"zvteam undo", holder);
    if (!writeLock) return std::nullopt;
    Profile state = Snapshot();
    // Teams the run had not written are absent from the state, so the undo would otherwise compare
    // with the wrong ones.
    if (left) state.teams = *left;
    std::vector<TeamProfile> teams = ApplyCheckpoint(checkpoint, state.teams, state.adapters, report.outcome);
    // When the checkpoint asks for nothing, the hardware is not touched and only the report is
    // made.
    if (!report.outcome.putBack.empty() || !report.outcome.removed.empty()) {
        // The record of events names the change its undo belongs to.
        std::string running = win::CurrentChange();
        win::SetCurrentChange(report.changeId);
        win::HRESULT hr = CommitTeams(teams);
        win::SetCurrentChange(running);
        if (win::FAILED(hr)) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
            std::string cause = RefusalCause();
            report.failure = std::string("the machine refused to take the teams back (") + code + ")" +
                             (cause.empty() ? "" : ": " + cause) + "; nothing was changed";
            for (const std::u16string& name : report.outcome.putBack)
                report.outcome.notPutBack.push_back({name, "the machine refused it"});
            for (const std::u16string& name : report.outcome.removed)
                report.outcome.notPutBack.push_back({name, "the machine refused its removal"});
            // The names were moved to those not put back, so the report does not claim an undo
            // that was refused.
            report.outcome.putBack.clear();
            report.outcome.removed.clear();
        }
    }
    win::ChangeEntry entry;
    entry.event = "undo-change";
    entry.change = report.changeId;
    entry.result = report.Complete() ? tvvt::TVVT_SUCCESS : tvvt::TVVT_E_RESTORE_CONFIG;
    entry.message = report.Text();
    win::RecordChange(std::move(entry));
    return report;
}

std::optional<PendingChange> Machine::Pending() const {
    if (!store_) return std::nullopt;
    std::optional<std::string> text;
    try {
        text = store_->ReadIntent();
    } catch (const MachineError&) {
        // A record that cannot be read is answered as no pending change.
        return std::nullopt;
    }
    if (!text) return std::nullopt;
    PendingChange pending;
    // A record that does not parse still counts as pending, with whatever fields were read before
    // the failure and the defaults for the rest.
    try {
        nlohmann::json j = nlohmann::json::parse(*text);
        pending.owner = j.value("owner", "");
        pending.pid = j.value("pid", 0LL);
        pending.deadline = j.value("deadline", 0.0);
    } catch (const std::exception&) {
    }
    pending.claimed = ChangeClaimed();
    return pending;
}

bool Machine::ChangeClaimed() const {
    if (!store_) return false;
    try {
        // Tests by trying: no claim means that somebody has it. A claim that is obtained is
        // destroyed within this statement, so asking does not keep it.
        return store_->ClaimIntent() == nullptr;
    } catch (const MachineError&) {
        return false;
    }
}

bool Machine::IsOwnClaim(int claimFd) const {
    return store_ && store_->IsClaimFile(claimFd);
}

bool Machine::ConfirmChange() {
    if (!store_) return false;
    std::lock_guard lock(mutex_);
    // Under the write lock, which the undoing takes too: a confirm never races the deadline.
    std::u16string holder;
    std::unique_ptr<WriteLockHold> writeLock;
    // Up to 50 tries a tenth of a second apart, about five seconds, before giving up. The store is
    // asked directly because TryAcquireWriteLock would take mutex_, which is held here.
    for (int attempt = 0; attempt < 50 && !(writeLock = store_->TryLockWrite(u"zvteam confirm", holder)); ++attempt)
        ::usleep(100000);
    if (!writeLock) return false;
    // Read after the lock is ours: an undo that finished during the wait has removed the record,
    // and there is nothing left to confirm.
    std::optional<std::string> text = store_->ReadIntent();
    if (!text) return false;
    std::string id;
    try {
        nlohmann::json record = nlohmann::json::parse(*text);
        // Without a deadline the run is still going or was killed part-way, and neither can be
        // confirmed.
        if (record.value("deadline", 0.0) <= 0) return false;
        id = record.value("id", std::string());
    } catch (const std::exception&) {
        return false;
    }
    // This is the confirmation itself: with the record gone, no program finds anything to undo.
    store_->RemoveIntent();
    // The record of changes says the change stands, with the id its own entries carry.
    win::ChangeEntry entry;
    entry.event = "confirm-change";
    entry.change = id;
    entry.result = tvvt::TVVT_SUCCESS;
    entry.message = "the change " + id + " was confirmed: it is kept";
    win::RecordChange(std::move(entry));
    return true;
}

// Undoes a run that was left behind, when the machine is opened or for a process to which the
// claim was handed (claimFd of 0 or more). An empty answer means that nothing was done: no record,
// a run still in progress, a deadline still ahead or the write lock taken.
std::optional<UndoReport> Machine::FinishOffChange(int claimFd) {
    if (!store_) return std::nullopt;
    std::optional<std::string> text;
    std::unique_ptr<IntentClaim> claim;
    try {
        text = store_->ReadIntent();
        if (!text) return std::nullopt;
        // A claim that cannot be had means that the program which made the change is still alive.
        // The one taken here is kept to the end, so two programs do not undo the same run.
        if (claimFd < 0 && !(claim = store_->ClaimIntent())) return std::nullopt;
    } catch (const MachineError&) {
        return std::nullopt;
    }
    UndoReport report;
    nlohmann::json record;
    Checkpoint checkpoint;
    try {
        record = nlohmann::json::parse(*text);
        report.changeId = record.value("id", std::string());
        report.owner = record.value("owner", std::string("a change"));
        report.pid = record.value("pid", 0LL);
        // Both kinds of record end up as a checkpoint, so one undo serves for either.
        checkpoint = record.contains("checkpoint") ? CheckpointFromJson(record["checkpoint"])
                                                   : CheckpointOfEarlierRecord(record, Snapshot().teams);
    } catch (const std::exception& e) {
        // Nothing can be undone from it: kept aside for people, out of every program's way.
        std::string path = store_->Dir() + "/intent.json";
        ::rename(path.c_str(), (path + ".damaged").c_str());
        report.failure = std::string("a damaged record of an unfinished change was set aside as ") + path +
                         ".damaged (" + e.what() + ")";
        return report;
    }
    double deadline = record.value("deadline", 0.0);
    // With a deadline of 1000 and the time at 990 the run may still be confirmed and is left
    // alone. A deadline of 0 means that it ended part-way and is undone now. The holder of a
    // handed-over claim decides by itself when the time has come.
    if (claimFd < 0 && deadline > 0 && WallClockSeconds() < deadline) return std::nullopt;
    report.unconfirmed = deadline > 0;
    std::optional<UndoReport> done = ApplyUndo(checkpoint, std::move(report), std::nullopt);
    // The record stays in place, so the next program to open the machine tries again.
    if (!done) return std::nullopt;
    try {
        store_->RemoveIntent();
    } catch (const MachineError& e) {
        // The undo itself stands; the report says in addition that its record could not be
        // removed.
        done->failure += (done->failure.empty() ? "" : "; ") + std::string(e.what());
    }
    return done;
}

}  // namespace core
