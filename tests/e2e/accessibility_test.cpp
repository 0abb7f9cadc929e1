// The sheet as a screen reader finds it on the accessibility bus: both trees' nodes with their
// levels and expanded states, the status panes, and Create Team's adapter rows, one of them
// checked through the bus.
#include <gtest/gtest.h>

#include "tests/e2e/script_fixture.h"

namespace {

using namespace zvtest;

bool Have(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(ScriptTest, AReaderReachesEveryNodeAndPaneAndChecksAnAdapterRow) {
    if (!Have("command -v dbus-run-session") || !Have("/usr/bin/python3 -c 'import pyatspi'"))
        GTEST_SKIP() << "no dbus-run-session or python3-pyatspi (scripts/install-deps.sh installs them)";
    fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    fs::path sheet = dir_ / "sheet.json", dialog = dir_ / "dialog.json", checked = dir_ / "checked.json";
    fs::path read = dir_ / "read", toggled = dir_ / "toggled", script = dir_ / "script.txt";
    const std::string row = "Oxbend Fast Ethernet Controller";
    std::ofstream(script) << "select \"Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #1\"\n"
                          << "dump " << sheet.string() << "\nwait-file " << read.string() << " 30\n"
                          << "menu Teams \"Create Team\"\ndump " << dialog.string() << "\nwait-file "
                          << toggled.string() << " 30\ndump " << checked.string() << "\nclick 2\n";
    // The host and the reader on a bus of their own.
    std::string host = (bin / "mivora-properties").string() + " --state " + (dir_ / "state").string() + " --profile " +
                       (kProfiles / "teams.json").string() + " --script " + script.string();
    std::string reader = "/usr/bin/python3 " + std::string(ZV_E2E_DIR) + "/accessible_items.py mivora-properties";
    std::string command = "dbus-run-session -- sh -c \"" + host + " & h=\\$!; " + reader + " sheet " + sheet.string() +
                          " " + read.string() + " && " + reader + " check " + dialog.string() + " '" + row + "' " +
                          toggled.string() + "; r=\\$?; wait \\$h; s=\\$?; [ \\$r = 0 ] && [ \\$s = 0 ]\" 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    // The toggle went through the dialog as a click does: the row is checked and OK usable.
    std::ifstream in(checked);
    json dump = json::parse(in);
    for (const json& control : dump["dialog"]["controls"]) {
        if (control["id"] == 1002) {
            std::size_t at = 0;
            while (at < control["items"].size() && control["items"][at] != row) ++at;
            ASSERT_LT(at, control["checked"].size());
            EXPECT_EQ(control["checked"][at], true);
        }
        if (control["id"] == 1) {
            EXPECT_EQ(control["enabled"], true);
        }
    }
}

}  // namespace
