/*
 * One static flag object pairs g_TheApp.dwIsBusy with a machine command, so both are taken and
 * given up together, and clearing the word also calls the page's hook.
 */
#include "page/busy.h"

#include <optional>

#include "page/zv_config_app.h"
#include "platform/machine.h"

namespace {

void (*g_releasedHook)() = nullptr;

class AppBusyFlag final : public toolkit::BusyFlag {
public:
    bool TryTake() override {
        std::uint32_t clear = 0;
        // Swapping 0 for 1 lets one caller win; a nested take finds 1 and fails without waiting.
        if (!g_TheApp.dwIsBusy.compare_exchange_strong(clear, 1)) return false;
        // What runs under the flag is one command on the machine.
        command_.emplace();
        return true;
    }
    void Release() override {
        command_.reset();
        ReleaseBusy();
    }
    bool IsSet() const override { return g_TheApp.dwIsBusy != 0; }

private:
    std::optional<win::MachineCommand> command_;
};

}  // namespace

toolkit::BusyFlag& PageBusyFlag() {
    static AppBusyFlag flag;
    return flag;
}

void ReleaseBusy() {
    g_TheApp.dwIsBusy = 0;
    if (g_releasedHook) g_releasedHook();
}

void SetBusyReleasedHook(void (*hook)()) {
    g_releasedHook = hook;
}
