/*
 * Swaps the simulated machine under a test, destroying the old one before building the next, and
 * brackets COM use.
 */
#include "tests/support/machine_fixture.h"

#include "platform/com.h"
#include "sim/machine.h"

namespace zvtest {

void MachineTest::Boot(core::Profile profile) {
    machine_.reset();
    machine_ = sim::InMemory(std::move(profile));
    machine_->Install();
}

ComScope::ComScope(unsigned model) {
    win::CoInitializeEx(nullptr, model);
}
ComScope::~ComScope() {
    win::CoUninitialize();
}

}  // namespace zvtest
