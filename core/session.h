// A network-configuration session of the machine: what one INetCfg object sees and changes.
//
// The session takes the machine's applied state at Initialize; the teaming service changes the
// session's copy, and Apply makes it the machine's. A session without the write lock reads only.
// The state taken is shared with the machine's other sessions until the session's first change.
#pragma once

#include <memory>
#include <optional>
#include <set>

#include "core/machine.h"
#include "platform/com.h"

namespace core {

struct Session {
    explicit Session(Machine& m) : machine(m) {}
    Machine& machine;
    bool initialized = false;
    std::unique_ptr<WriteLockHold> lock;
    std::shared_ptr<const Profile> taken;  // the machine's state at Initialize (or Cancel)
    std::optional<Profile> changed;        // the session's own state, from its first change
    bool dirty = false;
    std::set<win::GUID> reloading;  // teams between ReloadAdaptersBegin and ReloadAdaptersEnd

    bool Writable() const { return lock != nullptr; }
    const Profile& State() const { return changed ? *changed : *taken; }
    Profile& StateToChange() {
        if (!changed) changed = *taken;
        return *changed;
    }
    void Take(std::shared_ptr<const Profile> state) {
        taken = std::move(state);
        changed.reset();
    }
};

// The machine's own interface on its INetCfg objects: how the teaming service finds the session
// behind the INetCfg it is handed.
class ISimSession : public win::IUnknown {
public:
    virtual Session* GetSession() = 0;
};

inline constexpr win::IID IID_ISimSession{0xc5106367, 0xc4df, 0x4c28, {0x9b, 0xbf, 0xe3, 0xcf, 0x30, 0xe1, 0x5f, 0x1c}};

}  // namespace core

template <>
struct win::InterfaceId<core::ISimSession> {
    static constexpr win::IID value = core::IID_ISimSession;
};
