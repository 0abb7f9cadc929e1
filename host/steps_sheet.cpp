// tab TITLE, wait, dump FILE, screenshot FILE.
#include <fstream>
#include <stdexcept>

#include "host/dump.h"
#include "host/screenshot.h"
#include "host/script_steps.h"
#include "toolkit/property_page.h"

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

void Dump(ScriptRunner& runner, const std::vector<std::string>& args) {
    runner.Pump();
    std::ofstream out(args[0]);
    out << DumpState(runner).dump(2) << "\n";
    if (!out) throw std::runtime_error("cannot write " + args[0]);
}

void Screenshot(ScriptRunner& runner, const std::vector<std::string>& args) {
    wxWindow* target = runner.ShotTarget();
    target->Refresh();
    target->Update();
    runner.Pump();
    if (!SaveWindowPng(target, args[0])) throw std::runtime_error("cannot write " + args[0]);
}

}  // namespace

std::vector<StepDefinition> SheetSteps() {
    return {{"tab", 1, 1, &Tab}, {"wait", 0, 0, &Wait}, {"dump", 1, 1, &Dump}, {"screenshot", 1, 1, &Screenshot}};
}

}  // namespace host
