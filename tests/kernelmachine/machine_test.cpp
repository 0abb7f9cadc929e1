// The kernel machine over a fake kernel and its notifications: when it reads the kernel again, and
// that a commit plans with the kernel as it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/event_record.h"
#include "core/properties.h"
#include "kernel/machine.h"
#include "kernel/plan.h"
#include "platform/com.h"
#include "tests/kernelmachine/fake_kernel.h"
#include "tvvtapi/records.h"

namespace kernel {
namespace {

namespace fs = std::filesystem;
using testing::FakeEvents;
using testing::FakeKernel;

// A state directory whose settings make veth ends adapters, over a fake kernel with a0 and a1.
class MachineOverFake : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zv-kmachine-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "state");
        fs::create_directories(dir_ / "sys");
        std::ofstream(dir_ / "state/kernel.json") << R"({"makerDrivers": ["veth"]})";
        auto fake = std::make_unique<FakeKernel>();
        kernel_ = fake.get();
        for (const char* name : {"a0", "a1"}) kernel_->Add(name, "veth").flags = IFF_UP;
        machine_ = Open((dir_ / "state").string(), std::move(fake), (dir_ / "sys").string(), true,
                        std::make_unique<FakeEvents>(*kernel_));
        kernel_->notified = false;
    }
    void TearDown() override {
        machine_.reset();
        fs::remove_all(dir_);
    }

    core::TeamProfile Failsafe() {
        core::Profile state = machine_->Snapshot();
        EXPECT_EQ(state.adapters.size(), 2u);
        core::TeamProfile t;
        t.id = win::GUID{0x7ea, 0, 0, {}};
        t.type = tvvt::kTeamFailsafe;
        t.name = u"Uplink";
        for (auto& a : state.adapters) t.members.push_back(a.id);
        t.properties = core::DefaultPropertySettings();
        t.virtuals.push_back({win::GUID{0x1, 0, 0, {}}, u"Vlan0", 0, 0});
        return t;
    }

    fs::path dir_;
    FakeKernel* kernel_ = nullptr;
    std::unique_ptr<core::Machine> machine_;
};

TEST_F(MachineOverFake, ReadsTheKernelAgainOnlyAfterANotificationAndOnceAfterItsOwnChange) {
    core::TeamProfile team = Failsafe();
    const int start = kernel_->reads;
    machine_->Snapshot();
    EXPECT_EQ(kernel_->reads, start) << "read again with no notification";

    ASSERT_TRUE(win::SUCCEEDED(machine_->CommitTeams({team}))) << machine_->RefusalCause();
    ASSERT_NE(kernel_->Find(BondNames({team})[0]), nullptr);
    EXPECT_FALSE(kernel_->notified) << "the notifications of its own steps are still waiting";
    // Planned with the view it had (no notification came), read once for what the steps did.
    EXPECT_EQ(kernel_->reads, start + 1);
    machine_->Snapshot();
    machine_->Snapshot();
    EXPECT_EQ(kernel_->reads, start + 1);
    // The members of the bond are still the adapters, and say so.
    for (auto& a : machine_->Snapshot().adapters) EXPECT_TRUE(a.present);
}

TEST_F(MachineOverFake, ACommitPlansWithWhatSomeoneElseDidJustBefore) {
    core::TeamProfile team = Failsafe();
    // Someone else's bond takes the name, and its notification has not been taken in yet.
    kernel_->Add(BondNames({team})[0], "bond").bond = BondOptions{};
    kernel_->notified = true;
    EXPECT_TRUE(win::FAILED(machine_->CommitTeams({team})));
    EXPECT_NE(machine_->RefusalCause().find("is not this machine's"), std::string::npos) << machine_->RefusalCause();
    EXPECT_EQ(kernel_->changes, 0);
    EXPECT_TRUE(machine_->Snapshot().teams.empty());
}

// Each notification that changes an adapter's carrier is one link event in the record, several in
// one drain included; one taken down and up by an administrator is compared with the last one
// told; a link that is no adapter gives none.
TEST_F(MachineOverFake, EveryNotificationThatChangesACarrierIsOneLinkEvent) {
    machine_->RecordLinkChanges();  // from here on the changes are kept
    auto note = [&](const std::string& name, unsigned flags, bool carrier) {
        Link l = *kernel_->Find(name);
        l.flags = flags;
        l.carrier = carrier;
        std::lock_guard lock(kernel_->notesMutex);
        kernel_->notes.push_back(l);
    };
    kernel_->Add("zvt0", "bond").flags = IFF_UP;
    note("a0", IFF_UP, true);
    note("a0", IFF_UP, false);
    note("zvt0", IFF_UP, true);
    note("a0", 0, false);  // down by an administrator
    note("a0", IFF_UP, true);
    note("a0", IFF_UP, true);  // nothing changed
    kernel_->notified = true;
    machine_->RecordLinkChanges();

    std::string a0;
    for (const core::AdapterProfile& a : machine_->Snapshot().adapters)
        if (a.connectionName == u"a0") a0 = win::GuidToUtf8(a.id);
    core::EventTail tail((dir_ / "state").string());
    std::vector<std::pair<std::string, std::string>> links;
    for (const core::MachineEvent& e : tail.Read()) {
        ASSERT_EQ(e.event, "link");
        EXPECT_EQ(e.adapterId, a0);
        EXPECT_EQ(e.who, "kernel");
        links.emplace_back(e.from, e.to);
    }
    EXPECT_EQ(links,
              (std::vector<std::pair<std::string, std::string>>{{"down", "up"}, {"up", "down"}, {"down", "up"}}));
}

}  // namespace
}  // namespace kernel
