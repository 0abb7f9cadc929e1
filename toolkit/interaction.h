// The one seam every modal interaction passes through: message boxes, file dialogs, popup menus,
// modal dialog runs and the wait cursor. The real one uses wx; tests install a scripted one.
#pragma once

#include <optional>
#include <string>

class wxDialog;
class wxMenu;
class wxWindow;
class wxPoint;

namespace toolkit {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo, OkCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };

struct MessageRequest {
    wxWindow* owner = nullptr;
    std::u16string text;
    std::u16string caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
};

struct FileRequest {
    wxWindow* owner = nullptr;
    bool save = false;
    std::u16string title;
    std::u16string filter;            // "Description (*.ext)|*.ext", pairs joined by '|'; trailing '|' ignored
    std::u16string defaultExtension;  // "*.zvs": added to a name typed without an extension
    std::u16string defaultName;
    bool overwritePrompt = false;  // a save asks before it replaces a file that exists
};

class Interaction {
public:
    virtual ~Interaction() = default;
    virtual MessageAnswer ShowMessage(const MessageRequest& request) = 0;
    // The chosen path, or nothing when the user cancelled. The default extension is added and the
    // overwrite question asked by the interaction itself (toolkit/file_choice.h).
    virtual std::optional<std::u16string> ChooseFile(const FileRequest& request) = 0;
    // The chosen command id, or wxID_NONE.
    virtual int PopupMenu(wxWindow* owner, wxMenu& menu, const wxPoint& at) = 0;
    // Runs a dialog modally and returns its end code.
    virtual int RunModal(wxDialog& dialog) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
};

// The interaction in force: the installed one, else the wx one.
Interaction& GetInteraction();

// Installs an interaction while it lives (nests).
class ScopedInteraction {
public:
    explicit ScopedInteraction(Interaction& interaction);
    ~ScopedInteraction();
    ScopedInteraction(const ScopedInteraction&) = delete;
    ScopedInteraction& operator=(const ScopedInteraction&) = delete;

private:
    Interaction* previous_;
};

}  // namespace toolkit
