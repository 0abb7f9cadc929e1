/*
 * Supplies one shared indicator that does nothing, so callers can report progress without testing
 * for a null pointer.
 */
#include "toolkit/progress_indicator.h"

namespace {

class SilentProgress final : public ProgressIndicator {
public:
    void Begin() override {}
    void SetText(const std::u16string&) override {}
    void Pause() override {}
    void Resume() override {}
    void End() override {}
};

}  // namespace

ProgressIndicator& NoProgress() {
    static SilentProgress silent;
    return silent;
}
