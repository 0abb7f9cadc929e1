// tab TITLE, wait, wait-refresh [SECONDS], wait-file PATH [SECONDS], resize WIDTH HEIGHT, dump FILE,
// screenshot FILE, layout FILE.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "host/dump.h"
#include "host/screenshot.h"
#include "host/script_steps.h"
#include "toolkit/ids.h"
#include "toolkit/keyboard.h"
#include "toolkit/property_page.h"
#include "toolkit/sunken_edge.h"

namespace host {

namespace {

constexpr double kWaitSeconds = 10;

void Tab(ScriptRunner& runner, const std::vector<std::string>& args) {
    if (!runner.Sheet().SelectPage(wxString::FromUTF8(args[0])))
        throw std::runtime_error("the sheet has no page " + args[0]);
    runner.Pump();
}

void Wait(ScriptRunner& runner, const std::vector<std::string>&) {
    toolkit::CPropertyPage& page = runner.Page();
    if (!runner.WaitUntil([&] { return !page.IsWorking(); }, kWaitSeconds))
        throw std::runtime_error("the page is still busy after 10 s");
}

// Until the page has run a refresh that started after this step began (one runs at a time, so the
// refresh numbered one past those started now is such a refresh).
void WaitRefresh(ScriptRunner& runner, const std::vector<std::string>& args) {
    double seconds = kWaitSeconds;
    if (!args.empty()) {
        char* end = nullptr;
        seconds = std::strtod(args[0].c_str(), &end);
        if (end == args[0].c_str() || *end != '\0' || !(seconds > 0) || seconds > 3600)
            throw std::runtime_error("wait-refresh takes a number of seconds");
    }
    toolkit::CPropertyPage& page = runner.Page();
    unsigned started = page.RefreshesStarted();
    if (!runner.WaitUntil([&] { return page.RefreshesDone() > started; }, seconds))
        throw std::runtime_error("no refresh ran within " + (args.empty() ? std::string("10") : args[0]) + " s");
}

// Until another program makes the file (the sheet stays responsive meanwhile), for a script that
// waits on a reader of the sheet: an accessibility client, a test.
void WaitFile(ScriptRunner& runner, const std::vector<std::string>& args) {
    double seconds = kWaitSeconds;
    if (args.size() > 1) {
        char* end = nullptr;
        seconds = std::strtod(args[1].c_str(), &end);
        if (end == args[1].c_str() || *end != '\0' || !(seconds > 0) || seconds > 3600)
            throw std::runtime_error("wait-file takes a number of seconds");
    }
    std::error_code error;
    if (!runner.WaitUntil([&] { return std::filesystem::exists(args[0], error); }, seconds))
        throw std::runtime_error("no file " + args[0] + " within " + std::to_string(static_cast<int>(seconds)) + " s");
}

// The sheet's client area made WIDTH x HEIGHT pixels, as a user drags its border; never smaller
// than its smallest size.
void Resize(ScriptRunner& runner, const std::vector<std::string>& args) {
    int size[2];
    for (int i = 0; i < 2; ++i) {
        char* end = nullptr;
        long value = std::strtol(args[i].c_str(), &end, 10);
        if (end == args[i].c_str() || *end != '\0' || value < 1 || value > 10000)
            throw std::runtime_error("resize takes a width and a height in pixels");
        size[i] = static_cast<int>(value);
    }
    wxWindow& sheet = runner.Sheet();
    wxSize smallest = sheet.GetMinClientSize();
    sheet.SetClientSize(std::max(size[0], smallest.x), std::max(size[1], smallest.y));
    sheet.Layout();
    // GTK sizes the window when it next handles events.
    runner.WaitUntil([] { return false; }, 0.3);
}

void Dump(ScriptRunner& runner, const std::vector<std::string>& args) {
    runner.Pump();
    std::ofstream out(args[0]);
    out << DumpState(runner).dump(2) << "\n";
    if (!out) throw std::runtime_error("cannot write " + args[0]);
}

void Screenshot(ScriptRunner& runner, const std::vector<std::string>& args) {
    wxWindow* target = runner.ShotTarget();
    // GTK lays out what changed in its next frame, and its themes fade a radio button or a
    // button's state in over a fifth of a second: the picture is the one that three frames drawn
    // one after the other agree on.
    wxImage last;
    bool painted = false;
    auto onPaint = [&painted](wxPaintEvent& event) {
        painted = true;
        event.Skip();
    };
    target->Bind(wxEVT_PAINT, onPaint);
    // Something that keeps moving (a progress bar stepping) is taken as it is after two seconds.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int alike = 0; alike < 2 && std::chrono::steady_clock::now() < end;) {
        painted = false;
        target->Refresh();
        // A frame that never comes (a window not on the screen) ends the wait after a second.
        runner.WaitUntil([&] { return painted; }, 1.0);
        wxImage now = CaptureWindow(target);
        bool same = last.IsOk() && now.IsOk() && now.GetSize() == last.GetSize() &&
                    std::memcmp(now.GetData(), last.GetData(), 3u * now.GetWidth() * now.GetHeight()) == 0;
        alike = same ? alike + 1 : 0;
        last = now;
        if (!painted) break;
    }
    target->Unbind(wxEVT_PAINT, onPaint);
    if (!SavePng(last, args[0])) throw std::runtime_error("cannot write " + args[0]);
}

nlohmann::json RectJson(const wxRect& r) {
    return {r.x, r.y, r.width, r.height};
}

// The places of the shown controls of what `screenshot` takes, in the pixels of its picture.
void Layout(ScriptRunner& runner, const std::vector<std::string>& args) {
    runner.Pump();
    wxWindow* target = runner.ShotTarget();
    nlohmann::json controls = nlohmann::json::array();
    std::function<void(wxWindow*)> add = [&](wxWindow* parent) {
        for (wxWindow* w : parent->GetChildren()) {
            if (w->IsTopLevel() || !w->IsShown()) continue;
            int id = w->GetId();
            if (id > 0 && id < wxID_LOWEST) {
                wxPoint at = target->ScreenToClient(w->GetScreenPosition());
                wxRect r(at, w->GetSize());
                wxRect edge = toolkit::EdgeRect(*w);
                edge.Offset(at - w->GetPosition());
                std::string kind = toolkit::KindOf(w);
                controls.push_back({{"id", toolkit::FromWxId(id)},
                                    {"kind", kind.empty() ? "window" : kind},
                                    {"rect", RectJson(r)},
                                    {"edge", toolkit::HasSunkenEdge(*w) ? RectJson(edge) : nlohmann::json(nullptr)}});
            }
            add(w);
        }
    };
    add(target);
    nlohmann::json layout = {{"window", target == &runner.Sheet() ? "sheet" : "dialog"},
                             {"size", {target->GetClientSize().x, target->GetClientSize().y}},
                             {"controls", controls}};
    std::ofstream out(args[0]);
    out << layout.dump(2) << "\n";
    if (!out) throw std::runtime_error("cannot write " + args[0]);
}

}  // namespace

std::vector<StepDefinition> SheetSteps() {
    return {{"tab", 1, 1, &Tab},
            {"wait", 0, 0, &Wait},
            {"wait-refresh", 0, 1, &WaitRefresh},
            {"wait-file", 1, 2, &WaitFile},
            {"resize", 2, 2, &Resize},
            {"dump", 1, 1, &Dump},
            {"screenshot", 1, 1, &Screenshot},
            {"layout", 1, 1, &Layout}};
}

}  // namespace host
