#include "toolkit/scripted_interaction.h"

#include <wx/defs.h>

namespace toolkit {

MessageAnswer ScriptedInteraction::ShowMessage(const MessageRequest& request) {
    messages.push_back(request);
    if (answers.empty()) return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<std::u16string> ScriptedInteraction::ChooseFile(const FileRequest& request) {
    fileRequests.push_back(request);
    if (files.empty()) return std::nullopt;
    auto file = files.front();
    files.pop_front();
    return file;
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
    if (waitDepth > 0) --waitDepth;
}

}  // namespace toolkit
