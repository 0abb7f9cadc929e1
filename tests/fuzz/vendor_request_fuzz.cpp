// The drivers' answer to one query on any buffer: the first byte picks the device (each adapter,
// each virtual adapter of the configured teams, or an unknown one), the next four are the OID
// (the vendor request when they are all zero), the rest is the output buffer, header and payload.
#include <cstring>
#include <vector>

#include "sim/driver.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/reliability/reliability_support.h"
#include "tvvtapi/driver_records.h"

namespace {
core::Profile* g_state;
sim::driver::LiveCounters* g_counters;
std::vector<win::GUID> g_devices;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_state = new core::Profile(reltest::ConfiguredProfile());
    g_counters = new sim::driver::LiveCounters;
    for (auto& a : g_state->adapters) g_devices.push_back(a.id);
    for (auto& t : g_state->teams)
        for (auto& v : t.virtuals) g_devices.push_back(v.id);
    g_devices.push_back(win::GUID{0x12345678, 1, 2, {3}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const win::GUID& device = g_devices[data[0] % g_devices.size()];
    std::uint32_t oid;
    std::memcpy(&oid, data + 1, 4);
    if (oid == 0) oid = tvvt::OID_VENDOR_REQUEST;
    // The buffer on the heap, exactly as long as given, so that a read or write past it is caught.
    std::size_t outSize = size - 5;
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[outSize == 0 ? 1 : outSize]);
    if (outSize) std::memcpy(out.get(), data + 5, outSize);
    win::DWORD returned = 0xFFFFFFFFu;
    win::DWORD error =
        sim::driver::Control(*g_state, *g_counters, device, tvvt::IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, sizeof oid,
                             outSize ? out.get() : nullptr, static_cast<win::DWORD>(outSize), &returned);
    if (error == 0 && returned > outSize) zvfuzz::Fail("the driver answered more than the buffer holds");
    if (error != 0 && returned != 0) zvfuzz::Fail("a refused request reported bytes");
    return 0;
}
