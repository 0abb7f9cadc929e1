// Entry of the window tests: a real wx application on the display, no log windows, and wx
// assertions turned into test failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "platform/text.h"

namespace {

void RecordAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

bool HaveDisplay() {
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

class NoDisplay : public testing::Environment {
public:
    void SetUp() override { GTEST_SKIP() << "no display: run under xvfb-run"; }
};

}  // namespace

int main(int argc, char** argv) {
    win::UseUtf8CharacterClasses();
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    if (!HaveDisplay()) {
        testing::AddGlobalTestEnvironment(new NoDisplay);
        return RUN_ALL_TESTS();
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the window toolkit (no display?)\n");
        return 1;
    }
    wxLog::EnableLogging(false);
    wxSetAssertHandler(&RecordAssert);
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
