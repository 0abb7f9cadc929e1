// mivora-properties: a small device manager that opens an adapter's property sheet with the pages
// of its co-installer module.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include "core/machine.h"
#include "host/device_manager.h"
#include "host/host_interaction.h"
#include "host/host_options.h"
#include "host/property_sheet.h"
#include "host/screenshot.h"
#include "host/script_runner.h"
#include "host/script_steps.h"
#include "host/toolkit_environment.h"
#include "machines/machines.h"
#include "platform/com.h"
#include "platform/text.h"
#include "resources/resource_ids.h"
#include "toolkit/gtk_access.h"
#include "toolkit/ids.h"
#include "toolkit/property_page.h"

namespace host {

// Outlives the application object, which wx deletes on the way out.
int g_exitCode = 0;

namespace {

constexpr int kExitAssert = 3;
constexpr auto kReadyTimeout = std::chrono::seconds(30);

// Next to the program in the build tree; installed, in the library folder.
std::string ModuleNextToProgram() {
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    std::string beside = (exe.GetPath() + "/libzvteam.so").utf8_string();
#ifdef ZV_INSTALLED_MODULE
    if (!wxFileExists(wxString::FromUTF8(beside))) return (exe.GetPath() + "/" + ZV_INSTALLED_MODULE).utf8_string();
#endif
    return beside;
}

// A wx assertion never opens a dialog here (under a virtual display nobody answers it).
void ReportAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    std::fprintf(stderr, "mivora-properties: wx assertion failed at %s:%d in %s: %s %s\n", file.utf8_string().c_str(),
                 line, func.utf8_string().c_str(), cond.utf8_string().c_str(), msg.utf8_string().c_str());
    std::fflush(stderr);
    std::_Exit(kExitAssert);
}

// A script that cannot be run as given: exit status 1 with "script: REASON".
class ScriptFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::size_t kMaxScriptBytes = 1u << 20;

// A script is a regular file of at most 1 MB: a folder, FIFO or device is refused before it is
// read, and never waited on.
std::string ReadFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw ScriptFileError(path + " cannot be read: " + std::strerror(errno));
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = path + " cannot be read: " + std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = path + " is a folder, not a script";
    else if (!S_ISREG(st.st_mode))
        why = path + " is not a regular file (a device, FIFO or socket)";
    else if (static_cast<std::uint64_t>(st.st_size) > kMaxScriptBytes)
        why = path + " is larger than 1 MB";
    std::string text;
    char buffer[65536];
    while (why.empty()) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) why = path + " cannot be read: " + std::strerror(errno);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxScriptBytes) why = path + " is larger than 1 MB";
    }
    ::close(fd);
    if (!why.empty()) throw ScriptFileError(why);
    return text;
}

}  // namespace

class HostApp : public wxApp {
public:
    explicit HostApp(HostOptions options) : options_(std::move(options)) {}
    ~HostApp() override {
        if (saving_.joinable()) saving_.join();
    }
    bool OnInit() override;
    int OnExit() override;

private:
    bool Start();
    void LoadScript();
    // Waits, polling events, until the sheet is drawn and its Team Management page (when it has
    // one) has finished its first refresh; then runs the script or takes the screenshot.
    void WhenReady();
    void CheckReady();
    bool Ready();
    void TakeScreenshot();
    // Waits for the picture to be written, then says where it is (or that it could not be).
    void FinishScreenshot();
    void SelectFirstNode();
    void RunScript();
    void Close();

    HostOptions options_;
    std::unique_ptr<CoInstallerModule> module_;
    std::unique_ptr<DeviceElement> element_;
    PropertySheet* sheet_ = nullptr;
    wxTimer readyTimer_;
    bool waitingReady_ = false;
    std::chrono::steady_clock::time_point readySince_;
    std::unique_ptr<HostInteraction> interaction_;
    std::unique_ptr<toolkit::ScopedInteraction> installed_;
    std::vector<ScriptStep> steps_;
    // The screenshot, encoded and written on a thread of its own while the sheet closes.
    wxImage shot_;
    std::string shotTitles_;
    std::thread saving_;
    bool shotSaved_ = false;
};

bool HostApp::OnInit() {
    try {
        return Start();
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "script line %d: %s\n", e.line, e.what());
    } catch (const ScriptFileError& e) {
        std::fprintf(stderr, "script: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mivora-properties: %s\n", e.what());
    }
    g_exitCode = 1;
    return false;
}

void HostApp::LoadScript() {
    steps_ = ParseScript(ReadFile(*options_.script));
    interaction_ = std::make_unique<HostInteraction>();
    installed_ = std::make_unique<toolkit::ScopedInteraction>(*interaction_);
    // Answers at the top of the script are for boxes the sheet shows while it opens.
    std::size_t leading = 0;
    while (leading < steps_.size() && (steps_[leading].name == "answer" || steps_[leading].name == "file")) ++leading;
    std::vector<ScriptStep> opening(steps_.begin(), steps_.begin() + leading);
    steps_.erase(steps_.begin(), steps_.begin() + leading);
    if (!opening.empty() && !ScriptRunner(nullptr, *interaction_, opening).RunQueued())
        throw std::runtime_error("the script's opening answers are wrong");
}

bool HostApp::Start() {
    wxLog::EnableLogging(false);
    if (options_.script) LoadScript();
    // The sheet's thread lives in a single-threaded apartment, as a device manager's does.
    win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
    std::vector<AdapterDevice> adapters = ListAdapters();
    AdapterDevice adapter = ChooseAdapter(adapters, options_.adapter.value_or(""));
    module_ = std::make_unique<CoInstallerModule>(options_.module.value_or(ModuleNextToProgram()));
    element_ = std::make_unique<DeviceElement>(adapter);
    sheet_ = new PropertySheet(adapter, element_->RequestAdvancedPages(*module_));
    sheet_->onFinished = [this] { sheet_ = nullptr; };
    // The sheet opens on its page: the page is made before the sheet is on the screen, as a
    // sheet's first page is, and its first frame shows it.
    if (options_.tab && !sheet_->SelectPage(wxString::FromUTF8(*options_.tab)))
        std::fprintf(stderr, "mivora-properties: the sheet has no page %s\n", options_.tab->c_str());
    // With the Team Management page when there is one.
    if ((options_.screenshot || options_.script) && !options_.tab) sheet_->SelectPage("Team Management");
    sheet_->Show();
    if (options_.screenshot || options_.script) WhenReady();
    return true;
}

bool HostApp::Ready() {
    if (sheet_ == nullptr || !sheet_->IsShownOnScreen() || !sheet_->Settled()) return false;
    wxWindow* window = sheet_->PageWindow("Team Management");
    toolkit::CPropertyPage* page = window ? toolkit::CPropertyPage::FromWindow(window) : nullptr;
    // A page that shows its failure view never refreshes.
    wxWindow* area = window ? window->FindWindow(toolkit::ToWxId(res::IDC_MESSAGE_AREA)) : nullptr;
    bool failed = area != nullptr && area->IsShown();
    if (page != nullptr && !failed && (page->RefreshesDone() == 0 || page->IsWorking())) return false;
    return true;
}

void HostApp::WhenReady() {
    readySince_ = std::chrono::steady_clock::now();
    waitingReady_ = true;
    // Asked whenever the events in hand are done (the first refresh is one), and every 10 ms for
    // what comes without an event.
    readyTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CheckReady(); });
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        CheckReady();
        event.Skip();
    });
    readyTimer_.Start(10);
}

void HostApp::CheckReady() {
    if (!waitingReady_ || sheet_ == nullptr) return;
    if (!Ready()) {
        if (std::chrono::steady_clock::now() - readySince_ < kReadyTimeout) return;
        std::fprintf(stderr, "mivora-properties: the page did not finish its first refresh\n");
        g_exitCode = 1;
    }
    waitingReady_ = false;
    readyTimer_.Stop();
    // The first paint of the refreshed sheet, now rather than at the next idle; a screenshot
    // draws the sheet once it shows the node.
    if (!options_.screenshot || options_.script) {
        sheet_->Refresh();
        sheet_->Update();
    }
    CallAfter([this] {
        if (g_exitCode == 0) {
            if (options_.script)
                RunScript();
            else
                TakeScreenshot();
        }
        Close();
    });
}

void HostApp::SelectFirstNode() {
    wxWindow* window = sheet_->PageWindow("Team Management");
    auto* tree = window ? dynamic_cast<wxTreeCtrl*>(window->FindWindow(toolkit::ToWxId(res::IDC_TEAMS_TREE))) : nullptr;
    if (tree == nullptr || !tree->IsShown()) {
        // No node to show (the page's failure view): the sheet as it is.
        sheet_->Update();
        return;
    }
    // Drawn once, with the node shown: not before it, nor as the status bar says it is working.
    sheet_->Freeze();
    // The first team, else the first adapter of the maker's.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId root = tree->GetFirstChild(tree->GetRootItem(), cookie); root.IsOk();
         root = tree->GetNextChild(tree->GetRootItem(), cookie)) {
        wxTreeItemIdValue inner;
        wxTreeItemId first = tree->GetFirstChild(root, inner);
        if (!first.IsOk()) continue;
        tree->SelectItem(first);
        tree->EnsureVisible(first);
        break;
    }
    toolkit::CPropertyPage* page = toolkit::CPropertyPage::FromWindow(window);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // At least once: the progress bar's worker posts its return to the start as it ends.
    for (;;) {
        Yield(true);
        ProcessPendingEvents();
        if (page == nullptr || !page->IsWorking() || std::chrono::steady_clock::now() >= end) break;
        wxMilliSleep(1);
    }
    sheet_->Thaw();
    // What the node changed (a longer caption) is laid out now and drawn, rather than in GTK's
    // next frame.
    if (toolkit::LayOutNow(*sheet_)) {
        sheet_->Update();
        return;
    }
    // Without that pass: the page's next paint says GTK's frame has laid it out and drawn it.
    bool painted = false;
    auto onPaint = [&painted](wxPaintEvent& event) {
        painted = true;
        event.Skip();
    };
    window->Bind(wxEVT_PAINT, onPaint);
    wxRect pixel(0, 0, 1, 1);
    window->Refresh(false, &pixel);
    while (!painted && std::chrono::steady_clock::now() < end) {
        Yield(true);
        ProcessPendingEvents();
        wxMilliSleep(1);
    }
    window->Unbind(wxEVT_PAINT, onPaint);
    sheet_->Update();
}

void HostApp::TakeScreenshot() {
    // The picture shows a node's data, not an empty view.
    SelectFirstNode();
    shot_ = CaptureWindow(sheet_);
    shotTitles_ = sheet_->PageTitles().utf8_string();
    AddPngHandler();
    saving_ = std::thread([this] {
        // A failed write is reported once the thread is joined, never by a log window.
        wxLog::EnableLogging(false);
        shotSaved_ = SavePng(shot_, *options_.screenshot);
    });
}

void HostApp::FinishScreenshot() {
    if (!saving_.joinable()) return;
    saving_.join();
    if (!shotSaved_) {
        std::fprintf(stderr, "mivora-properties: cannot write %s\n", options_.screenshot->c_str());
        g_exitCode = 1;
    } else {
        std::printf("%s: %s\n", options_.screenshot->c_str(), shotTitles_.c_str());
    }
}

void HostApp::RunScript() {
    ScriptRunner runner(sheet_, *interaction_, std::move(steps_));
    sheet_->onFinished = [this, &runner] {
        sheet_ = nullptr;
        runner.SheetClosed();
    };
    interaction_->runModal = [&runner](wxDialog& dialog) { return RunScriptedDialog(runner, dialog); };
    interaction_->popupMenu = [&runner](wxWindow* owner, wxMenu& menu, const wxPoint& at) {
        return RunScriptedMenu(runner, owner, menu, at);
    };
    if (!runner.Run()) g_exitCode = 1;
    interaction_->runModal = nullptr;
    interaction_->popupMenu = nullptr;
    if (sheet_ != nullptr) sheet_->onFinished = [this] { sheet_ = nullptr; };
}

void HostApp::Close() {
    if (sheet_ != nullptr) sheet_->Finish(false);
    ExitMainLoop();
}

int HostApp::OnExit() {
    if (sheet_ != nullptr) sheet_->Finish(false);
    // Nothing of the module may be left queued or pending when it is unloaded.
    ProcessPendingEvents();
    DeletePendingObjects();
    element_.reset();
    if (win::CoThreadInitCount() > 0) win::CoUninitialize();
    installed_.reset();
    module_.reset();
    FinishScreenshot();
    return g_exitCode;
}

}  // namespace host

int main(int argc, char** argv) {
    using namespace host;
    win::UseUtf8CharacterClasses();
    wxSetAssertHandler(&ReportAssert);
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
    if (options.version) {
        std::printf("%s\n", HostVersion().c_str());
        return 0;
    }
    std::unique_ptr<core::Machine> machine;
    try {
        machine = machines::OpenMachine({options.machine, options.state, options.profile});
    } catch (const machines::UnknownMachine& e) {
        // A mistake in the command line, not a machine that failed.
        std::fprintf(stderr, "mivora-properties: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mivora-properties: %s\n", e.what());
        return 1;
    }
    machine->Install();
    if (options.list) {
        // Said to a person only, as zvteam says it: a script's output stays as it was.
        if (std::string_view(machine->Kind()) == "sim" && isatty(STDERR_FILENO) == 1)
            std::fprintf(stderr, "mivora-properties: on the simulated machine (%s), not this computer's adapters\n",
                         machine->StateDir().c_str());
        for (auto& a : ListAdapters())
            std::printf("%s  %s  %s\n", win::GuidToUtf8(a.id).c_str(), win::Utf16ToUtf8(a.name).c_str(),
                        win::Utf16ToUtf8(a.hardwareId).c_str());
        return 0;
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        std::fprintf(stderr,
                     "mivora-properties: no display to show the sheet on (set DISPLAY, or run under xvfb-run)\n");
        return 1;
    }
    PrepareToolkitEnvironment();
    wxApp::SetInstance(new HostApp(std::move(options)));
    int code = wxEntry(argc, argv);
    if (g_exitCode != 0) return g_exitCode;
    return code == 0 ? 0 : 1;
}
