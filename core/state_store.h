// The state directory: the machine's state file, written atomically, and the write lock file.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/profile.h"

namespace core {

class WriteLockHold;

// The claim on the record of a run of changes (intent.lock): held by the run while it lives, or by
// the process it handed the claim to. Nobody holds it once they are all gone.
class IntentClaim {
public:
    explicit IntentClaim(int fd) : fd_(fd) {}
    ~IntentClaim();
    IntentClaim(const IntentClaim&) = delete;
    IntentClaim& operator=(const IntentClaim&) = delete;
    // The descriptor, inherited by the next program this process starts: the claim goes on with
    // it. This process no longer gives it up itself.
    int HandOver();

private:
    int fd_ = -1;
    bool handedOver_ = false;
};

class StateStore {
public:
    // Uses `dir`, creating it (owner-only) when missing. Throws MachineError.
    explicit StateStore(std::string dir);
    ~StateStore();
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string StatePath() const { return dir_ + "/state.json"; }

    // Writes `initial` when there is no state yet (under the state lock), else reads the state
    // (under the lock shared with other readers).
    // Throws ProfileError (naming the file) for a state file that is not a valid profile.
    Profile OpenOrCreate(const Profile& initial);
    // Under the state lock: writes `state`, not reading what was there, and removes every staging
    // file a writer left.
    void Overwrite(const Profile& state);
    // Replaces `state` when the file changed since it was last read; a file that cannot be read
    // leaves `state` as it was. True when `state` was replaced.
    bool Refresh(Profile& state);
    // Under the state lock: brings `state` up to date, applies `change` and writes the result;
    // then, still under the lock, `written` is told what the file held before and holds now.
    using Written = std::function<void(const Profile& before, const Profile& after)>;
    void Update(Profile& state, const std::function<void(Profile&)>& change, const Written& written = {});

    // The write lock: held (with the holder's description recorded) or null with the holder.
    std::unique_ptr<WriteLockHold> TryLockWrite(std::u16string_view client, std::u16string& holder);
    // Whether a process holds the write lock, and its description.
    bool WriteLockHeld(std::u16string& holder);

    // The record of a run of changes in progress (intent.json): written atomically, read whole,
    // removed when the run is over. ClaimIntent is null when someone holds the claim.
    std::unique_ptr<IntentClaim> ClaimIntent();
    // Whether `fd` is this directory's intent.lock: a claim handed over from another process is
    // only acted on in the directory it came from.
    bool IsClaimFile(int fd) const;
    void WriteIntent(const std::string& text);
    std::optional<std::string> ReadIntent() const;
    void RemoveIntent();

private:
    // The directory's own checks, and its own files' (`made`: this process just made it).
    void Check(bool made);
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        long long mtimeNs = 0;
        long long ctimeNs = 0;
        off_t size = -1;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    bool ReadStamp(Stamp& stamp) const;
    Profile ReadFile(Stamp& stamp) const;
    // Every write first removes the staging files of killed writers (with `reset`, all of them).
    void WriteFile(const Profile& state, bool reset = false);
    std::u16string ReadHolder() const;

    std::string dir_;
    int dirFd_ = -1;  // every file of the directory is reached through it
    Stamp stamp_;
    mutable Profile disk_;  // what the file held at its last read or write
};

}  // namespace core
