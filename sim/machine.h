// The simulated machine: the world every stand-in forwards to.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "sim/profile.h"

namespace sim {

class Machine : public win::MachineBackend {
public:
    explicit Machine(Profile profile = DefaultProfile());
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Makes this the current machine: stand-ins forward to it, its classes and modules are registered.
    void Install();
    // Undoes Install (also done by the destructor).
    void Uninstall();

    // A copy of the machine's description as it is now.
    Profile Snapshot() const;
    std::optional<AdapterProfile> FindAdapter(const win::GUID& id) const;
    bool HasComponent(std::u16string_view componentId) const;

    // Faults: `call` fails with `error` (a Windows error, or an HRESULT for COM calls) `times` times,
    // or always when times < 0.
    void InjectFault(const std::string& call, win::DWORD error, int times = -1);
    void ClearFaults();

    // MachineBackend
    win::DWORD InjectedFault(std::string_view call) override;
    bool GetOsVersion(win::OSVERSIONINFOW& info) override;
    std::vector<win::NetDevice> NetDevices() override;

private:
    struct Fault {
        win::DWORD error;
        int remaining;
    };
    mutable std::mutex mutex_;
    Profile profile_;
    std::map<std::string, Fault, std::less<>> faults_;
    bool installed_ = false;
};

}  // namespace sim
