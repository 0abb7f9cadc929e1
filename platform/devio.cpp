/*
 * Checks that a handle is an open device and passes the request on to the current machine, turning
 * the machine's error code into FALSE plus the last error.
 */
#include "platform/devio.h"

#include "platform/fileio.h"
#include "platform/machine.h"

namespace win {

BOOL DeviceIoControl(HANDLE device, DWORD controlCode, void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,
                     DWORD* bytesReturned, OVERLAPPED* overlapped) {
    if (bytesReturned) *bytesReturned = 0;
    GUID id{};
    // Copies the device's id out, so no file lock is held while the machine handles the request.
    if (!detail::DeviceOfHandle(device, &id)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (overlapped != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (DWORD fault = InjectedError("DeviceIoControl")) {
        SetLastError(fault);
        return FALSE;
    }
    MachineBackend* machine = CurrentMachine();
    // A local count, so a refused request leaves the caller's count at zero.
    DWORD returned = 0;
    DWORD error = machine ? machine->DeviceControl(id, controlCode, inBuffer, inSize, outBuffer, outSize, &returned)
                          : ERROR_INVALID_HANDLE;
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    if (bytesReturned) *bytesReturned = returned;
    return TRUE;
}

}  // namespace win
