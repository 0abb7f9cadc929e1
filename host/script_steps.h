// The script steps, one group per file; AllSteps (script_steps.cpp) lists the groups.
#pragma once

#include <vector>

#include "host/script_runner.h"

class wxMenu;

namespace host {

// tab, wait, wait-refresh, dump, screenshot (steps_sheet.cpp)
std::vector<StepDefinition> SheetSteps();
// select, menu (steps_tree.cpp)
std::vector<StepDefinition> TreeSteps();
// answer, file (steps_answers.cpp)
std::vector<StepDefinition> AnswerSteps();
// set, choose, check, click, edit (steps_dialog.cpp)
std::vector<StepDefinition> DialogSteps();
// key, type (steps_keys.cpp)
std::vector<StepDefinition> KeySteps();
// A popup menu that a key opened, while a script drives the sheet: shown for real, the following
// steps run while it is open (their keys go to it) until it closes; returns the chosen id.
int RunScriptedMenu(ScriptRunner& runner, wxWindow* owner, wxMenu& menu, const wxPoint& at);
// A modal run of a dialog while the script drives the sheet: the dialog is shown and the following
// steps run until it ends; returns its end code.
int RunScriptedDialog(ScriptRunner& runner, wxDialog& dialog);

}  // namespace host
