// The script steps, one group per file; AllSteps (script_steps.cpp) lists the groups.
#pragma once

#include <vector>

#include "host/script_runner.h"

namespace host {

// tab, wait, wait-refresh, dump, screenshot (steps_sheet.cpp)
std::vector<StepDefinition> SheetSteps();
// select, menu (steps_tree.cpp)
std::vector<StepDefinition> TreeSteps();
// answer, file (steps_answers.cpp)
std::vector<StepDefinition> AnswerSteps();
// set, choose, check, click, edit (steps_dialog.cpp)
std::vector<StepDefinition> DialogSteps();
// A modal run of a dialog while the script drives the sheet: the dialog is shown and the following
// steps run until it ends; returns its end code.
int RunScriptedDialog(ScriptRunner& runner, wxDialog& dialog);

}  // namespace host
