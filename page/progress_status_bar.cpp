#include "page/progress_status_bar.h"

#include <string>

#include "toolkit/accessible_items.h"
#include "toolkit/gtk_access.h"

#include <chrono>

#include "resources/resource_ids.h"
#include "toolkit/ids.h"
#include "toolkit/interaction.h"
#include "toolkit/strings.h"
#include "toolkit/wx_text.h"

namespace {
constexpr int kStep = 2;
constexpr int kRange = 100;
constexpr auto kStepInterval = std::chrono::milliseconds(10);
}  // namespace

ProgressStatusBar::ProgressStatusBar() = default;

ProgressStatusBar::~ProgressStatusBar() {
    Shutdown();
}

bool ProgressStatusBar::Create(wxWindow* page) {
    if (!wxStatusBar::Create(page, toolkit::ToWxId(res::AFX_IDW_STATUS_BAR), wxSTB_DEFAULT_STYLE & ~wxSTB_SIZEGRIP))
        return false;
    SetFieldsCount(3);
    SetPaneWidths(page->GetClientSize().x);
    // The panes start with their indicator strings, as the toolkit's bars do.
    const int indicators[3] = {res::IDS_STATUS_BAR, res::IDS_STATUS_BAR_TEXT, res::IDS_EMPTY};
    for (int pane = 0; pane < 3; ++pane) SetStatusText(toolkit::ToWx(toolkit::LoadString(indicators[pane])), pane);
    gauge_ = new wxGauge(this, wxID_ANY, kRange, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    if (gauge_ == nullptr) return false;
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // A page not laid out yet had no width to divide.
        if (!panesSized_) SetPaneWidths(event.GetSize().x);
        PlaceGauge();
        event.Skip();
    });
    PlaceGauge();
    // The progress bar covers the first pane: its indicator text would only show through.
    SetPane(0, wxString());
    SetPane(1, wxString());
    SetPane(2, "Processing ...");
    SetPane(2, "Ready");
    gauge_->SetValue(0);
    Refresh();
    return true;
}

void ProgressStatusBar::SetPaneWidths(int width) {
    // Shares of the page at any size, the text pane twice the others: it says what happened
    // ("Trevik Gigabit Server Adapter #1 lost its link; Office now uses #2"), and a larger page
    // gives it room.
    const int shares[3] = {-1, -2, -1};
    SetStatusWidths(3, shares);
    panesSized_ = width > 0;
}

void ProgressStatusBar::PlaceGauge() {
    if (gauge_ == nullptr) return;
    wxRect pane;
    // A bar not laid out yet has empty panes; GTK refuses negative sizes.
    if (GetFieldRect(0, pane) && pane.width > 2 && pane.height > 2) {
        pane.Deflate(1, 3);
        gauge_->SetSize(pane);
        // GTK draws a bar a few pixels high across the middle of its widget, which reads as a
        // separator: this one fills its pane, framed.
        if (styledHeight_ != pane.height) {
            styledHeight_ = pane.height;
            std::string css = "progressbar trough { min-height: " + std::to_string(pane.height - 2) +
                              "px; border: 1px solid alpha(currentColor, 0.45); border-radius: 2px; }"
                              " progressbar trough progress { min-height: " +
                              std::to_string(pane.height - 2) + "px; border-radius: 1px; }";
            toolkit::StyleWidget(*gauge_, css.c_str());
        }
    }
}

void ProgressStatusBar::SetPane(int pane, const wxString& text) {
    // Repainted at once (DoUpdateStatusText).
    SetStatusText(text, pane);
}

void ProgressStatusBar::DoUpdateStatusText(int number) {
    wxRect pane;
    GetFieldRect(number, pane);
    Refresh(true, &pane);
    if (!gatherRepaints_) Update();
    toolkit::ItemsChanged(*this);
}

void ProgressStatusBar::DrawField(wxDC& dc, int number, int textHeight) {
    wxRect pane;
    // With its border around it.
    if (GetFieldRect(number, pane) && GetUpdateRegion().Contains(pane.Inflate(2)) == wxOutRegion) return;
    wxStatusBar::DrawField(dc, number, textHeight);
}

void ProgressStatusBar::SetText(const std::u16string& text) {
    SetPane(1, toolkit::ToWx(text));
    SetPane(2, "Processing ...");
}

void ProgressStatusBar::SetState(const std::u16string& text) {
    // Painted with the next repaint, End()'s at the latest: the operations that set a state
    // ("Refreshing") are short, and a round trip to the display here would cost more than
    // the text is seen.
    gatherRepaints_ = true;
    SetPane(2, toolkit::ToWx(text));
    gatherRepaints_ = false;
}

void ProgressStatusBar::SetMessage(const std::u16string& text) {
    SetPane(1, toolkit::ToWx(text));
}

void ProgressStatusBar::Begin() {
    // A worker still stepping is stopped and joined, never forgotten.
    StopWorker();
    running_ = true;
    hold_ = false;
    {
        std::lock_guard<std::mutex> lock(wakeLock_);
        wake_ = false;
    }
    if (!waitCursor_) {
        toolkit::GetInteraction().BeginWaitCursor();
        waitCursor_ = true;
    }
    try {
        worker_ = std::thread(&ProgressStatusBar::WorkerLoop, this);
    } catch (const std::system_error&) {
        // Without a worker the operation goes on with a standing bar.
    }
}

void ProgressStatusBar::End() {
    StopWorker();
    EndWaitCursor();
    if (gauge_) gauge_->SetValue(kRange);
    // One repaint for the bar and both panes: each is a round trip to the display.
    gatherRepaints_ = true;
    SetPane(1, "Done");
    SetPane(2, "Ready");
    gatherRepaints_ = false;
    Update();
}

void ProgressStatusBar::Shutdown() {
    StopWorker();
    EndWaitCursor();
}

void ProgressStatusBar::EndWaitCursor() {
    if (!waitCursor_) return;
    waitCursor_ = false;
    toolkit::GetInteraction().EndWaitCursor();
}

void ProgressStatusBar::StopWorker() {
    running_ = false;
    {
        std::lock_guard<std::mutex> lock(wakeLock_);
        wake_ = true;
    }
    wakeSignal_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void ProgressStatusBar::WorkerLoop() {
    std::unique_lock<std::mutex> lock(wakeLock_);
    while (running_) {
        // One step at a time: the next is posted once the page's thread has made the last.
        if (!hold_ && !stepQueued_.exchange(true)) CallAfter(&ProgressStatusBar::Step);
        if (wakeSignal_.wait_for(lock, kStepInterval, [this] { return wake_; })) break;
    }
    // The worker's last act: the bar back at the start, once End has shown it full.
    CallAfter(&ProgressStatusBar::ResetGauge);
}

void ProgressStatusBar::ResetGauge() {
    // Not while a later operation runs: its worker steps the bar.
    if (running_ || gauge_ == nullptr) return;
    gauge_->SetValue(0);
    gauge_->Update();
}

void ProgressStatusBar::Step() {
    stepQueued_ = false;
    if (!running_ || gauge_ == nullptr) return;
    gauge_->SetValue((gauge_->GetValue() + kStep) % (kRange + 1));
}
