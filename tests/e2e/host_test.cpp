// The host program, run as a user runs it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Starts the built host program through the shell and judges it from outside, by its exit code,
// its printed text and the screenshot it writes. RunHost does the launching and returns a HostRun;
// HostTest gives each test a temporary directory for state, profiles and pictures and removes it
// afterwards. Tests that open the sheet derive from ShownHostTest, which skips them without a
// display, while the listing and command line checks run anywhere.
struct HostRun {
    // The exit code, or -1 when the command could not be started or did not exit normally.
    int status;
    std::string out;
};

// Resolves the running test's own path, so the host is found beside it whatever the current
// directory is.
fs::path BinDir() {
    return fs::canonical("/proc/self/exe").parent_path();
}

// Runs the host on a machine of the test's own (a fresh state directory per call unless told).
HostRun RunHost(const std::string& args, const fs::path& state) {
    // The shell splits this line, so a caller quotes an argument with spaces itself. Standard
    // error is merged into the output, which lets the tests look for error texts in run.out.
    std::string command =
        (BinDir() / "mivora-properties").string() + " --state " + state.string() + " " + args + " 2>&1";
    HostRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
    // The output has been read to its end by now, so the host can't be stuck on a full pipe while
    // pclose waits for it. The result is a wait status and has to be decoded.
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class HostTest : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() / ("zv-host-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // The sheet keeps a size the user chose per user: here per test.
        setenv("XDG_STATE_HOME", (dir_ / "xdg").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // A PNG with a plausible size: signature and IHDR width/height.
    static void ExpectPng(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::string head(24, '\0');
        ASSERT_TRUE(in.read(head.data(), 24)) << file;
        EXPECT_EQ(head.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        // PNG stores numbers with the high byte first: 00 00 03 20 is 800. After the 8-byte
        // signature, the chunk's length and type take 4 bytes each, which puts the width at 16 and
        // the height at 20. The casts keep bytes above 0x7F from being sign-extended.
        auto be32 = [&](int at) {
            return (unsigned(static_cast<unsigned char>(head[at])) << 24) |
                   (unsigned(static_cast<unsigned char>(head[at + 1])) << 16) |
                   (unsigned(static_cast<unsigned char>(head[at + 2])) << 8) |
                   unsigned(static_cast<unsigned char>(head[at + 3]));
        };
        EXPECT_GT(be32(16), 400u);
        EXPECT_GT(be32(20), 400u);
    }
    fs::path dir_;
};

// Tests that show the sheet need a display.
class ShownHostTest : public HostTest {
protected:
    void SetUp() override {
        // The skip returns before the directory is made and the test body doesn't run.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
        HostTest::SetUp();
    }
};

TEST_F(ShownHostTest, ScreenshotShowsTheTeamManagementTab) {
    fs::path shot = dir_ / "sheet.png";
    HostRun run = RunHost("--screenshot " + shot.string(), dir_ / "state");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("General | Team Management"), std::string::npos) << run.out;
    ExpectPng(shot);
}

TEST_F(ShownHostTest, WithoutTheTeamingComponentTheSheetHasNoSuchTab) {
    fs::path profile = dir_ / "profile.json";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // host reads it.
    std::ofstream(profile) << R"({"components": ["ms_tcpip"], "adapters": [
        {"id": "{7E5A0001-F00D-4C0D-8E00-000000000001}", "name": "Trevik Gigabit Server Adapter #1",
         "hardwareId": "PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0001F00D&REV_02"}]})";
    fs::path shot = dir_ / "sheet.png";
    HostRun run = RunHost("--profile " + profile.string() + " --screenshot " + shot.string(), dir_ / "state");
    ASSERT_EQ(run.status, 0) << run.out;
    // The line break right after the name shows that General is the last tab listed.
    EXPECT_NE(run.out.find(": General\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Team Management"), std::string::npos) << run.out;
}

TEST_F(HostTest, CommandLineErrorsAndListing) {
    HostRun list = RunHost("--list", dir_ / "state");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("{7E5A0001-F00D-4C0D-8E00-000000000001}  Trevik Gigabit Server Adapter #1"),
              std::string::npos)
        << list.out;
    HostRun bad = RunHost("--frobnicate", dir_ / "state");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("unknown option --frobnicate"), std::string::npos) << bad.out;
    fs::path broken = dir_ / "broken.json";
    std::ofstream(broken) << R"({"adapters": [{"id": "not-a-guid", "name": "x", "hardwareId": "y"}]})";
    HostRun badProfile = RunHost("--profile " + broken.string() + " --list", dir_ / "broken-state");
    EXPECT_EQ(badProfile.status, 1);
    EXPECT_NE(badProfile.out.find("adapters[0].id"), std::string::npos) << badProfile.out;
}

TEST_F(ShownHostTest, UnknownAdapterIsRefused) {
    HostRun run = RunHost("--adapter \"No Such Adapter\" --screenshot " + (dir_ / "x.png").string(), dir_ / "state");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("No adapter is named No Such Adapter"), std::string::npos) << run.out;
}

}  // namespace

namespace {

// A script is a regular file of at most 1 MB; anything else is refused before the sheet opens.
TEST_F(ShownHostTest, AScriptThatIsNotARegularFileOfAtMostAMegabyteIsRefused) {
    // Nothing ever writes to this FIFO, so a host that opened it for reading would block and the
    // test would hang.
    fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::path big = dir_ / "big.txt";
    // 1,048,577 characters, one more than the limit.
    std::ofstream(big) << std::string((1u << 20) + 1, '#');
    struct Row {
        const char* quirk;
        fs::path path;
        const char* says;
    } rows[] = {
        {"a folder", dir_, "is a folder, not a script"},
        {"a FIFO, never waited on", fifo, "is not a regular file"},
        {"a device that never ends", "/dev/zero", "is not a regular file"},
        {"over 1 MB", big, "is larger than 1 MB"},
        {"missing", dir_ / "none.txt", "cannot be read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        HostRun run = RunHost("--script " + row.path.string(), dir_ / "state");
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("script: " + row.path.string() + " " + row.says), std::string::npos) << run.out;
    }
}

}  // namespace
