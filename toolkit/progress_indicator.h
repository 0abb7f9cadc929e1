// The page's progress indicator as the layers below it see it: the trees, the commands and the
// dialogs drive it while the library works. The page hands in its status bar; tests hand in one
// that records.
#pragma once

#include <string>

class ProgressIndicator {
public:
    virtual ~ProgressIndicator() = default;
    virtual void Begin() = 0;
    virtual void SetText(const std::u16string& text) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void End() = 0;
    // The general state beside the text ("Refreshing", "Ready"); an indicator may have none.
    virtual void SetState(const std::u16string&) {}
};

// An indicator that shows nothing (a dialog opened without one).
ProgressIndicator& NoProgress();

// Ends the indicator when the scope ends, unless it was ended already: no path leaves it running.
class ProgressRun {
public:
    explicit ProgressRun(ProgressIndicator& progress) : progress_(progress) { progress_.Begin(); }
    ~ProgressRun() { End(); }
    ProgressRun(const ProgressRun&) = delete;
    ProgressRun& operator=(const ProgressRun&) = delete;
    void Text(const std::u16string& text) { progress_.SetText(text); }
    void Pause() { progress_.Pause(); }
    void Resume() { progress_.Resume(); }
    void End() {
        if (running_) progress_.End();
        running_ = false;
    }

private:
    ProgressIndicator& progress_;
    bool running_ = true;
};
