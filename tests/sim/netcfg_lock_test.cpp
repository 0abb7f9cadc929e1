// The network-configuration write lock: read-only sessions beside a holder, the holder's
// description, timed holds, and a real lock between processes that a dying holder gives up.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "sim/machine.h"
#include "tests/sim/sim_helpers.h"
#include "tests/support/machine_fixture.h"

namespace {

using simtest::ServiceSession;

class WriteLockTest : public zvtest::MachineTest {
protected:
    zvtest::ComScope com_;
};

TEST_F(WriteLockTest, SecondClientGetsFalseWithTheHolderAndMayStillRead) {
    ServiceSession first;
    ASSERT_EQ(first.Open(true, u"Tolvex CLIENT"), win::S_OK);

    ServiceSession second;
    EXPECT_EQ(second.Open(true, u"Other CLIENT"), win::S_FALSE);
    EXPECT_EQ(second.holder, u"Tolvex CLIENT");
    second.Close(false);

    ServiceSession reader;
    ASSERT_EQ(reader.Open(false), win::S_OK);
    EXPECT_EQ(simtest::Teams(reader)->count, 0u);
    char16_t* holder = nullptr;
    win::ComPtr<win::INetCfgLock> lock;
    ASSERT_EQ(reader.netCfg->QueryInterface(win::IID_INetCfgLock, lock.PutVoid()), win::S_OK);
    EXPECT_EQ(lock->IsWriteLocked(&holder), win::S_OK);
    EXPECT_EQ(std::u16string(holder), u"Tolvex CLIENT");
    win::CoTaskMemFree(holder);
    // The lock comes before Initialize, as on the platform.
    EXPECT_EQ(lock->AcquireWriteLock(5, u"Late", &holder), win::NETCFG_E_ALREADY_INITIALIZED);
    reader.Close(false);

    first.Close(false);
    ServiceSession third;
    EXPECT_EQ(third.Open(true, u"Third CLIENT"), win::S_OK);
}

TEST_F(WriteLockTest, TimedHoldKeepsOthersOutUntilReleased) {
    machine().HoldWriteLock(u"Network Connections", 3600);
    ServiceSession session;
    EXPECT_EQ(session.Open(true), win::S_FALSE);
    EXPECT_EQ(session.holder, u"Network Connections");
    session.Close(false);
    machine().ReleaseWriteLockHolds();
    EXPECT_EQ(session.Open(true), win::S_OK);
}

// The lock in a state directory, with a holder in another process.
class ProcessLockTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NO_THROW(machine_ = sim::Open(dir_.path())); }
    void TearDown() override { machine_.reset(); }

    // Starts a child that opens the machine, takes the lock, changes a team without applying it,
    // tells us, and waits to be killed.
    pid_t StartHolder() {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            auto machine = sim::Open(dir_.path());
            machine->Install();
            win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
            ServiceSession session;
            if (session.Open(true, u"Holder in another process") != win::S_OK) ::_exit(1);
            auto team = simtest::NewTeam(1, u"Never applied", {machine->Snapshot().adapters[0].id});
            if (session->ZvUiCreateTeam(team.get()) != win::S_OK) ::_exit(2);
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the holder did not start";
        ::close(ready[0]);
        return child;
    }

    simtest::TempDir dir_;
    std::unique_ptr<core::Machine> machine_;
};

TEST_F(ProcessLockTest, HolderInAnotherProcessExcludesUsAndItsDeathFreesTheLock) {
    pid_t child = StartHolder();
    machine_->Install();
    zvtest::ComScope com;
    {
        ServiceSession session;
        EXPECT_EQ(session.Open(true), win::S_FALSE);
        EXPECT_EQ(session.holder, u"Holder in another process");
        EXPECT_TRUE(machine_->WriteLock().held);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    ServiceSession session;
    EXPECT_EQ(session.Open(true), win::S_OK);
    // What the dead process had not applied is gone.
    EXPECT_EQ(simtest::Teams(session)->count, 0u);
    EXPECT_TRUE(machine_->Snapshot().teams.empty());
}

}  // namespace
