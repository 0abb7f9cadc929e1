/*
 * Routes message boxes to the interaction in force and supplies a progress indicator whose calls
 * do nothing, for code that needs an indicator but has none to show.
 */
#include "dialogs/dialog_messages.h"

#include "dialogs/progress_indicator.h"
#include "page/zv_config_app.h"

namespace dlg {

toolkit::MessageAnswer Message(wxWindow* owner, const std::u16string& text, toolkit::MessageIcon icon,
                               toolkit::MessageButtons buttons, const std::u16string& caption) {
    toolkit::MessageRequest request;
    request.owner = owner;
    request.text = text;
    request.caption = caption.empty() ? g_TheApp.AppName() : caption;
    request.icon = icon;
    request.buttons = buttons;
    return toolkit::GetInteraction().ShowMessage(request);
}

}  // namespace dlg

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
    // One instance, made on the first call, serves every caller; it holds no state and must not be
    // deleted.
    static SilentProgress silent;
    return silent;
}
