// What commands and dialogs drive on the page's progress indicator while the library works: the
// step text, start, pause while a message is up, resume, and the end.
#pragma once

#include <string>

namespace toolkit {

class ProgressIndicator {
public:
    virtual ~ProgressIndicator() = default;
    virtual void SetText(const std::u16string& text) = 0;
    virtual void Begin() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void End() = 0;
};

}  // namespace toolkit

namespace toolkit {

// One run of the indicator: begun here, ended when the scope ends on whatever path.
class ProgressRun {
public:
    explicit ProgressRun(ProgressIndicator* indicator) : indicator_(indicator) {
        if (indicator_) indicator_->Begin();
    }
    ~ProgressRun() { End(); }
    ProgressRun(const ProgressRun&) = delete;
    ProgressRun& operator=(const ProgressRun&) = delete;

    void Text(const std::u16string& text) {
        if (indicator_) indicator_->SetText(text);
    }
    void Pause() {
        if (indicator_) indicator_->Pause();
    }
    void Resume() {
        if (indicator_) indicator_->Resume();
    }
    // Ends the run early; the scope's end then does nothing.
    void End() {
        if (indicator_) indicator_->End();
        indicator_ = nullptr;
    }

private:
    ProgressIndicator* indicator_;
};

}  // namespace toolkit
