/*
 * Supplies start-up and exit defaults that succeed without doing anything, for modules to
 * override.
 */
#include "toolkit/win_app.h"

#include "toolkit/message.h"

namespace toolkit {

// A null name is stored as empty, which makes AppName fall back to AppCaption.
CWinApp::CWinApp(const char16_t* appName) : appName_(appName ? appName : u"") {}
CWinApp::~CWinApp() = default;

std::u16string CWinApp::AppName() const {
    return appName_.empty() ? AppCaption() : appName_;
}

bool CWinApp::InitInstance() {
    return true;
}
int CWinApp::ExitInstance() {
    return 0;
}

bool AfxInitRichEdit2() {
    return true;
}
bool InitCommonControlsEx(unsigned) {
    return true;
}

}  // namespace toolkit
