// The toolkit's application class: one object per module, initialised when the module is loaded.
//
// The host owns the toolkit's process-wide application (wxApp); a module's application object only
// carries the module's own start-up and exit.
#pragma once

#include <string>

namespace toolkit {

class CWinApp {
public:
    explicit CWinApp(const char16_t* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual bool InitInstance();
    virtual int ExitInstance();

    // The name messages use as their caption: the one given, else the application title resource.
    std::u16string AppName() const;
    void SetRegistryKey(const char16_t* key) { registryKey_ = key; }
    const std::u16string& RegistryKey() const { return registryKey_; }
    void EnableHtmlHelp() { htmlHelp_ = true; }
    bool UsesHtmlHelp() const { return htmlHelp_; }

private:
    std::u16string appName_;
    std::u16string registryKey_;
    bool htmlHelp_ = false;
};

// Rich edit and common controls are part of the toolkit here; these keep the start-up sequence.
bool AfxInitRichEdit2();
bool InitCommonControlsEx(unsigned classes);

}  // namespace toolkit
