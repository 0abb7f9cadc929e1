// The sheet as a screen reader finds it on the accessibility bus: a tree node's name says what its
// icon shows, for a connected and an unplugged member.
#include <gtest/gtest.h>

#include "tests/e2e/script_fixture.h"

namespace {

using namespace zvtest;

bool Have(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(ScriptTest, TreeNodesSayTheirStateOnTheAccessibilityBus) {
    if (!Have("command -v dbus-run-session") || !Have("/usr/bin/python3 -c 'import pyatspi'"))
        GTEST_SKIP() << "no dbus-run-session or python3-pyatspi (scripts/install-deps.sh installs them)";
    fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    fs::path next = dir_ / "next", done = dir_ / "done", script = dir_ / "script.txt";
    std::ofstream(script) << "select \"Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #1\"\n"
                          << "wait-file " << next.string() << " 30\n"
                          << "select \"Teams/Office/Physical Adapters/Trevik Gigabit Server Adapter #3\"\n"
                          << "wait-file " << done.string() << " 30\n";
    // The host and the reader on a bus of their own; the reader says when it has seen each name.
    std::string host = (bin / "mivora-properties").string() + " --state " + (dir_ / "state").string() + " --profile " +
                       (kProfiles / "teams.json").string() + " --script " + script.string();
    std::string reader = "/usr/bin/python3 " + std::string(ZV_E2E_DIR) + "/accessible_names.py mivora-properties" +
                         " 'Trevik Gigabit Server Adapter #1, connected' " + next.string() +
                         " 'Trevik Gigabit Server Adapter #3, not connected' " + done.string();
    std::string command = "dbus-run-session -- sh -c \"" + host + " & h=\\$!; " + reader +
                          "; r=\\$?; wait \\$h; s=\\$?; [ \\$r = 0 ] && [ \\$s = 0 ]\" 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    // The tree is named by its frame, the Team Data tree by its caption.
    EXPECT_NE(out.find("scroll pane: Teams and Adapters\n"), std::string::npos) << out;
    EXPECT_NE(out.find("scroll pane: Adapter Data\n"), std::string::npos) << out;
}

}  // namespace
