// Runs a script against the open sheet, step by step, through the same interaction seam the tests
// use. Steps are registered by group in tables (script_steps.h); a failing step stops the script.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <wx/treectrl.h>

#include "host/host_interaction.h"
#include "host/property_sheet.h"
#include "host/script.h"

namespace toolkit {
class CPropertyPage;
}

namespace host {

class ScriptRunner;

// A step: throws ScriptError (its line is filled in by the runner) or std::runtime_error to fail.
using StepFunction = void (*)(ScriptRunner& runner, const std::vector<std::string>& args);
struct StepDefinition {
    const char* name;
    int minArgs;
    int maxArgs;
    StepFunction run;
};

class ScriptRunner {
public:
    // `sheet` may be null for steps that need none (the answers queued before the sheet opens).
    ScriptRunner(PropertySheet* sheet, HostInteraction& interaction, std::vector<ScriptStep> steps);

    // Runs every step; false (with "script line N: REASON" on stderr) at the first that fails,
    // or when an answer was left unused.
    bool Run();
    // Runs every step and leaves the queued answers for later steps.
    bool RunQueued();
    // Runs the following steps until `done` holds (a modal dialog that a step ends); false when
    // the script ended first or a step failed (the failure is then reported by Run).
    bool RunNested(const std::function<bool()>& done);

    PropertySheet& Sheet();
    // The sheet has gone (Escape, Enter or its buttons ended it): later steps that need it fail.
    void SheetClosed() { sheet_ = nullptr; }
    HostInteraction& Interaction() { return interaction_; }
    // The Team Management page and its window; throws when the sheet has none or it is not made.
    toolkit::CPropertyPage& Page();
    wxWindow& PageWindow();
    // A control of the page by its system id, of the given class; throws when missing.
    template <class Control>
    Control& PageControl(int systemId, const char* what);
    // The Teams and Adapters tree's item whose labels from the root are `path` ("a/b/c").
    wxTreeItemId FindTreeItem(wxTreeCtrl& tree, const std::string& path);
    std::string TreeItemPath(wxTreeCtrl& tree, const wxTreeItemId& item);

    // Handles the events waiting now, once.
    void Pump();
    // Handles what the display has for the program after what was sent to it (keys).
    void Settle();
    // A popup menu opened by a key is open: keys go to it.
    bool menuOpen = false;
    // The keys of a `key` or `type` step not pressed yet (code, modifiers): when one of them opens
    // a menu or a dialog, the rest go to it.
    std::deque<std::pair<int, int>> pendingKeys;
    // Presses the pending keys, one at a time, until `done` holds, each to the window that has
    // the keyboard (the open dialog, else the sheet, raised first as a click would; a popup menu
    // holds the keyboard itself). A key that opens a menu or a dialog returns when it has closed.
    void PressPendingKeys(const std::function<bool()>& done);
    // Pumps until `done` holds; false after `seconds`.
    bool WaitUntil(const std::function<bool()>& done, double seconds);

    // The windows a screenshot takes: the topmost open dialog, else the sheet. Dialog steps push
    // and pop the dialogs they run.
    std::vector<wxWindow*> openDialogs;
    wxWindow* ShotTarget();

    int CurrentLine() const { return currentLine_; }

private:
    bool RunStep(const ScriptStep& step);

    PropertySheet* sheet_;
    HostInteraction& interaction_;
    std::vector<ScriptStep> steps_;
    std::size_t next_ = 0;
    int currentLine_ = 0;
    bool failed_ = false;
};

// Every step of every group.
const std::vector<StepDefinition>& AllSteps();

}  // namespace host

#include <stdexcept>

#include "toolkit/ids.h"

template <class Control>
Control& host::ScriptRunner::PageControl(int systemId, const char* what) {
    auto* control = dynamic_cast<Control*>(PageWindow().FindWindow(toolkit::ToWxId(systemId)));
    if (control == nullptr) throw std::runtime_error(std::string("the page has no ") + what);
    return *control;
}
