// answer yes|no|ok|cancel, file PATH|cancel: queued for the next box, in order.
#include <stdexcept>

#include "host/script_steps.h"
#include "platform/text.h"

namespace host {

namespace {

// RunStep has checked the argument count against the table below, so args[0] exists. The words
// must match exactly: "Yes" is refused.
void Answer(ScriptRunner& runner, const std::vector<std::string>& args) {
    const std::string& word = args[0];
    toolkit::MessageAnswer answer;
    if (word == "yes")
        answer = toolkit::MessageAnswer::Yes;
    else if (word == "no")
        answer = toolkit::MessageAnswer::No;
    else if (word == "ok")
        answer = toolkit::MessageAnswer::Ok;
    else if (word == "cancel")
        answer = toolkit::MessageAnswer::Cancel;
    else
        throw std::runtime_error("answer must be yes, no, ok or cancel");
    // The line goes along so that Run can name an answer no box asked for.
    runner.Interaction().answers.push_back({runner.CurrentLine(), answer});
}

void File(ScriptRunner& runner, const std::vector<std::string>& args) {
    // An empty path stands for a cancelled file box, so the bare word cancel cannot name a file.
    HostInteraction::QueuedFile file{runner.CurrentLine(), std::nullopt};
    if (args[0] != "cancel") file.path = win::Utf8ToUtf16(args[0]);
    runner.Interaction().files.push_back(file);
}

}  // namespace

std::vector<StepDefinition> AnswerSteps() {
    return {{"answer", 1, 1, &Answer}, {"file", 1, 1, &File}};
}

}  // namespace host
