/*
 * Stands in for the user while a script drives the sheet: each message box, file dialog or menu
 * takes its reply from what the script queued, and boxes and menus are also recorded as JSON. When
 * nothing suitable is queued, Fail notes the reason and the caller still gets a declining or
 * closing reply, so the sheet carries on until the runner looks at failure. Dialogs, and menus the
 * script did not announce, go to the runModal and popupMenu hooks when those are set.
 */
#include "host/host_interaction.h"

#include <wx/dialog.h>
#include <wx/menu.h>

#include "platform/text.h"
#include "toolkit/file_choice.h"
#include "toolkit/ids.h"
#include "toolkit/message_dialog.h"

namespace host {

namespace {

const char* IconName(toolkit::MessageIcon icon) {
    switch (icon) {
        case toolkit::MessageIcon::Information:
            return "information";
        case toolkit::MessageIcon::Warning:
            return "warning";
        case toolkit::MessageIcon::Error:
            return "error";
        case toolkit::MessageIcon::Question:
            return "question";
        case toolkit::MessageIcon::None:
            break;
    }
    return "none";
}

const char* AnswerName(toolkit::MessageAnswer answer) {
    switch (answer) {
        case toolkit::MessageAnswer::Yes:
            return "yes";
        case toolkit::MessageAnswer::No:
            return "no";
        case toolkit::MessageAnswer::Cancel:
            return "cancel";
        case toolkit::MessageAnswer::Ok:
            break;
    }
    return "ok";
}

// Always gives at least one part: "Add to Team/Office" gives two, and an empty path gives one
// empty part. A label that itself contains a slash can therefore not be named in a path.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

}  // namespace

// Recurses into submenus, so the JSON nests as the menu does. A separator carries only its own
// key, with no text or id.
nlohmann::json MenuItemsJson(const wxMenu& menu) {
    nlohmann::json items = nlohmann::json::array();
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) {
            items.push_back({{"separator", true}});
            continue;
        }
        nlohmann::json children = item->GetSubMenu() ? MenuItemsJson(*item->GetSubMenu()) : nlohmann::json::array();
        // An item that opens a submenu is recorded with id 0; the others are converted from wx's
        // id back to the toolkit's.
        int id = item->GetSubMenu() ? 0 : toolkit::FromWxId(item->GetId());
        items.push_back({{"text", item->GetItemLabelText().utf8_string()},
                         {"id", id},
                         {"enabled", item->IsEnabled()},
                         {"children", children}});
    }
    return items;
}

// Later reasons are dropped while one is held, so a follow-on problem cannot hide the cause.
void HostInteraction::Fail(const std::string& reason) {
    if (!failure) failure = reason;
}

toolkit::MessageAnswer HostInteraction::ShowMessage(const toolkit::MessageRequest& request) {
    bool question = request.buttons == toolkit::MessageButtons::YesNo;
    bool cancellable = request.buttons == toolkit::MessageButtons::OkCancel;
    // The reply when no answer is queued: No or Cancel where the box offers it, so an unexpected
    // question is never agreed to.
    toolkit::MessageAnswer answer = question      ? toolkit::MessageAnswer::No
                                    : cancellable ? toolkit::MessageAnswer::Cancel
                                                  : toolkit::MessageAnswer::Ok;
    std::string text = win::Utf16ToUtf8(request.text);
    if (answers.empty()) {
        Fail("unexpected message: " + text);
    } else {
        answer = answers.front().answer;
        answers.pop_front();
    }
    // Recorded after a failure too, so the dump shows the box that was not expected. "default"
    // comes from the buttons alone and may differ from "answer".
    messages.push_back({{"text", text},
                        {"caption", win::Utf16ToUtf8(request.caption)},
                        {"icon", IconName(request.icon)},
                        {"buttons", question      ? "yesno"
                                    : cancellable ? "okcancel"
                                                  : "ok"},
                        {"default", AnswerName(toolkit::DefaultAnswer(request.buttons))},
                        {"answer", AnswerName(answer)}});
    return answer;
}

std::optional<std::u16string> HostInteraction::ChooseFile(const toolkit::FileRequest& request) {
    // A No to the overwrite question shows the dialog again, which takes the next queued file.
    for (;;) {
        if (files.empty()) {
            Fail("unexpected file dialog: " + win::Utf16ToUtf8(request.title));
            return std::nullopt;
        }
        // Copied out before pop_front destroys the queue's entry.
        auto path = files.front().path;
        files.pop_front();
        if (!path) return std::nullopt;
        // Passing *this sends any question about the path through ShowMessage, which uses up a
        // queued answer. With one file queued and the path turned down, the next round finds the
        // queue empty and fails.
        if (auto chosen = toolkit::FinishChosenPath(request, *path, *this)) return chosen;
    }
}

// A pending nextMenu wins over the popupMenu hook. The result is the wx id of the chosen item, or
// wxID_NONE for a menu that was closed or a choice that failed.
int HostInteraction::PopupMenu(wxWindow* owner, wxMenu& menu, const wxPoint& at) {
    if (!nextMenu && popupMenu) return popupMenu(owner, menu, at);
    if (!nextMenu) {
        Fail("unexpected menu");
        return wxID_NONE;
    }
    // Taken and cleared before the choice is tried, so a request serves one popup even when its
    // item cannot be chosen.
    MenuRequest request = *nextMenu;
    nextMenu.reset();
    menus.push_back({{"node", request.node}, {"items", MenuItemsJson(menu)}});
    if (!request.item) return wxID_NONE;
    const wxMenu* level = &menu;
    std::vector<std::string> path = SplitPath(*request.item);
    // Goes down one menu level per part. For "Add to Team/Office", the first round finds "Add to
    // Team" and moves into its submenu; the second finds "Office", the last part, and returns its
    // id.
    for (std::size_t i = 0; i < path.size(); ++i) {
        // The search does not stop at a match, so of two items with the same label the later one
        // is taken.
        const wxMenuItem* found = nullptr;
        for (const wxMenuItem* item : level->GetMenuItems())
            if (!item->IsSeparator() && item->GetItemLabelText().utf8_string() == path[i]) found = item;
        if (found == nullptr) {
            Fail("the menu has no item " + *request.item);
            return wxID_NONE;
        }
        if (!found->IsEnabled()) {
            Fail("the menu item " + *request.item + " is grayed");
            return wxID_NONE;
        }
        if (i + 1 == path.size()) {
            if (found->GetSubMenu()) {
                Fail("the menu item " + *request.item + " is a submenu");
                return wxID_NONE;
            }
            return found->GetId();
        }
        if (!found->GetSubMenu()) {
            Fail("the menu item " + path[i] + " has no submenu");
            return wxID_NONE;
        }
        level = found->GetSubMenu();
    }
    // Not reached in practice: the path has at least one part, and the round for the last part
    // returns.
    return wxID_NONE;
}

// Without the hook the dialog is not shown at all, and its caller sees a cancel.
int HostInteraction::RunModal(wxDialog& dialog) {
    if (runModal) return runModal(dialog);
    Fail("unexpected dialog: " + dialog.GetTitle().utf8_string());
    return wxID_CANCEL;
}

}  // namespace host
