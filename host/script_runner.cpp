/*
 * Drives the sheet from a list of steps, looking each one up in AllSteps and running it on the
 * same thread as the event loop. A step that opens a dialog or menu does not return until that
 * closes, so the steps after it run inside it through RunNested. All levels share next_,
 * pendingKeys and failed_, so each step is taken once and a failure at any depth stops the script.
 */
#include "host/script_runner.h"

#include <chrono>
#include <cstdio>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "toolkit/gtk_access.h"
#include "toolkit/property_page.h"

namespace host {

ScriptRunner::ScriptRunner(PropertySheet* sheet, HostInteraction& interaction, std::vector<ScriptStep> steps)
    : sheet_(sheet), interaction_(interaction), steps_(std::move(steps)) {}

PropertySheet& ScriptRunner::Sheet() {
    if (sheet_ == nullptr) throw std::runtime_error("the sheet is not open");
    return *sheet_;
}

// The page's window exists only after its tab has been activated, so a script has to select the
// tab before any step that uses the page.
toolkit::CPropertyPage& ScriptRunner::Page() {
    wxWindow* window = Sheet().PageWindow("Team Management");
    toolkit::CPropertyPage* page = window ? toolkit::CPropertyPage::FromWindow(window) : nullptr;
    if (page == nullptr) throw std::runtime_error("the sheet has no Team Management page");
    return *page;
}

wxWindow& ScriptRunner::PageWindow() {
    // Called for its exception: once it returns, the pointer below is not null.
    Page();
    return *Sheet().PageWindow("Team Management");
}

// Climbs from the item to the root, putting each label in front: "c", "b/c", "a/b/c". The root's
// own label is left out, so the root itself gives an empty path.
std::string ScriptRunner::TreeItemPath(wxTreeCtrl& tree, const wxTreeItemId& item) {
    std::string path;
    for (wxTreeItemId at = item; at.IsOk() && at != tree.GetRootItem(); at = tree.GetItemParent(at))
        path = tree.GetItemText(at).utf8_string() + (path.empty() ? "" : "/" + path);
    return path;
}

// Goes down one level per label. For "a/b" it finds child "a" of the root, then "b" under it, and
// returns that. The first of several siblings with the same label wins, and a label containing '/'
// cannot be reached.
wxTreeItemId ScriptRunner::FindTreeItem(wxTreeCtrl& tree, const std::string& path) {
    wxTreeItemId at = tree.GetRootItem();
    std::size_t start = 0;
    while (at.IsOk()) {
        std::size_t slash = path.find('/', start);
        std::string label = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        wxTreeItemIdValue cookie;
        wxTreeItemId child = tree.GetFirstChild(at, cookie);
        while (child.IsOk() && tree.GetItemText(child).utf8_string() != label) child = tree.GetNextChild(at, cookie);
        if (!child.IsOk()) throw std::runtime_error("no node " + path);
        if (slash == std::string::npos) return child;
        at = child;
        start = slash + 1;
    }
    throw std::runtime_error("no node " + path);
}

void ScriptRunner::Pump() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop != nullptr && loop->IsYielding()) {
        // A step run from inside a yield (a dialog that a key opened): a yield does nothing
        // there, the loop's own dispatch does.
        while (loop->Pending()) loop->Dispatch();
        wxTheApp->ProcessIdle();
    } else {
        wxTheApp->Yield(true);
    }
    wxTheApp->ProcessPendingEvents();
}

void ScriptRunner::Settle() {
    // Twice: what the first events did (a focus change, a window shown) sends more.
    for (int i = 0; i < 2; ++i) {
        toolkit::SyncDisplay();
        Pump();
    }
}

// Events are handled and the condition tested before the clock is read, so even a wait of 0
// seconds gets one try.
bool ScriptRunner::WaitUntil(const std::function<bool()>& done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        Pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        wxMilliSleep(5);
    }
}

wxWindow* ScriptRunner::ShotTarget() {
    return openDialogs.empty() ? static_cast<wxWindow*>(&Sheet()) : openDialogs.back();
}

bool ScriptRunner::RunStep(const ScriptStep& step) {
    currentLine_ = step.line;
    try {
        const StepDefinition* definition = nullptr;
        for (const StepDefinition& d : AllSteps())
            if (step.name == d.name) definition = &d;
        if (definition == nullptr) throw std::runtime_error("unknown step " + step.name);
        int count = static_cast<int>(step.args.size());
        if (count < definition->minArgs || count > definition->maxArgs)
            throw std::runtime_error("wrong number of arguments for " + step.name);
        definition->run(*this, step.args);
        // Nested dialog and menu runs record a failure here instead of throwing it; it becomes
        // this step's failure once the step returns.
        if (interaction_.failure) throw std::runtime_error(*interaction_.failure);
    } catch (const std::exception& e) {
        // A nested step has already printed its own error, so the outer step that contains it
        // stays silent.
        if (!failed_) std::fprintf(stderr, "script line %d: %s\n", step.line, e.what());
        failed_ = true;
        return false;
    }
    // The step itself may have returned normally while one nested in it failed.
    return !failed_;
}

void ScriptRunner::PressPendingKeys(const std::function<bool()>& done) {
    constexpr double kActivateSeconds = 2;
    while (!pendingKeys.empty() && !done()) {
        auto [code, modifiers] = pendingKeys.front();
        // Taken off the queue before it is sent: the key may open a dialog or menu whose own run
        // presses the rest of the queue, and would otherwise press this one again.
        pendingKeys.pop_front();
        if (!menuOpen) {
            auto* window = dynamic_cast<wxTopLevelWindow*>(ShotTarget());
            if (window != nullptr && !toolkit::HasKeyboard(*window)) {
                window->Raise();
                if (!WaitUntil([window] { return toolkit::HasKeyboard(*window); }, kActivateSeconds))
                    throw std::runtime_error("the window " + window->GetTitle().utf8_string() +
                                             " does not take the keyboard");
            }
        }
        wxUIActionSimulator keyboard;
        if (!keyboard.Char(code, modifiers)) throw std::runtime_error("the key could not be sent");
        Settle();
    }
}

bool ScriptRunner::RunNested(const std::function<bool()>& done) {
    while (!failed_ && !done()) {
        // Keys left by a step whose key ended an inner dialog are this level's.
        if (!pendingKeys.empty()) {
            try {
                PressPendingKeys(done);
            } catch (const std::exception& e) {
                if (!interaction_.failure) interaction_.failure = e.what();
            }
            if (interaction_.failure) {
                std::fprintf(stderr, "script line %d: %s\n", currentLine_, interaction_.failure->c_str());
                failed_ = true;
                return false;
            }
            // Tests the condition again first, since a key may have ended this level.
            continue;
        }
        // Running out of steps is not marked as a failure here; the caller knows what was left
        // open and reports it.
        if (next_ >= steps_.size()) return false;
        // next_ moves on before the step runs. If step 4 opens a dialog and steps 5 to 7 run in
        // it, the outer loop goes on with step 8.
        if (!RunStep(steps_[next_++])) return false;
    }
    return !failed_;
}

bool ScriptRunner::RunQueued() {
    while (!failed_ && next_ < steps_.size()) RunStep(steps_[next_++]);
    return !failed_;
}

bool ScriptRunner::Run() {
    if (!RunQueued()) return false;
    // Answers given and never asked for mean the script expected a box that did not come.
    if (!interaction_.answers.empty()) {
        std::fprintf(stderr, "script line %d: answer not used\n", interaction_.answers.front().line);
        return false;
    }
    if (!interaction_.files.empty()) {
        std::fprintf(stderr, "script line %d: file answer not used\n", interaction_.files.front().line);
        return false;
    }
    return true;
}

}  // namespace host
