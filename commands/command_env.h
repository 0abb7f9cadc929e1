// What a context-menu command of the Teams and Adapters tree needs from around it: the windows that
// own its messages and dialogs, the page's progress indicator and the tree's refresh. Narrower than
// the tree's CommandContext, so a command runs on a bare window in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/interaction.h"
#include "toolkit/progress_indicator.h"
#include "tvvtapi/records.h"

class wxWindow;

namespace commands {

// The chosen node's role (1 team, 3 adapter in no team, 5 virtual adapter, ...) and its records.
struct CommandNode {
    std::uint32_t role = 0;
    const tvvt::TeamRecord* team = nullptr;
    const tvvt::AdapterRecord* adapter = nullptr;
    const tvvt::VirtualRecord* virtualAdapter = nullptr;
};

struct CommandEnv {
    wxWindow* tree = nullptr;  // owns the message boxes
    wxWindow* page = nullptr;  // parent of the dialogs and file dialogs
    toolkit::ProgressIndicator* progress = nullptr;
    // Rebuilds the lists and the tree; called while the command holds the busy flag.
    std::function<void()> refresh;
};

inline constexpr char16_t kBusyText[] = u"Teaming is busy on other operations.";

// A message box owned by the tree, captioned with the application's name unless `caption` is given.
toolkit::MessageAnswer Tell(const CommandEnv& env, const std::u16string& text, toolkit::MessageIcon icon,
                            toolkit::MessageButtons buttons = toolkit::MessageButtons::Ok,
                            const std::u16string& caption = {});

// The page busy flag for a command's whole run: taken when clear, released at the end.
class BusyHold {
public:
    BusyHold();
    ~BusyHold();
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;
    bool Acquired() const { return acquired_; }

private:
    bool acquired_;
};

}  // namespace commands
