/*
 * Swaps the simulated machine under a test and ties COM initialisation to a C++ scope.
 */
#include "tests/support/machine_fixture.h"

#include "platform/com.h"

namespace zvtest {

void MachineTest::Boot(sim::Profile profile) {
    // The old machine is destroyed before its replacement is built, so the two never coexist.
    machine_.reset();
    machine_ = std::make_unique<sim::Machine>(std::move(profile));
    machine_->Install();
}

ComScope::ComScope(unsigned model) {
    win::CoInitializeEx(nullptr, model);
}
ComScope::~ComScope() {
    win::CoUninitialize();
}

}  // namespace zvtest
