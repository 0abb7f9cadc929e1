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

}  // namespace host
