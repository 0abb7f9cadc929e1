// mivora-properties: a small device manager that opens an adapter's property sheet with the pages
// of its co-installer module.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>

#include "host/device_manager.h"
#include "host/host_options.h"
#include "host/property_sheet.h"
#include "host/screenshot.h"
#include "host/toolkit_environment.h"
#include "platform/com.h"
#include "platform/text.h"
#include "sim/machine.h"

namespace host {

class HostApp : public wxApp {
public:
    HostApp(HostOptions options, sim::Machine& machine) : options_(std::move(options)), machine_(machine) {}
    bool OnInit() override;
    int OnExit() override;

private:
    bool Start();
    void TakeScreenshotWhenPainted();

    HostOptions options_;
    sim::Machine& machine_;
    std::unique_ptr<CoInstallerModule> module_;
    std::unique_ptr<DeviceElement> element_;
    PropertySheet* sheet_ = nullptr;
    wxTimer screenshotTimer_;
};

// Outlives the application object, which wx deletes on the way out.
int g_exitCode = 0;

namespace {

std::string ModuleNextToProgram() {
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    return (exe.GetPath() + "/libzvteam.so").utf8_string();
}

}  // namespace

bool HostApp::OnInit() {
    try {
        return Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mivora-properties: %s\n", e.what());
        g_exitCode = 1;
        return false;
    }
}

bool HostApp::Start() {
    wxLog::EnableLogging(false);
    // The sheet's thread lives in a single-threaded apartment, as a device manager's does.
    win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
    std::vector<AdapterDevice> adapters = ListAdapters();
    AdapterDevice adapter = ChooseAdapter(adapters, options_.adapter.value_or(""));
    module_ = std::make_unique<CoInstallerModule>(options_.module.value_or(ModuleNextToProgram()));
    element_ = std::make_unique<DeviceElement>(adapter);
    sheet_ = new PropertySheet(adapter, element_->RequestAdvancedPages(*module_));
    sheet_->onFinished = [this] { sheet_ = nullptr; };
    sheet_->Show();
    if (options_.tab && !sheet_->SelectPage(wxString::FromUTF8(*options_.tab)))
        std::fprintf(stderr, "mivora-properties: the sheet has no page %s\n", options_.tab->c_str());
    if (options_.screenshot) {
        // With the Team Management page when there is one.
        if (!options_.tab) sheet_->SelectPage("Team Management");
        TakeScreenshotWhenPainted();
    }
    return true;
}

void HostApp::TakeScreenshotWhenPainted() {
    // Give the window manager and the first paints a moment, then capture.
    screenshotTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (sheet_ == nullptr) return;
        sheet_->Raise();
        sheet_->Update();
        if (!SaveWindowPng(sheet_, *options_.screenshot)) {
            std::fprintf(stderr, "mivora-properties: cannot write %s\n", options_.screenshot->c_str());
            g_exitCode = 1;
        } else {
            std::printf("%s: %s\n", options_.screenshot->c_str(), sheet_->PageTitles().utf8_string().c_str());
        }
        sheet_->Finish(false);
    });
    screenshotTimer_.StartOnce(1500);
}

int HostApp::OnExit() {
    if (sheet_ != nullptr) sheet_->Finish(false);
    element_.reset();
    if (win::CoThreadInitCount() > 0) win::CoUninitialize();
    module_.reset();
    return g_exitCode;
}

}  // namespace host

int main(int argc, char** argv) {
    using namespace host;
    win::UseUtf8CharacterClasses();
    HostOptions options;
    try {
        options = ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "mivora-properties: %s\n", e.what());
        return 2;
    }
    if (options.help) {
        std::fputs(HostUsage(), stdout);
        return 0;
    }
    std::unique_ptr<sim::Machine> machine;
    try {
        machine = sim::Machine::Open(sim::Machine::ChooseStateDir(options.state), options.profile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mivora-properties: %s\n", e.what());
        return 1;
    }
    machine->Install();
    if (options.list) {
        for (auto& a : ListAdapters())
            std::printf("%s  %s  %s\n", win::GuidToUtf8(a.id).c_str(), win::Utf16ToUtf8(a.name).c_str(),
                        win::Utf16ToUtf8(a.hardwareId).c_str());
        return 0;
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        std::fprintf(stderr, "mivora-properties: no display to show the sheet on (set DISPLAY, or run under xvfb-run)\n");
        return 1;
    }
    PrepareToolkitEnvironment();
    wxApp::SetInstance(new HostApp(std::move(options), *machine));
    int code = wxEntry(argc, argv);
    if (g_exitCode != 0) return g_exitCode;
    return code == 0 ? 0 : 1;
}
