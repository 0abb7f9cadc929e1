// Fault injection: how often a fault fires, how its code reaches each kind of call, prefix
// patterns, and the faults a profile describes.
#include <functional>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "platform/netcfg.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/sim/sim_helpers.h"
#include "tests/support/machine_fixture.h"

namespace {

// Injects faults into the simulated machine and checks what callers of the platform functions get
// back. A fault is queued with AddFault as a call pattern, a code, the kind of that code, how many
// times it fires and how many calls pass first; the test then makes the call and compares the
// result. Faults stay on the machine until used up or cleared, so the table tests clear them
// between rows. The last two tests take faults, lock holds and device errors from profile JSON
// instead.
constexpr char16_t kParameters[] = u"SYSTEM\\CurrentControlSet\\Services\\Tolvex\\Parameters";

win::LSTATUS OpenParameters() {
    win::HKEY key = nullptr;
    win::LSTATUS status = win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kParameters, 0, win::KEY_READ, &key);
    // A key exists to close only after success. The status comes back as the return value, so
    // closing the key cannot disturb it.
    if (status == win::ERROR_SUCCESS) win::RegCloseKey(key);
    return status;
}

class FaultTest : public zvtest::MachineTest {
protected:
    // As a member it is built before the test body and outlives it, and so outlives the ComPtr
    // locals released there.
    zvtest::ComScope com_;
};

TEST_F(FaultTest, FiresAsOftenAsAsked) {
    constexpr win::LSTATUS F = win::ERROR_ACCESS_DENIED, ok = win::ERROR_SUCCESS;
    struct Case {
        const char* what;
        int times;
        int after;
        std::vector<win::LSTATUS> calls;
    };
    // The expected results follow from times and after: with 1 and 2, two calls pass, the third
    // fails and the fourth passes again. A count of -1 does not run out.
    const Case cases[] = {
        {"once", 1, 0, {F, ok, ok}},
        {"three times", 3, 0, {F, F, F, ok}},
        {"always", -1, 0, {F, F, F, F, F}},
        {"once after two calls", 1, 2, {ok, ok, F, ok}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine().AddFault({"RegOpenKeyExW", win::ERROR_ACCESS_DENIED, win::FaultKind::Win32, c.times, c.after});
        for (win::LSTATUS expected : c.calls) EXPECT_EQ(OpenParameters(), expected);
        // Needed between rows: the "always" fault would otherwise still be firing when the next
        // row starts.
        machine().ClearFaults();
    }
}

TEST_F(FaultTest, CodeReachesEachKindOfCallInItsOwnForm) {
    struct Case {
        const char* what;
        std::string call;
        win::DWORD code;
        win::FaultKind kind;
        // Results are brought to one unsigned type so that a registry status, an HRESULT and a
        // last-error value can share a table. A signed HRESULT then compares equal to a literal
        // such as 0x80070005.
        std::function<win::DWORD()> run;
        win::DWORD expected;
    };
    auto initialize = [] {
        win::ComPtr<win::INetCfg> netCfg;
        win::CoCreateInstance(win::CLSID_CNetCfg, nullptr, win::CLSCTX_SERVER, win::IID_INetCfg, netCfg.PutVoid());
        return static_cast<win::DWORD>(netCfg->Initialize(nullptr));
    };
    auto createFile = [] {
        win::HANDLE h =
            win::CreateFileW(u"/nonexistent/file", win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING, 0, nullptr);
        // The call reports failure through the handle, and the code has to be fetched from the
        // last error before another call changes it.
        return h == win::INVALID_HANDLE_VALUE ? win::GetLastError() : 0;
    };
    // The code is converted to suit the call. Windows error 5 becomes 0x80070005 from a COM
    // method, and that HRESULT turns back into 5 from a registry function. 0x8004A022 passes
    // unchanged. The last row narrows the pattern to one file by putting its path in parentheses.
    const Case cases[] = {
        {"a Windows error on a COM call", "INetCfg::Initialize", 5, win::FaultKind::Win32, initialize, 0x80070005},
        {"an HRESULT on a COM call", "INetCfg::Initialize", 0x8004A022, win::FaultKind::HResult, initialize,
         0x8004A022},
        {"a Win32 HRESULT on a Win32 call", "RegOpenKeyExW", 0x80070005, win::FaultKind::HResult,
         [] { return static_cast<win::DWORD>(OpenParameters()); }, 5},
        {"a small code given plainly", "RegOpenKeyExW", 2, win::FaultKind::Auto,
         [] { return static_cast<win::DWORD>(OpenParameters()); }, 2},
        {"a named file only", "CreateFileW(/nonexistent/file)", 32, win::FaultKind::Win32, createFile, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine().AddFault({c.call, c.code, c.kind, 1, 0});
        EXPECT_EQ(c.run(), c.expected);
        machine().ClearFaults();
    }
}

TEST_F(FaultTest, PrefixPatternCoversAFamilyAndExactNamesWin) {
    // Both faults have a count of -1, so they stay active through the calls below until cleared.
    machine().AddFault({"INetCfg::*", 0x80004005, win::FaultKind::HResult, -1, 0});
    machine().AddFault({"INetCfg::Apply", 0x8004A024, win::FaultKind::HResult, -1, 0});
    win::ComPtr<win::INetCfg> netCfg;
    ASSERT_EQ(
        win::CoCreateInstance(win::CLSID_CNetCfg, nullptr, win::CLSCTX_SERVER, win::IID_INetCfg, netCfg.PutVoid()),
        win::S_OK);
    EXPECT_EQ(netCfg->Initialize(nullptr), win::E_FAIL);
    // Apply matches both patterns, and the code of the exact name is returned instead of the
    // family's 0x80004005.
    EXPECT_EQ(netCfg->Apply(), win::NETCFG_E_NO_WRITE_LOCK);
    // A fault is removed by the same pattern text it was added with, and the result is the number
    // removed. The fault on Apply is not part of that 1.
    EXPECT_EQ(machine().ClearFault("INetCfg::*"), 1u);
    EXPECT_EQ(netCfg->Initialize(nullptr), win::S_OK);
}

TEST_F(FaultTest, ProfileDescribesDevicesLocksAndCalls) {
    core::Profile profile = core::ParseProfile(R"({
      "adapters": [{"id": "{7E5A0001-F00D-4C0D-8E00-000000000001}", "name": "A", "hardwareId": "PCI\\VEN_F00D&DEV_CAFE",
                    "deviceOpenError": 5}],
      "lockHolds": [{"holder": "Held by the profile", "seconds": 3600}],
      "faults": [{"call": "NotifyObject::ZvUiGetTeamsList", "hresult": "E_OUTOFMEMORY", "times": "once"}]
    })");
    Boot(profile);
    // The device is opened by its adapter id, and deviceOpenError 5 comes back as
    // ERROR_ACCESS_DENIED in the last error.
    win::HANDLE device =
        win::CreateFileW(u"\\\\.\\{7E5A0001-F00D-4C0D-8E00-000000000001}", win::GENERIC_READ | win::GENERIC_WRITE, 0,
                         nullptr, win::CREATE_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(device, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);

    simtest::ServiceSession writer;
    // A lock held by someone else gives S_FALSE, which is not a failure code, so a plain FAILED
    // test would miss it.
    EXPECT_EQ(writer.Open(true), win::S_FALSE);
    EXPECT_EQ(writer.holder, u"Held by the profile");
    writer.Close(false);

    simtest::ServiceSession reader;
    // Opened without asking for the write lock, so the hold of 3600 seconds does not get in the
    // way.
    ASSERT_EQ(reader.Open(false), win::S_OK);
    auto teams = std::make_unique<tvvt::TeamsList>();
    EXPECT_EQ(reader->ZvUiGetTeamsList(teams.get()), win::E_OUTOFMEMORY);
    // "times": "once" is used up by the call above, so the same call now succeeds.
    EXPECT_EQ(reader->ZvUiGetTeamsList(teams.get()), win::S_OK);
}

TEST_F(FaultTest, MalformedFaultsAreRefusedByField) {
    struct Case {
        const char* json;
        const char* field;
    };
    const Case cases[] = {
        {R"({"faults": [{"hresult": "E_FAIL"}]})", "faults[0].call"},
        {R"({"faults": [{"call": "X"}]})", "faults[0]"},
        {R"({"faults": [{"call": "X", "hresult": "E_NOPE"}]})", "faults[0].hresult"},
        {R"({"faults": [{"call": "X", "error": 5, "times": 0}]})", "faults[0].times"},
        {R"({"lockHolds": [{"holder": "H"}]})", "lockHolds[0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            core::ParseProfile(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const core::ProfileError& e) {
            // rfind with position 0 tests for a prefix: the message has to begin with the field
            // path. The bare "faults[0]" row therefore also accepts a path that goes deeper.
            EXPECT_EQ(std::string(e.what()).rfind(c.field, 0), 0u) << e.what();
        }
    }
}

}  // namespace
