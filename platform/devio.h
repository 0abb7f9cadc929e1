// Driver I/O on device objects opened with CreateFileW("\\.\{GUID}").
#pragma once

#include "platform/types.h"

namespace win {

struct OVERLAPPED;

// Synchronous only (`overlapped` must be null). False with the last error set when the device
// refuses the request.
BOOL DeviceIoControl(HANDLE device, DWORD controlCode, void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,
                     DWORD* bytesReturned, OVERLAPPED* overlapped);

}  // namespace win
