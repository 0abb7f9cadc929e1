// What a machine runs over: the hardware its state is laid over, whose drivers answer its device
// requests, and which its committed teams are made on. The simulated machine's and the kernel's
// are two of them; the machine itself (its state, lock, records and teaming service) is the same.
#pragma once

#include <string>
#include <vector>

#include "core/profile.h"
#include "platform/machine.h"

namespace core {

// An interface's link as one of the hardware's notifications told it.
struct LinkChange {
    std::string interface;
    bool up = false;
};

class Hardware {
public:
    virtual ~Hardware() = default;

    // Which machine this is, for people and documents: "sim" or "kernel".
    virtual const char* Kind() const = 0;

    // Lays the live part (a real machine's adapters) over `state` each time the state is read;
    // `replaced` says the state was just read again from its file. True when `state` changed.
    virtual bool Overlay(Profile& state, bool replaced) {
        (void)state;
        (void)replaced;
        return false;
    }

    // The device named by `id`: 0 when it opens, else the error a real one gives.
    virtual win::DWORD OpenDevice(const Profile& state, const win::GUID& id) = 0;
    // One DeviceIoControl on that device: 0 with the bytes written, or the Windows error.
    virtual win::DWORD DeviceControl(const Profile& state, const win::GUID& id, win::DWORD controlCode, const void* in,
                                     win::DWORD inSize, void* out, win::DWORD outSize, win::DWORD* returned) = 0;
    // The interfaces of the IP stack.
    virtual std::vector<win::MachineBackend::IpInterface> IpInterfaces(const Profile& state) = 0;

    // Makes the hardware hold `teams`, the committed ones being `before`: S_OK, or the failure
    // with the hardware as `before` has it.
    virtual win::HRESULT Commit(const std::vector<TeamProfile>& teams, const std::vector<TeamProfile>& before) {
        (void)teams;
        (void)before;
        return 0;
    }
    // The teams of the last Commit are the machine's now.
    virtual void Committed() {}
    // Makes the hardware match `teams` whatever it holds now: 0, or the failure (why in `why`).
    virtual win::HRESULT Reconcile(const std::vector<TeamProfile>& teams, std::string& why) {
        (void)teams;
        why.clear();
        return 0;
    }
    // Whether a change of the hardware was left half made by a program that died.
    virtual bool Interrupted() const { return false; }
    // Why the hardware refused this process's last commit, empty when it did not.
    virtual std::string RefusalCause() const { return {}; }
    // The kernel's name of an adapter's interface, empty when the hardware has no such names.
    virtual std::string InterfaceName(const win::GUID& adapter) const {
        (void)adapter;
        return {};
    }
    // The links that went up or down since the last call, one per notification that changed one,
    // in order; `lost`: some notifications were lost. Empty where the state holds the links.
    virtual std::vector<LinkChange> TakeLinkChanges(bool& lost) {
        lost = false;
        return {};
    }
    // Stops what the hardware runs (a watcher thread) before the machine goes.
    virtual void Stop() {}
};

}  // namespace core
