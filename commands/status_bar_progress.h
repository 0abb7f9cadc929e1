// The page's status bar as the dialogs' progress indicator (none: nothing is shown).
#pragma once

#include "dialogs/progress_indicator.h"
#include "page/progress_status_bar.h"

class StatusBarProgress final : public ProgressIndicator {
public:
    explicit StatusBarProgress(ProgressStatusBar* bar) : bar_(bar) {}
    void Begin() override {
        if (bar_) bar_->Begin();
    }
    void SetText(const std::u16string& text) override {
        if (bar_) bar_->SetText(text);
    }
    void Pause() override {
        if (bar_) bar_->Pause();
    }
    void Resume() override {
        if (bar_) bar_->Resume();
    }
    void End() override {
        if (bar_) bar_->End();
    }

private:
    ProgressStatusBar* bar_;
};
