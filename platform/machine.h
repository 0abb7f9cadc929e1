// The seam between the stand-ins and the machine they run on.
//
// Stand-ins that need the world (devices, the operating-system version, the registry, system files,
// ...) ask the current machine; with no machine installed they fail the way the real call fails on a
// machine without the thing.
#pragma once

#include <optional>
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
    GUID netCfgInstanceId;  // NetCfgInstanceId of its driver key
    DWORD configFlags = 0;
    bool present = true;
    std::u16string driverKey;  // its driver key below HKLM, empty when it has none
};

// How an injected failure was given: as an HRESULT, as a Windows error, or unsaid (then the size of
// the code decides: small codes are Windows errors).
enum class FaultKind : std::uint8_t { Auto, HResult, Win32 };

struct InjectedFailure {
    DWORD code = 0;
    FaultKind kind = FaultKind::Auto;
};

// The failure as a COM call reports it, and as a Win32 call leaves it in the last error.
HRESULT FaultAsHresult(const InjectedFailure& failure);
DWORD FaultAsError(const InjectedFailure& failure);

// A typed registry value.
struct RegistryValue {
    DWORD type = 0;
    std::vector<BYTE> data;
};

// The numbers of a file's fixed version information.
struct FileVersionNumbers {
    DWORD fileMS = 0;
    DWORD fileLS = 0;
    DWORD productMS = 0;
    DWORD productLS = 0;
    DWORD fileType = 0;
    DWORD fileSubtype = 0;
};

class MachineBackend {
public:
    virtual ~MachineBackend() = default;

    // A fault the machine injects into the named stand-in call: 0 for none, else the Windows error
    // (or HRESULT, for COM calls) the call fails with. Consumes one use of the fault.
    virtual DWORD InjectedFault(std::string_view call) = 0;
    // The same with the way the failure was given; the default asks InjectedFault.
    virtual std::optional<InjectedFailure> TakeFault(std::string_view call);

    virtual bool GetOsVersion(OSVERSIONINFOW& info) = 0;
    virtual std::vector<NetDevice> NetDevices() = 0;

    // Files: the system directory (a Windows path, empty when the machine has none) and the
    // directory that drive-letter paths live in (empty: such paths do not exist).
    virtual std::u16string SystemDirectory() { return {}; }
    virtual std::string DriveRoot() { return {}; }
    // Whether a host path (folders resolved) is one of the machine's own files, which programs
    // running on it may read but never replace.
    virtual bool OwnsHostPath(const std::string& hostPath) {
        (void)hostPath;
        return false;
    }
    // The version numbers of a file: 0, or ERROR_FILE_NOT_FOUND / ERROR_RESOURCE_TYPE_NOT_FOUND.
    virtual DWORD FileVersion(std::u16string_view path, FileVersionNumbers& numbers);
    // Whether the machine has the file; the default asks FileVersion.
    virtual bool FileExists(std::u16string_view path);

    // The registry. Paths are the hive's short name and the subkey: "HKLM\SYSTEM\...".
    // Each answers 0 or a Windows error.
    virtual DWORD RegistryOpenKey(std::u16string_view path, bool create, bool forWrite, bool* created);
    virtual DWORD RegistryQueryValue(std::u16string_view path, std::u16string_view name, RegistryValue& value);
    virtual DWORD RegistrySetValue(std::u16string_view path, std::u16string_view name, const RegistryValue& value);
    virtual DWORD RegistryDeleteValue(std::u16string_view path, std::u16string_view name);

    // Whether the device object named by `id` (\\.\{GUID}) can be opened: 0 or the Windows error.
    virtual DWORD OpenDevice(const GUID& id);
    // A driver request to the device named by `id`: 0 (with the bytes written) or the Windows error.
    virtual DWORD DeviceControl(const GUID& id, DWORD controlCode, const void* in, DWORD inSize, void* out,
                                DWORD outSize, DWORD* returned);

    // The network interfaces the IP Helper lists: braced id, description, MAC and IPv4 address
    // (empty when the interface has none).
    struct IpInterface {
        std::string adapterName;
        std::string description;
        BYTE mac[6];
        std::string ipAddress;
        std::string ipMask;
    };
    virtual std::vector<IpInterface> IpInterfaces() { return {}; }

    // A command of the calling thread begins (MachineCommand): a machine that checks for other
    // programs' changes on every call may check once here and answer the command's calls from
    // what it has. The default does nothing.
    virtual void BeginCommand() {}
};

// One command of a program (a refresh, a menu command, a zvteam run) on the calling thread: the
// current machine takes in what other programs changed when the command begins, and while any
// command of the thread runs it need not look again on every call (it still does at the write
// lock). Commands nest; each one looks again as it begins.
class MachineCommand {
public:
    MachineCommand();
    ~MachineCommand();
    MachineCommand(const MachineCommand&) = delete;
    MachineCommand& operator=(const MachineCommand&) = delete;
};
// Whether a command on `machine` runs on the calling thread.
bool InMachineCommand(const MachineBackend* machine);

// Installs the machine every stand-in forwards to (null removes it). Not owned.
void SetCurrentMachine(MachineBackend* machine);
MachineBackend* CurrentMachine();

// The fault the current machine injects into `call`, or 0.
DWORD InjectedFault(std::string_view call);
// The injected failure of `call` as an HRESULT (S_OK when none; a success code such as
// NETCFG_S_REBOOT means "do the work, then answer this").
HRESULT InjectedHresult(std::string_view call);
// The injected failure of `call` as a Windows error (0 when none).
DWORD InjectedError(std::string_view call);

}  // namespace win
