/*
 * Joins the groups' step tables into one, built on the first call and kept until the program ends,
 * so pointers into it stay valid.
 */
#include "host/script_steps.h"

namespace host {

const std::vector<StepDefinition>& AllSteps() {
    static const std::vector<StepDefinition> all = [] {
        std::vector<StepDefinition> steps;
        for (auto group : {&SheetSteps, &TreeSteps, &AnswerSteps, &DialogSteps, &KeySteps})
            for (const StepDefinition& step : group()) steps.push_back(step);
        return steps;
    }();
    return all;
}

}  // namespace host
