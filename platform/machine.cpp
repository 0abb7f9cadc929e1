/*
 * Holds the one process-wide machine that platform calls forward to, and a per-thread stack of the
 * commands running. Calls such as GetVersionExW first ask the machine for an injected fault, then
 * for the real answer, and fail with a Windows error when no machine is set. The backend's default
 * methods answer as a machine without registry keys, devices or files would.
 */
#include "platform/machine.h"

#include <atomic>
#include <vector>

#include "platform/com.h"

namespace win {

namespace {
std::atomic<MachineBackend*> g_machine{nullptr};

constexpr DWORD kWin32Facility = 0x80070000;
}  // namespace

// A code of unsaid kind is judged by its size: 5 becomes 0x80070005, while 0x8004A020 passes
// through unchanged.
HRESULT FaultAsHresult(const InjectedFailure& failure) {
    switch (failure.kind) {
        case FaultKind::HResult:
            return static_cast<HRESULT>(failure.code);
        case FaultKind::Win32:
            return HRESULT_FROM_WIN32(failure.code);
        case FaultKind::Auto:
            break;
    }
    // Windows errors fit in 16 bits; anything larger is already an HRESULT.
    return failure.code > 0xFFFF ? static_cast<HRESULT>(failure.code) : HRESULT_FROM_WIN32(failure.code);
}

DWORD FaultAsError(const InjectedFailure& failure) {
    // Unwraps a Windows error from its HRESULT: 0x80070005 becomes 5. A code given as Win32 stays
    // as it is, and so do HRESULTs of other facilities.
    if (failure.kind != FaultKind::Win32 && (failure.code & 0xFFFF0000) == kWin32Facility) return failure.code & 0xFFFF;
    return failure.code;
}

std::optional<InjectedFailure> MachineBackend::TakeFault(std::string_view call) {
    // Asking consumes one use of the fault, so the code is fetched once and kept.
    DWORD code = InjectedFault(call);
    if (code == 0) return std::nullopt;
    return InjectedFailure{code, FaultKind::Auto};
}

DWORD MachineBackend::FileVersion(std::u16string_view, FileVersionNumbers&) {
    return ERROR_FILE_NOT_FOUND;
}

bool MachineBackend::FileExists(std::u16string_view path) {
    FileVersionNumbers ignored;
    // Any other answer counts as existing, so a file without version information
    // (ERROR_RESOURCE_TYPE_NOT_FOUND) is still found.
    return FileVersion(path, ignored) != ERROR_FILE_NOT_FOUND;
}

DWORD MachineBackend::RegistryOpenKey(std::u16string_view, bool, bool, bool*) {
    return ERROR_FILE_NOT_FOUND;
}
DWORD MachineBackend::RegistryQueryValue(std::u16string_view, std::u16string_view, RegistryValue&) {
    return ERROR_FILE_NOT_FOUND;
}
DWORD MachineBackend::RegistrySetValue(std::u16string_view, std::u16string_view, const RegistryValue&) {
    return ERROR_ACCESS_DENIED;
}
DWORD MachineBackend::RegistryDeleteValue(std::u16string_view, std::u16string_view) {
    return ERROR_ACCESS_DENIED;
}

DWORD MachineBackend::OpenDevice(const GUID&) {
    return ERROR_FILE_NOT_FOUND;
}
DWORD MachineBackend::DeviceControl(const GUID&, DWORD, const void*, DWORD, void*, DWORD, DWORD*) {
    return ERROR_NOT_SUPPORTED;
}

void SetCurrentMachine(MachineBackend* machine) {
    g_machine.store(machine);
}

namespace {
// The machines of the commands running on this thread, innermost last. The scope never calls its
// machine at the end, so a machine may go before the command does.
thread_local std::vector<const MachineBackend*> t_commands;
}  // namespace

MachineCommand::MachineCommand() {
    MachineBackend* machine = CurrentMachine();
    // Pushed even when null, so that the destructor's pop has its match. The push comes before
    // BeginCommand, so InMachineCommand is already true inside it.
    t_commands.push_back(machine);
    if (machine) machine->BeginCommand();
}

MachineCommand::~MachineCommand() {
    // Removes the last entry whichever it is, so commands must end on their own thread in reverse
    // order of starting.
    t_commands.pop_back();
}

bool InMachineCommand(const MachineBackend* machine) {
    // Compares pointers without following them, since a listed machine may already be gone. Outer
    // commands count as well as the innermost.
    for (const MachineBackend* m : t_commands)
        if (m == machine) return true;
    return false;
}
MachineBackend* CurrentMachine() {
    return g_machine.load();
}

DWORD InjectedFault(std::string_view call) {
    MachineBackend* machine = CurrentMachine();
    return machine ? machine->InjectedFault(call) : 0;
}

HRESULT InjectedHresult(std::string_view call) {
    MachineBackend* machine = CurrentMachine();
    if (machine == nullptr) return S_OK;
    // TakeFault, unlike InjectedFault, lets a backend say how the code was given, which decides
    // the conversion.
    auto failure = machine->TakeFault(call);
    return failure ? FaultAsHresult(*failure) : S_OK;
}

DWORD InjectedError(std::string_view call) {
    MachineBackend* machine = CurrentMachine();
    if (machine == nullptr) return 0;
    auto failure = machine->TakeFault(call);
    return failure ? FaultAsError(*failure) : 0;
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    if (DWORD fault = InjectedError("GetVersionExW")) {
        SetLastError(fault);
        return 0;
    }
    // The caller states by size which of the two structs it passed; any other size is refused
    // before anything is written.
    if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                            info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    MachineBackend* machine = CurrentMachine();
    OSVERSIONINFOW answer{};
    if (machine == nullptr || !machine->GetOsVersion(answer)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    // Read before the copy below overwrites the caller's field.
    const DWORD size = info->dwOSVersionInfoSize;
    answer.dwOSVersionInfoSize = size;
    *info = answer;
    // The copy fills only the basic struct, so the extended fields are set one by one.
    if (size == sizeof(OSVERSIONINFOEXW)) {
        auto* extended = reinterpret_cast<OSVERSIONINFOEXW*>(info);
        extended->wServicePackMajor = 0;
        extended->wServicePackMinor = 0;
        extended->wSuiteMask = 0;
        extended->wProductType = VER_NT_WORKSTATION;
        extended->wReserved = 0;
    }
    return 1;
}

DWORD GetSystemDirectoryW(char16_t* buffer, UINT size) {
    if (DWORD fault = InjectedError("GetSystemDirectoryW")) {
        SetLastError(fault);
        return 0;
    }
    MachineBackend* machine = CurrentMachine();
    std::u16string dir = machine ? machine->SystemDirectory() : std::u16string{};
    if (dir.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // Too small a buffer: the size needed, terminator included.
    if (buffer == nullptr || size < dir.size() + 1) return static_cast<DWORD>(dir.size() + 1);
    dir.copy(buffer, dir.size());
    buffer[dir.size()] = 0;
    // The terminator is not counted here: a 19-character directory answers 19, but 20 when the
    // buffer is too small.
    return static_cast<DWORD>(dir.size());
}

}  // namespace win
