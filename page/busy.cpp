#include "page/busy.h"

#include "page/zv_config_app.h"

namespace {

void (*g_releasedHook)() = nullptr;

class AppBusyFlag final : public toolkit::BusyFlag {
  public:
    bool TryTake() override {
        std::uint32_t clear = 0;
        return g_TheApp.dwIsBusy.compare_exchange_strong(clear, 1);
    }
    void Release() override { ReleaseBusy(); }
    bool IsSet() const override { return g_TheApp.dwIsBusy != 0; }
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
