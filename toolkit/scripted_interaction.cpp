/*
 * Plays the user's part: a request is logged or counted first, then answered from the front of its
 * queue, and an empty queue gives a refusal or plain dismissal. Choosing a file can use two
 * queues, because finishing the path may come back to ShowMessage with a question.
 */
#include "toolkit/scripted_interaction.h"

#include <wx/defs.h>

#include "toolkit/file_choice.h"

namespace toolkit {

MessageAnswer ScriptedInteraction::ShowMessage(const MessageRequest& request) {
    messages.push_back(request);
    if (answers.empty()) {
        if (request.buttons == MessageButtons::YesNo) return MessageAnswer::No;
        return request.buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel : MessageAnswer::Ok;
    }
    MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<std::u16string> ScriptedInteraction::ChooseFile(const FileRequest& request) {
    // A No to the overwrite question shows the dialog again, which takes the next scripted file.
    for (;;) {
        fileRequests.push_back(request);
        if (files.empty()) return std::nullopt;
        auto file = files.front();
        files.pop_front();
        if (!file) return std::nullopt;
        // No path here means ask again; the loop ends at the latest when the scripted files run
        // out.
        if (auto path = FinishChosenPath(request, *file, *this)) return path;
    }
}

int ScriptedInteraction::PopupMenu(wxWindow*, wxMenu&, const wxPoint&) {
    ++menusShown;
    if (menuPicks.empty()) return wxID_NONE;
    int pick = menuPicks.front();
    menuPicks.pop_front();
    return pick;
}

int ScriptedInteraction::RunModal(wxDialog& dialog) {
    ++modalsRun;
    if (modalRuns.empty()) return wxID_CANCEL;
    // Taken off the queue before the call, so a run that opens another modal dialog gets the next
    // entry.
    auto run = std::move(modalRuns.front());
    modalRuns.pop_front();
    return run(dialog);
}

void ScriptedInteraction::BeginWaitCursor() {
    ++waitDepth;
    ++waitCursorsBegun;
}

void ScriptedInteraction::EndWaitCursor() {
    ++waitCursorsEnded;
    // An unmatched end is counted, but the depth never goes below zero.
    if (waitDepth > 0) --waitDepth;
}

}  // namespace toolkit
