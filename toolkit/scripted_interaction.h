// An interaction for tests: records what would have been shown and answers from a script.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/interaction.h"

namespace toolkit {

class ScriptedInteraction : public Interaction {
public:
    // Answers, consumed in order. A message with no scripted answer gets Ok (No for a question,
    // Cancel where it may be cancelled).
    std::deque<MessageAnswer> answers;
    // Each file dialog takes the next one (nothing: cancelled). The chosen path is finished as the
    // wx dialog finishes it: default extension, overwrite question (answered from `answers`).
    std::deque<std::optional<std::u16string>> files;
    std::deque<int> menuPicks;
    // Called for each modal run in order; returns the end code. Without one the run ends with wxID_CANCEL.
    std::deque<std::function<int(wxDialog&)>> modalRuns;

    std::vector<MessageRequest> messages;
    std::vector<FileRequest> fileRequests;
    int menusShown = 0;
    int modalsRun = 0;
    int waitDepth = 0;
    int waitCursorsBegun = 0;
    int waitCursorsEnded = 0;

    MessageAnswer ShowMessage(const MessageRequest& request) override;
    std::optional<std::u16string> ChooseFile(const FileRequest& request) override;
    int PopupMenu(wxWindow* owner, wxMenu& menu, const wxPoint& at) override;
    int RunModal(wxDialog& dialog) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
};

}  // namespace toolkit
