// set ID TEXT, choose ID TEXT, check ID ROW on|off, click ID, edit ROW: the open dialog's controls
// as a user works them. A dialog that a step opens runs the following steps until it ends.
#include <stdexcept>

#include <wx/dialog.h>

#include "host/script_steps.h"
#include "platform/text.h"
#include "toolkit/dialog.h"
#include "toolkit/dialog_driver.h"
#include "toolkit/gtk_access.h"

namespace host {

namespace {

constexpr double kActivateSeconds = 2;

wxDialog& OpenDialog(ScriptRunner& runner) {
    for (auto it = runner.openDialogs.rbegin(); it != runner.openDialogs.rend(); ++it)
        if (auto* dialog = dynamic_cast<wxDialog*>(*it)) return *dialog;
    throw std::runtime_error("no dialog is open");
}

int ControlId(const std::string& text) {
    std::size_t used = 0;
    int id = 0;
    try {
        id = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || id <= 0) throw std::runtime_error("a control is named by its id, not '" + text + "'");
    return id;
}

void Check(const toolkit::DriveResult& result) {
    if (!result) throw std::runtime_error(result.reason);
}

void Set(ScriptRunner& runner, const std::vector<std::string>& args) {
    Check(toolkit::SetControlText(OpenDialog(runner), ControlId(args[0]), win::Utf8ToUtf16(args[1])));
    runner.Pump();
}

void Choose(ScriptRunner& runner, const std::vector<std::string>& args) {
    Check(toolkit::ChooseEntry(OpenDialog(runner), ControlId(args[0]), win::Utf8ToUtf16(args[1])));
    runner.Pump();
}

void CheckRow(ScriptRunner& runner, const std::vector<std::string>& args) {
    if (args[2] != "on" && args[2] != "off") throw std::runtime_error("check takes on or off");
    HostInteraction& interaction = runner.Interaction();
    // A refusal comes with its message box: take it here, and say it in the failure.
    std::size_t shown = interaction.messages.size();
    interaction.answers.push_front({-1, toolkit::MessageAnswer::Ok});
    toolkit::DriveResult result =
        toolkit::CheckRow(OpenDialog(runner), ControlId(args[0]), win::Utf8ToUtf16(args[1]), args[2] == "on");
    if (!interaction.answers.empty() && interaction.answers.front().line == -1) interaction.answers.pop_front();
    runner.Pump();
    if (!result) {
        std::string said;
        if (interaction.messages.size() > shown) said = ": " + interaction.messages.back()["text"].get<std::string>();
        throw std::runtime_error(result.reason + said);
    }
}

void Click(ScriptRunner& runner, const std::vector<std::string>& args) {
    Check(toolkit::ClickControl(OpenDialog(runner), ControlId(args[0])));
    runner.Pump();
}

void Edit(ScriptRunner& runner, const std::vector<std::string>& args) {
    wxDialog& dialog = OpenDialog(runner);
    int list = toolkit::FirstListId(dialog);
    if (list == 0) throw std::runtime_error("the dialog has no list");
    Check(toolkit::ActivateRow(dialog, list, win::Utf8ToUtf16(args[0])));
    runner.Pump();
}

}  // namespace

int RunScriptedDialog(ScriptRunner& runner, wxDialog& dialog) {
    auto* ours = dynamic_cast<toolkit::CDialog*>(&dialog);
    if (ours == nullptr) {
        runner.Interaction().failure = "unexpected dialog: " + dialog.GetTitle().utf8_string();
        return wxID_CANCEL;
    }
    // Shown but not modal: the steps are its user, and a screenshot sees it.
    runner.openDialogs.push_back(&dialog);
    dialog.Show();
    // It takes the keyboard, as a window manager gives it to a new modal dialog.
    dialog.Raise();
    runner.WaitUntil([&dialog] { return toolkit::HasKeyboard(dialog); }, kActivateSeconds);
    bool ended = false;
    try {
        runner.PressPendingKeys([ours] { return ours->HasEnded(); });
        ended = ours->HasEnded() || runner.RunNested([ours] { return ours->HasEnded(); });
    } catch (const std::exception& e) {
        runner.Interaction().failure = e.what();
    }
    runner.openDialogs.pop_back();
    if (!ended && !ours->HasEnded() && !runner.Interaction().failure)
        runner.Interaction().failure = "the dialog " + dialog.GetTitle().utf8_string() + " is still open";
    dialog.Hide();
    return ours->EndCode();
}

std::vector<StepDefinition> DialogSteps() {
    return {{"set", 2, 2, &Set},
            {"choose", 2, 2, &Choose},
            {"check", 3, 3, &CheckRow},
            {"click", 1, 1, &Click},
            {"edit", 1, 1, &Edit}};
}

}  // namespace host
