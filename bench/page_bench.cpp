// The Team Management page's refresh at the largest configuration (16 teams of 4 members with 64
// VLANs each, 64 adapters): both trees filled and the Team Data of a team shown, beside the
// library's enumeration of the same machine, and beside its floor in the same iterations: two bare
// wxTreeCtrl of the page's geometry, styles, fonts and image lists, filled with the page's own
// labels, nesting, images and expansion (the first frozen, as the page does), then selected, made
// visible and painted. Needs a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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
#include "views/team_data_tree.h"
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
        // The frame's only child fills it: at the frame's default size the page would be smaller
        // than its template, its status bar over the trees' bottom rows.
        frame->SetClientSize(container->GetSize());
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
    std::unique_ptr<core::Machine> machine;
    wxFrame* frame = nullptr;
    wxPanel* container = nullptr;
    std::unique_ptr<CPropertyPage4> page;
};

Sheet& TheSheet() {
    static Sheet* sheet = new Sheet;  // lives until the process ends, with the toolkit
    return *sheet;
}

// A tree's items as the page shows them.
struct Shape {
    wxString text;
    int image = -1;
    bool expanded = false;
    bool selected = false;
    std::vector<Shape> children;
};

std::vector<Shape> Capture(wxTreeCtrl& tree, const wxTreeItemId& parent) {
    std::vector<Shape> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId i = tree.GetFirstChild(parent, cookie); i.IsOk(); i = tree.GetNextChild(parent, cookie))
        out.push_back(
            {tree.GetItemText(i), tree.GetItemImage(i), tree.IsExpanded(i), tree.IsSelected(i), Capture(tree, i)});
    return out;
}

// The floor: the page's two trees in a bare window of their own, filled from what the page shows.
struct TreeFloor {
    explicit TreeFloor(Sheet& sheet) {
        wxTreeCtrl* sources[2] = {sheet.page->TeamsTree(), sheet.page->TeamDataTree()};
        frame = new wxFrame(nullptr, wxID_ANY, "floor", wxPoint(640, 0));
        panel = new wxPanel(frame, wxID_ANY);
        panel->SetSize(sheet.container->GetSize());
        frame->SetClientSize(panel->GetSize());
        for (int t = 0; t < 2; ++t) {
            wxTreeCtrl& source = *sources[t];
            wxRect rect = source.GetRect();
            trees[t] = new wxTreeCtrl(panel, wxID_ANY, rect.GetPosition(), rect.GetSize(), source.GetWindowStyleFlag());
            trees[t]->SetFont(source.GetFont());
            trees[t]->SetImageList(source.GetImageList());
            trees[t]->SetButtonsImageList(source.GetButtonsImageList());
            trees[t]->SetBackgroundColour(source.GetBackgroundColour());
            shapes[t] = Capture(source, source.GetRootItem());
        }
        frame->Show();
        // On the screen before it is measured, as the page is: an unmapped window paints nothing.
        while (!frame->IsShownOnScreen() || !trees[0]->IsShownOnScreen()) {
            wxTheApp->Yield(true);
            wxMilliSleep(1);
        }
        Fill();
        wxTheApp->Yield(true);
    }
    void Add(wxTreeCtrl& tree, const wxTreeItemId& parent, const std::vector<Shape>& shapes, wxTreeItemId& selected) {
        for (const Shape& shape : shapes) {
            wxTreeItemId item = tree.AppendItem(parent, shape.text, shape.image, shape.image);
            Add(tree, item, shape.children, selected);
            if (shape.expanded) tree.Expand(item);
            if (shape.selected) selected = item;
        }
    }
    // Before each fill, untimed, as the page's tree is emptied before its timed refresh.
    void Clear() { trees[0]->DeleteAllItems(); }
    void Fill() {
        wxTreeItemId selected[2];
        wxTreeCtrl& first = *trees[0];
        first.Freeze();
        first.DeleteAllItems();
        Add(first, first.AddRoot(wxString()), shapes[0], selected[0]);
        first.Thaw();
        first.SelectItem(selected[0]);
        first.EnsureVisible(selected[0]);
        wxTreeCtrl& second = *trees[1];
        second.DeleteAllItems();
        Add(second, second.AddRoot(wxString()), shapes[1], selected[1]);
        if (selected[1].IsOk()) second.SelectItem(selected[1]);
        panel->Update();
    }
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    wxTreeCtrl* trees[2] = {nullptr, nullptr};
    std::vector<Shape> shapes[2];
};

// A measure and its floor, timed alternately in the same iterations.
struct Pair {
    std::vector<double> value, floor;
};
Pair g_fullRefresh, g_unchangedRefresh;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

template <class F>
double Millis(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TreeFloor& TheFloor() {
    static TreeFloor* floor = new TreeFloor(TheSheet());
    return *floor;
}

void RefreshPage(Sheet& sheet) {
    BusyScope busy;
    sheet.page->TeamsTree()->RefreshTree();
    // Laid out and painted, as the user sees it.
    sheet.container->Update();
}

// Every item new (the tree emptied before, untimed) against the floor's fill.
void BM_PageRefreshVsTreeFloor(benchmark::State& state) {
    Sheet& sheet = TheSheet();
    TreeFloor& floor = TheFloor();
    CTreeCtrl_TeamsAndAdapters& tree = *sheet.page->TeamsTree();
    for (auto _ : state) {
        tree.DeleteAllItems();
        g_fullRefresh.value.push_back(Millis([&] { RefreshPage(sheet); }));
        floor.Clear();
        g_fullRefresh.floor.push_back(Millis([&] { floor.Fill(); }));
    }
    state.counters["nodes"] = static_cast<double>(tree.NodeCount());
    state.counters["page_ms"] = Median(g_fullRefresh.value);
    state.counters["floor_ms"] = Median(g_fullRefresh.floor);
    if (!sheet.interaction.messages.empty()) state.SkipWithError("the refresh showed a message");
}

// The watcher's usual refresh: nothing changed, against the floor's whole fill.
void BM_PageRefreshNothingChangedVsTreeFloor(benchmark::State& state) {
    Sheet& sheet = TheSheet();
    TreeFloor& floor = TheFloor();
    RefreshPage(sheet);
    for (auto _ : state) {
        g_unchangedRefresh.value.push_back(Millis([&] { RefreshPage(sheet); }));
        floor.Clear();
        g_unchangedRefresh.floor.push_back(Millis([&] { floor.Fill(); }));
    }
    state.counters["page_ms"] = Median(g_unchangedRefresh.value);
    state.counters["floor_ms"] = Median(g_unchangedRefresh.floor);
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

BENCHMARK(BM_LibraryEnumeration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageRefreshVsTreeFloor)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PageRefreshNothingChangedVsTreeFloor)->Unit(benchmark::kMillisecond)->Iterations(40);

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
    // For the summary of scripts/bench.sh: name, value, floor, unit, target.
    auto summary = [](const char* name, const Pair& pair, const char* target) {
        if (pair.value.empty()) return;
        std::printf("summary|%s|%.2f|%.2f|ms, median|%s\n", name, Median(pair.value), Median(pair.floor), target);
    };
    summary("page refresh vs tree floor", g_fullRefresh, "<=1.10");
    summary("page refresh, nothing changed, vs tree floor", g_unchangedRefresh, "<=0.30");
    std::fflush(stdout);
    // The page, its watcher and the machine go with the process.
    std::_Exit(0);
}
