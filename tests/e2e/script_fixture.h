// Scripts run by the host program on machines of the test's own.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

namespace zvtest {

namespace fs = std::filesystem;
using nlohmann::json;

// ZV_E2E_DIR has to be defined by the build as a quoted string, since it is joined to the suffix
// as adjacent literals.
inline const fs::path kProfiles = ZV_E2E_DIR "/profiles";
inline const fs::path kGolden = ZV_E2E_DIR "/golden";

// `status` stays -1 unless the command exited normally. `err` holds standard output as well as
// standard error, because the command merges the two.
struct ScriptRun {
    int status = -1;
    std::string err;
};

class ScriptTest : public testing::Test {
protected:
    // A skip returns before `dir_` is set, and TearDown still runs then, hence its check for an
    // empty path.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
        // The process id and the test's name keep tests running side by side out of each other's
        // directories.
        dir_ = fs::temp_directory_path() / ("zv-script-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // The sheet keeps a size the user chose per user: here per test.
        setenv("XDG_STATE_HOME", (dir_ / "xdg").c_str(), 1);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Runs `script` on a fresh machine from `profile` (empty: the default machine).
    ScriptRun RunScript(const std::string& script, const fs::path& profile = {}) {
        // Counting up first gives state1, state2 and so on, so two runs in one test never share a
        // machine, though they do share XDG_STATE_HOME.
        return RunScriptOn(dir_ / ("state" + std::to_string(++runs_)), script, profile);
    }
    // Runs `script` on the machine of a state directory (made from `profile` when new).
    ScriptRun RunScriptOn(const fs::path& state, const std::string& script, const fs::path& profile = {}) {
        fs::path file = dir_ / "script.txt";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before the host starts.
        std::ofstream(file) << script;
        std::string command = (fs::canonical("/proc/self/exe").parent_path() / "mivora-properties").string() +
                              " --state " + state.string() + " --script " + file.string();
        if (!profile.empty()) command += " --profile " + profile.string();
        command += " 2>&1";
        ScriptRun run;
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 4096> buffer;
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.err.append(buffer.data(), n);
        int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    json Dump(const std::string& script, const fs::path& profile = {}) {
        ScriptRun run = RunScript(script + "\ndump " + (dir_ / "dump.json").string() + "\n", profile);
        EXPECT_EQ(run.status, 0) << run.err;
        std::ifstream in(dir_ / "dump.json");
        // A dump that was not written gives a JSON null instead of a parse error.
        return in ? json::parse(in) : json();
    }
    // A profile of the repository with a change.
    fs::path Profile(const std::string& name, const std::function<void(json&)>& change) {
        std::ifstream in(kProfiles / name);
        json profile = json::parse(in);
        change(profile);
        // The name depends only on `name`: a second change of the same profile in one test
        // overwrites the first.
        fs::path file = dir_ / ("changed-" + name);
        std::ofstream(file) << profile.dump(1);
        return file;
    }
    static void ExpectGolden(const json& actual, const std::string& name) {
        fs::path file = kGolden / name;
        if (std::getenv("ZV_UPDATE_GOLDEN")) {
            std::ofstream(file) << actual.dump(2) << "\n";
            return;
        }
        std::ifstream in(file);
        ASSERT_TRUE(in) << file << " (make it with ZV_UPDATE_GOLDEN=1)";
        json golden = json::parse(in);
        // The diff is a JSON Patch that leads from the golden file to the actual dump.
        EXPECT_EQ(actual, golden) << "differs from " << file << ":\n" << json::diff(golden, actual).dump(1);
    }
    fs::path dir_;
    int runs_ = 0;
};

}  // namespace zvtest
