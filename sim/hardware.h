// The simulated hardware: adapters and drivers as the machine's state describes them, answering
// device requests with traffic counters that move while a link is up. Commits need nothing of it.
#pragma once

#include "core/hardware.h"
#include "sim/driver.h"

namespace sim {

class Hardware final : public core::Hardware {
public:
    const char* Kind() const override { return "sim"; }
    win::DWORD OpenDevice(const core::Profile& state, const win::GUID& id) override;
    win::DWORD DeviceControl(const core::Profile& state, const win::GUID& id, win::DWORD controlCode, const void* in,
                             win::DWORD inSize, void* out, win::DWORD outSize, win::DWORD* returned) override;
    std::vector<win::MachineBackend::IpInterface> IpInterfaces(const core::Profile& state) override;

private:
    driver::LiveCounters counters_;
};

}  // namespace sim
