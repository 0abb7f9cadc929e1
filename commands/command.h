// The frame every command runs in: the busy flag held for the whole run, the page's progress
// indicator, and the messages owned by the tree with the application's caption.
#pragma once

#include <string>

#include "commands/command_context.h"
#include "toolkit/busy.h"
#include "toolkit/interaction.h"
#include "tvvtapi/result_codes.h"

namespace commands {

class Command {
public:
    // Takes the busy flag; when someone holds it, says "Teaming is busy on other operations.".
    explicit Command(const CommandContext& context);
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    bool Busy() const { return !busy_.Acquired(); }
    const CommandContext& Context() const { return context_; }
    const NodeEntry& Node() const { return context_.node; }
    ProgressIndicator& Progress() { return context_.page.Progress(); }
    wxWindow* DialogParent() { return context_.page.DialogParent(); }

    toolkit::MessageAnswer Tell(const std::u16string& text, toolkit::MessageIcon icon,
                                toolkit::MessageButtons buttons = toolkit::MessageButtons::Ok,
                                const std::u16string& caption = {});
    void Error(const std::u16string& text) { Tell(text, toolkit::MessageIcon::Error); }
    // A Yes/No question; true for Yes.
    bool Ask(const std::u16string& text);
    // The reboot answer is a warning and counts as done; any other failure is its message.
    bool Report(tvvt::ResultCode result);
    // The tree (and with it the Team Data view) from fresh lists, while the flag is still held.
    void Refresh() { context_.page.Refresh(); }

private:
    const CommandContext& context_;
    toolkit::BusyHold busy_;
};

}  // namespace commands
