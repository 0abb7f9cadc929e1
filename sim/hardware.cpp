#include "sim/hardware.h"

namespace sim {

win::DWORD Hardware::OpenDevice(const core::Profile& state, const win::GUID& id) {
    return core::driver::OpenError(state, id);
}

win::DWORD Hardware::DeviceControl(const core::Profile& state, const win::GUID& id, win::DWORD controlCode,
                                   const void* in, win::DWORD inSize, void* out, win::DWORD outSize,
                                   win::DWORD* returned) {
    return driver::Control(state, counters_, id, controlCode, in, inSize, out, outSize, returned);
}

std::vector<win::MachineBackend::IpInterface> Hardware::IpInterfaces(const core::Profile& state) {
    return driver::IpInterfaces(state);
}

}  // namespace sim
