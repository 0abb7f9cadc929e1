// The interaction a script runs the sheet with: message boxes and file dialogs answered from the
// script's queue, menus recorded and chosen from, everything shown kept for the dump.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "toolkit/interaction.h"

namespace host {

class HostInteraction final : public toolkit::Interaction {
public:
    struct QueuedAnswer {
        int line;
        toolkit::MessageAnswer answer;
    };
    struct QueuedFile {
        int line;
        std::optional<std::u16string> path;  // none: cancel
    };
    // The menu the next popup opens: the node's label path, and the item to choose (a label
    // path, "Add to Team/Office"), none to close it.
    struct MenuRequest {
        std::string node;
        std::optional<std::string> item;
    };

    std::deque<QueuedAnswer> answers;
    std::deque<QueuedFile> files;
    std::optional<MenuRequest> nextMenu;
    // A modal run while a script drives the sheet (the dialog steps install it); without one a
    // dialog that opens fails the script.
    std::function<int(wxDialog&)> runModal;
    // A popup menu with no `menu` step before it (a key opened it); without one it fails the script.
    std::function<int(wxWindow*, wxMenu&, const wxPoint&)> popupMenu;

    // What the sheet showed, for the dump.
    nlohmann::json messages = nlohmann::json::array();
    nlohmann::json menus = nlohmann::json::array();
    int waitCursorDepth = 0;

    // The first thing that went against the script (an unexpected message, a grayed item ...);
    // the runner fails the step that caused it.
    std::optional<std::string> failure;

    toolkit::MessageAnswer ShowMessage(const toolkit::MessageRequest& request) override;
    std::optional<std::u16string> ChooseFile(const toolkit::FileRequest& request) override;
    int PopupMenu(wxWindow* owner, wxMenu& menu, const wxPoint& at) override;
    int RunModal(wxDialog& dialog) override;
    void BeginWaitCursor() override { ++waitCursorDepth; }
    void EndWaitCursor() override {
        if (waitCursorDepth > 0) --waitCursorDepth;
    }

private:
    void Fail(const std::string& reason);
};

// A menu's items as the dump shows them.
nlohmann::json MenuItemsJson(const wxMenu& menu);

}  // namespace host
