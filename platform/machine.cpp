#include "platform/machine.h"

#include <atomic>

namespace win {

namespace {
std::atomic<MachineBackend*> g_machine{nullptr};
}

void SetCurrentMachine(MachineBackend* machine) { g_machine.store(machine); }
MachineBackend* CurrentMachine() { return g_machine.load(); }

DWORD InjectedFault(std::string_view call) {
    MachineBackend* machine = CurrentMachine();
    return machine ? machine->InjectedFault(call) : 0;
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    if (DWORD fault = InjectedFault("GetVersionExW")) {
        SetLastError(fault);
        return 0;
    }
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    MachineBackend* machine = CurrentMachine();
    OSVERSIONINFOW answer{};
    if (machine == nullptr || !machine->GetOsVersion(answer)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    answer.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    *info = answer;
    return 1;
}

}  // namespace win
