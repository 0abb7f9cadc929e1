// A fresh simulated machine per test, installed as the current machine.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "sim/machine.h"

namespace zvtest {

class MachineTest : public testing::Test {
protected:
    void SetUp() override { Boot(sim::DefaultProfile()); }
    void TearDown() override { machine_.reset(); }

    // Replaces the machine with one built from `profile`.
    void Boot(core::Profile profile);
    core::Machine& machine() { return *machine_; }

private:
    std::unique_ptr<core::Machine> machine_;
};

// COM initialised on the test thread for its lifetime (apartment-threaded, as a UI thread).
class ComScope {
public:
    explicit ComScope(unsigned model = 2);
    ~ComScope();
};

}  // namespace zvtest
