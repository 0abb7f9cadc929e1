/*
 * Opens and closes teaming contexts against a simulated machine and checks result codes, context
 * fields and debug output. A test reshapes the profile through BootWith, holds the write lock as
 * another program, or injects a fault into one call, and then runs the library. The last tests
 * turn to the driver version and its part in telling the maker's adapters. LibraryTest's TearDown
 * fails when the lock is still held, so a test with a long hold must release it itself.
 */
#include <thread>

#include "platform/synch.h"
#include "tests/tvvtapi/library_fixture.h"

namespace {

using namespace zvtest;
using tvvt::TeamingContext;

constexpr char16_t kParameters[] = u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tolvex\\Parameters";

// Replaces the NetConfLockWait value with one of the given type.
void SetLockWait(core::Profile& p, std::uint32_t type, std::vector<std::uint8_t> data) {
    // Keys are matched by exact path, and a profile without this key stays unchanged with no
    // error. The data is moved into the first match, so the path must occur once.
    for (auto& key : p.registry) {
        if (key.path != kParameters) continue;
        std::erase_if(key.values, [](auto& v) { return v.name == u"NetConfLockWait"; });
        key.values.push_back({u"NetConfLockWait", type, std::move(data)});
    }
}
// Registry DWORDs are stored low byte first: Dword(3) gives 03 00 00 00.
std::vector<std::uint8_t> Dword(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

class ContextTest : public LibraryTest {};

TEST_F(ContextTest, OpenAndCloseWithTheLock) {
    win::DebugOutputCapture log;
    TeamingContext context;
    ASSERT_EQ(tvvt::tvvt_open_context(&context, true), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(context.lockHeld, 1u);
    EXPECT_NE(context.lock, nullptr);
    EXPECT_TRUE(machine().WriteLock().held);
    EXPECT_EQ(machine().WriteLock().holder, u"Tolvex CLIENT");
    EXPECT_EQ(tvvt::tvvt_close_context(&context), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(context.notify, nullptr);
    // The whole log is compared, so this also fixes the order: the lock is released before the
    // close reports success.
    EXPECT_EQ(log.Joined(),
              "Initializing ... \nNetConfigLock released by Tolvex CLIENT\nUninitialization Successful \n");
}

TEST_F(ContextTest, ReadOnlyOpenTakesNoLockEvenWhileAnotherHoldsIt) {
    machine().HoldWriteLock(u"Another Program", 30);
    TeamingContext context;
    ASSERT_EQ(tvvt::tvvt_open_context(&context, false), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(context.lock, nullptr);
    EXPECT_EQ(context.lockHeld, 0u);
    tvvt::tvvt_close_context(&context);
    // The hold of 30 outlasts the test, and TearDown fails on a held lock.
    machine().ReleaseWriteLockHolds();
}

TEST_F(ContextTest, RetryCountZeroMakesOneAttemptAndNoSleep) {
    // Type 4 is REG_DWORD, the type the library accepts for this value. Zero retries still leave
    // the first attempt.
    BootWith([](core::Profile& p) { SetLockWait(p, 4, Dword(0)); });
    machine().HoldWriteLock(u"Another Program", 30);
    auto slept = win::SleptMilliseconds();
    win::DebugOutputCapture log;
    TeamingContext context;
    EXPECT_EQ(tvvt::tvvt_open_context(&context, true), tvvt::TVVT_E_NETCFG_LOCK);
    EXPECT_EQ(win::SleptMilliseconds(), slept);
    EXPECT_EQ(context.notify, nullptr);
    EXPECT_EQ(context.netcfg, nullptr);
    std::string text = log.Joined();
    EXPECT_NE(text.find("NetConfigLock acquired by Another Program \n"), std::string::npos) << text;
    EXPECT_NE(text.find("Failed to acquire network-configuration write lock.\nPlease be sure any system "
                        "network-configuration property dialogs are closed.\n(Error = 0x00000001)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Failed init_com... err_code=50039\n"), std::string::npos) << text;
    machine().ReleaseWriteLockHolds();
}

TEST_F(ContextTest, LockReleasedInTimeIsTaken) {
    BootWith([](core::Profile& p) { SetLockWait(p, 4, Dword(3)); });
    machine().HoldWriteLock(u"Another Program", 1.2);
    auto slept = win::SleptMilliseconds();
    TeamingContext context;
    // The first attempt finds the lock held; with 3 retries the open sleeps and tries again until
    // the 1.2 hold has run out, hence at least 1000 ms slept.
    ASSERT_EQ(tvvt::tvvt_open_context(&context, true), tvvt::TVVT_SUCCESS);
    EXPECT_GE(win::SleptMilliseconds() - slept, 1000u);
    tvvt::tvvt_close_context(&context);
}

TEST_F(ContextTest, LockWaitOfAnotherTypeIsIgnored) {
    // As REG_SZ the value does not count: the default of 60 applies.
    BootWith([](core::Profile& p) { SetLockWait(p, 1, {'0', 0, 0, 0}); });
    // 7 is a marker: a refused value must leave the caller's count untouched. The fallback to 60
    // comes from tvvt_get_custom_settings, not from this reader.
    std::uint32_t count = 7;
    EXPECT_FALSE(tvvt::tvvt_read_lock_retry_count(&count));
    EXPECT_EQ(count, 7u);
    tvvt::CustomSettings settings{};
    EXPECT_EQ(tvvt::tvvt_get_custom_settings(&settings), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(settings.lockRetryCount, 60u);
}

// One way for the open to fail: the call to break, the HRESULT it returns, and the result and log
// text expected. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct OpenFailure {
    const char* name;
    const char* call;
    std::uint32_t code;
    bool writeLock;
    tvvt::ResultCode expected;
    const char* line;
};

class ContextFailureTest : public LibraryTest, public testing::WithParamInterface<OpenFailure> {};

TEST_P(ContextFailureTest, ReleasesWhatItMadeAndClearsTheContext) {
    const OpenFailure& f = GetParam();
    machine().InjectFault(f.call, f.code);
    win::DebugOutputCapture log;
    TeamingContext context;
    // The fill exposes fields the open never wrote. Since the comparison below covers all bytes,
    // clearing just the pointers would not pass.
    std::memset(&context, 0xAB, sizeof context);
    EXPECT_EQ(tvvt::tvvt_open_context(&context, f.writeLock), f.expected);
    TeamingContext cleared{};
    EXPECT_EQ(std::memcmp(&context, &cleared, sizeof context), 0);
    std::string text = log.Joined();
    EXPECT_NE(text.find(f.line), std::string::npos) << text;
    EXPECT_NE(text.find("Failed init_com... err_code=" + std::to_string(f.expected) + "\n"), std::string::npos);
    // After a failed open the caller may still close: the cleared context holds nothing to release
    // and gives success.
    EXPECT_EQ(tvvt::tvvt_close_context(&context), tvvt::TVVT_SUCCESS);
}

// Four rows ask for the write lock, so their failures must also leave it free; the last opens
// without it.
INSTANTIATE_TEST_SUITE_P(
    Steps, ContextFailureTest,
    testing::Values(
        OpenFailure{"notify_object", "CoCreateInstance(CLSID_CZvNotify)", 0x80040154, true, tvvt::TVVT_E_NOT_INSTALLED,
                    "CoCreateInstance for CLSID_CZvNotify failed: hr = 0x80040154\n"},
        OpenFailure{"netcfg", "CoCreateInstance(CLSID_CNetCfg)", 0x80004005, true, tvvt::TVVT_E_NOT_INSTALLED,
                    "CoCreateInstance for CLSID_CNetCfg failed: hr = 0x80004005\n"},
        OpenFailure{"initialize", "INetCfg::Initialize", 0x8004A022, true, tvvt::TVVT_E_NOT_INSTALLED,
                    "Initialize of CLSID_CNetCfg failed: hr = 0x8004a022\n"},
        OpenFailure{"find_component", "INetCfg::FindComponent", 0x80004005, true, tvvt::TVVT_E_NOT_INSTALLED,
                    "FindComponent for CLSID_CNetCfg failed: hr = 0x80004005\n"},
        OpenFailure{"zvui_initialize", "NotifyObject::ZvUiInitialize", 0x80004005, false, tvvt::TVVT_E_NOT_INSTALLED,
                    "ZvUiInitialize failed: hr = 80004005\n"}),
    [](const testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

TEST_F(ContextTest, ComponentNotFoundReleasesTheLockTakenForTheOpen) {
    // With this component list FindComponent yields 1, which is no failure by the HRESULT sign
    // bit. A check for negative codes alone would miss it and go on without the component.
    BootWith([](core::Profile& p) { p.components = {u"ms_tcpip"}; });
    win::DebugOutputCapture log;
    TeamingContext context;
    EXPECT_EQ(tvvt::tvvt_open_context(&context, true), tvvt::TVVT_E_NOT_INSTALLED);
    std::string text = log.Joined();
    EXPECT_NE(text.find("FindComponent for CLSID_CNetCfg failed: hr = 0x00000001\n"), std::string::npos) << text;
    EXPECT_NE(text.find("NetConfigLock released by Tolvex CLIENT\n"), std::string::npos) << text;
}

TEST_F(ContextTest, WithoutComTheOpenSays50014) {
    // COM is initialised per thread, and the fixture's ComScope covers just the test thread, so a
    // new thread has none. The count of 0 shows that the open does not initialise COM itself.
    std::thread([] {
        TeamingContext context;
        EXPECT_EQ(tvvt::tvvt_open_context(&context, false), tvvt::TVVT_E_COM_INIT);
        EXPECT_EQ(win::CoThreadInitCount(), 0);
    }).join();
}

TEST_F(ContextTest, ClosingAClearedContextCallsNothing) {
    TeamingContext context{};
    win::DebugOutputCapture log;
    EXPECT_EQ(tvvt::tvvt_close_context(&context), tvvt::TVVT_SUCCESS);
    EXPECT_TRUE(log.Texts().empty());
}

TEST_F(ContextTest, ChangesAreAppliedOnClose) {
    ASSERT_EQ(Create(u"Applied", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(machine().Snapshot().teams.size(), 1u);
}

// ---- driver version -----------------------------------------------------------------------

class DriverVersionTest : public LibraryTest, public testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(DriverVersionTest, OneZeroOneZeroIsTheFirstGoodVersion) {
    auto [version, ok] = GetParam();
    BootWith([&](core::Profile& p) {
        // The stock driver file is removed first, and an empty version string adds none back,
        // which gives the missing-file case.
        std::erase_if(p.files, [](auto& f) { return f.path == u"drivers\\tvge.sys"; });
        if (*version) {
            unsigned a, b, c, d;
            // Rows need all four numbers: sscanf leaves the variables of missing parts unset.
            std::sscanf(version, "%u.%u.%u.%u", &a, &b, &c, &d);
            p.files.push_back({u"drivers\\tvge.sys", std::array<std::uint16_t, 4>{std::uint16_t(a), std::uint16_t(b),
                                                                                  std::uint16_t(c), std::uint16_t(d)}});
        }
    });
    win::DebugOutputCapture log;
    EXPECT_EQ(tvvt::tvvt_driver_version_ok(), ok) << version;
    if (*version) {
        EXPECT_NE(log.Joined().find(std::string("C:\\Windows\\system32\\drivers\\tvge.sys version = ") + version),
                  std::string::npos)
            << log.Joined();
    } else {
        EXPECT_NE(log.Joined().find(":Failed getting file(C:\\Windows\\system32\\drivers\\tvge.sys) version err="),
                  std::string::npos)
            << log.Joined();
    }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, DriverVersionTest,
                         testing::Values(std::pair{"1.0.0.99", false}, std::pair{"1.0.1.0", true},
                                         std::pair{"2.0.0.0", true}, std::pair{"0.9.9.9", false},
                                         std::pair{"1.1.0.0", true}, std::pair{"", false}));

TEST_F(ContextTest, OldDriverMakesPrefixAdaptersNonMakerUnlessFlagged) {
    BootWith([](core::Profile& p) {
        for (auto& f : p.files)
            if (f.path == u"drivers\\tvge.sys") f.version = std::array<std::uint16_t, 4>{1, 0, 0, 99};
    });
    tvvt::AdapterRecord flagged{}, prefixed{};
    win::WideCopyToField(prefixed.hardwareId, tvvt::kHardwareIdUnits, u"pci\\ven_f00d&dev_c0de&subsys_0001");
    flagged = prefixed;
    flagged.makerFlag = 1;
    EXPECT_FALSE(tvvt::tvvt_is_maker_adapter(prefixed));
    EXPECT_TRUE(tvvt::tvvt_is_maker_adapter(flagged));
    EXPECT_TRUE(tvvt::tvvt_has_maker_prefix(prefixed));
}

}  // namespace
