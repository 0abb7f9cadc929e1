// The Team Management page's refresh at the largest configuration (16 teams of 4 members with 64
// VLANs each, 64 adapters): both trees filled and the Team Data of a team shown, beside the
// library's enumeration of the same machine in the same run. Needs a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include "bench/largest_machine.h"
#include "page/busy.h"
#include "page/property_page4.h"
#include "page/zv_config_app.h"
#include "platform/com.h"
#include "platform/module.h"
#include "resources/strings.h"
#include "toolkit/scripted_interaction.h"
#include "toolkit/strings.h"
#include "toolkit/window_handle.h"
#include "tvvtapi/tvvtapi.h"
#include "views/teams_tree.h"

namespace {

// The page open on the largest machine, its first team selected.
struct Sheet {
    Sheet() {
        win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
        machine = zvbench::LargestMachine();
        toolkit::RegisterStringTable(res::StringTable());
        if (!g_TheApp.InitInstance()) std::abort();
        g_TheApp.hNetshell = win::LoadLibraryW(u"netshell.dll");
        frame = new wxFrame(nullptr, wxID_ANY, "sheet");
        container = new wxPanel(frame, wxID_ANY);
        container->SetSize(container->ConvertDialogToPixels(wxSize(351, 324)));
        frame->Show();
        page = std::make_unique<CPropertyPage4>();
        page->m_psp.pfnCallback(toolkit::HandleOf(container), win::PSPCB_CREATE, &page->m_psp);
        win::NMHDR header{toolkit::HandleOf(frame), 0, win::PSN_SETACTIVE};
        page->m_psp.pfnDlgProc(toolkit::HandleOf(container), win::WM_NOTIFY, 0, reinterpret_cast<win::LPARAM>(&header));
        Idle();
        CTreeCtrl_TeamsAndAdapters& tree = *page->TeamsTree();
        wxTreeItemIdValue cookie;
        wxTreeItemId teams = tree.GetFirstChild(tree.GetRootItem(), cookie);
        tree.SelectItem(tree.GetFirstChild(teams, cookie));
        Idle();
        if (tree.CurrentNode() == nullptr || tree.CurrentNode()->kind != kNodeTeam) std::abort();
    }
    void Idle() {
        while (page->IsWorking()) {
            wxTheApp->Yield(true);
            wxTheApp->ProcessPendingEvents();
            wxMilliSleep(1);
        }
    }
    toolkit::ScriptedInteraction interaction;
    toolkit::ScopedInteraction installed{interaction};
    std::unique_ptr<sim::Machine> machine;
    wxFrame* frame = nullptr;
    wxPanel* container = nullptr;
    std::unique_ptr<CPropertyPage4> page;
};

Sheet& TheSheet() {
    static Sheet* sheet = new Sheet;  // lives until the process ends, with the toolkit
    return *sheet;
}

void BM_LibraryEnumeration(benchmark::State& state) {
    TheSheet();
    auto teams = std::make_unique<tvvt::TeamsList>();
    auto adapters = std::make_unique<tvvt::AdaptersList>();
    for (auto _ : state) {
        if (tvvt::tvvt_get_teams_and_adapters(teams.get(), adapters.get()) != tvvt::TVVT_SUCCESS)
            state.SkipWithError("enumeration failed");
        benchmark::DoNotOptimize(teams->count);
    }
    state.counters["teams"] = teams->count;
}

void BM_PageRefresh(benchmark::State& state) {
    Sheet& sheet = TheSheet();
    CTreeCtrl_TeamsAndAdapters& tree = *sheet.page->TeamsTree();
    for (auto _ : state) {
        BusyScope busy;
        tree.RefreshTree();
        // Laid out and painted, as the user sees it.
        sheet.container->Update();
    }
    state.counters["nodes"] = static_cast<double>(tree.NodeCount());
    if (!sheet.interaction.messages.empty()) state.SkipWithError("the refresh showed a message");
}

BENCHMARK(BM_LibraryEnumeration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "page_bench needs a display (run under xvfb-run)\n");
        return 1;
    }
    // The options are the benchmark's; the toolkit gets none.
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp);
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) return 1;
    wxLog::EnableLogging(false);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The page, its watcher and the machine go with the process.
    std::_Exit(0);
}
