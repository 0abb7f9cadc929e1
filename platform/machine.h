// The seam between the stand-ins and the machine they run on.
//
// Stand-ins that need the world (devices, the operating-system version, ...) ask the current machine;
// with no machine installed they fail the way the real call fails on a machine without the thing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/guid.h"
#include "platform/sysinfo.h"

namespace win {

// A present or absent device of the network class, as device installation sees it.
struct NetDevice {
    std::u16string instanceId;   // device instance id
    std::u16string description;  // the name shown for the device
    std::u16string hardwareId;
    std::u16string location;
    GUID netCfgInstanceId;       // NetCfgInstanceId of its driver key
    DWORD configFlags = 0;
    bool present = true;
};

class MachineBackend {
public:
    virtual ~MachineBackend() = default;

    // A fault the machine injects into the named stand-in call: 0 for none, else the Windows error
    // (or HRESULT, for COM calls) the call fails with.
    virtual DWORD InjectedFault(std::string_view call) = 0;

    virtual bool GetOsVersion(OSVERSIONINFOW& info) = 0;
    virtual std::vector<NetDevice> NetDevices() = 0;
};

// Installs the machine every stand-in forwards to (null removes it). Not owned.
void SetCurrentMachine(MachineBackend* machine);
MachineBackend* CurrentMachine();

// The fault the current machine injects into `call`, or 0.
DWORD InjectedFault(std::string_view call);

}  // namespace win
