// The status bar along the bottom of the Team Management page: a progress bar that keeps stepping
// while an operation runs, the operation's text, and the general state ("Processing ..." or
// "Ready").
//
// A worker thread steps the bar by posting to the page's thread, so the bar moves only while that
// thread handles events. At most one step is in flight at a time, so a thread blocked in a long
// library call does not pile up steps. Each Begin and End leaves exactly one or no worker, joined.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <wx/gauge.h>
#include <wx/statusbr.h>

#include "toolkit/progress_indicator.h"

class ProgressStatusBar : public wxStatusBar, public ProgressIndicator {
public:
    // Two-step creation: the object first, then its windows with Create.
    ProgressStatusBar();
    ~ProgressStatusBar() override;

    // Creates the bar as a child of the page: three panes of a third of the page's width each
    // (the last one stretching), the progress bar in the first. False when a window could not be
    // made.
    bool Create(wxWindow* page);

    // Pane 1 := text, pane 2 := "Processing ...".
    void SetText(const std::u16string& text) override;
    // Pane 2 := text.
    void SetState(const std::u16string& text) override;
    // Pane 1 := what last happened to the machine (a failover the watcher saw), until the next
    // operation or event.
    void SetMessage(const std::u16string& text);
    void Begin() override;
    void Pause() override { hold_ = true; }
    void Resume() override { hold_ = false; }
    // The bar full, pane 1 "Done", pane 2 "Ready"; the worker stopped and joined.
    void End() override;
    // Stops the worker without touching the panes (teardown). May run more than once.
    // While an operation runs the wait cursor is shown (through the interaction seam).
    void Shutdown();

    bool IsRunning() const { return running_; }
    bool IsHeld() const { return hold_; }
    // Whether a worker thread exists (for tests: never more than one).
    bool HasWorker() const { return worker_.joinable(); }
    wxGauge* Gauge() const { return gauge_; }

protected:
    // A pane's new text is drawn at once, except while End gathers its changes into one repaint.
    void DoUpdateStatusText(int number) override;
    // Only the panes a repaint is for: each pane drawn measures and cuts its text.
    void DrawField(wxDC& dc, int number, int textHeight) override;

private:
    void StopWorker();
    void EndWaitCursor();
    void WorkerLoop();
    void Step();
    void ResetGauge();
    void PlaceGauge();
    void SetPaneWidths(int width);
    void SetPane(int pane, const wxString& text);

    wxGauge* gauge_ = nullptr;
    int styledHeight_ = 0;  // the height its style was made for
    std::atomic<bool> running_{false};
    std::atomic<bool> hold_{false};
    std::atomic<bool> stepQueued_{false};
    // The wake event: set to end the worker's wait at once.
    std::mutex wakeLock_;
    std::condition_variable wakeSignal_;
    bool wake_ = false;
    std::thread worker_;
    // The wait cursor shown from Begin to End.
    bool waitCursor_ = false;
    bool panesSized_ = false;
    bool gatherRepaints_ = false;
};
