/*
 * Answers the toolkit's messages, file choices, menus, modal runs and wait cursor with real
 * wxWidgets dialogs and calls. Callers reach them through GetInteraction, which prefers an
 * installed replacement. ScopedInteraction swaps that replacement in for its lifetime, so scopes
 * must end in reverse order of their start.
 */
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "toolkit/file_choice.h"
#include "toolkit/interaction.h"
#include "toolkit/message_dialog.h"
#include "toolkit/wx_text.h"

namespace toolkit {

namespace {

// The platform's filter text ends with "||" and means every file by "*.*"; GTK's pattern "*.*"
// would hide names without a dot.
wxString WxFilter(const std::u16string& filter) {
    wxString text = ToWx(filter);
    while (text.EndsWith("|")) text.RemoveLast();
    // The leading bar limits this to patterns, so labels keep their text: "All (*.*)|*.*||"
    // becomes "All (*.*)|*".
    text.Replace("|*.*", "|*");
    return text;
}

class WxInteraction final : public Interaction {
public:
    MessageAnswer ShowMessage(const MessageRequest& r) override {
        MessageDialog dialog(r);
        return dialog.AnswerOf(dialog.ShowModal());
    }
    std::optional<std::u16string> ChooseFile(const FileRequest& r) override {
        // GTK's own overwrite prompt would ask about the name before the extension is added.
        long style = r.save ? wxFD_SAVE : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        wxFileDialog dialog(r.owner, ToWx(r.title), wxEmptyString, ToWx(r.defaultName), WxFilter(r.filter), style);
        for (;;) {
            if (dialog.ShowModal() != wxID_OK) return std::nullopt;
            // An empty result shows the same dialog again; only cancelling it leaves the loop
            // empty-handed.
            if (auto path = FinishChosenPath(r, FromWx(dialog.GetPath()), *this)) return path;
        }
    }
    int PopupMenu(wxWindow* owner, wxMenu& menu, const wxPoint& at) override {
        return owner->GetPopupMenuSelectionFromUser(menu, at);
    }
    int RunModal(wxDialog& dialog) override { return dialog.ShowModal(); }
    void BeginWaitCursor() override { wxBeginBusyCursor(); }
    void EndWaitCursor() override {
        // wx counts nested busy cursors and asserts on an unmatched end, so a surplus call is
        // dropped here.
        if (wxIsBusy()) wxEndBusyCursor();
    }
};

// Not owned; null selects the wx implementation.
Interaction* g_installed = nullptr;

}  // namespace

Interaction& GetInteraction() {
    static WxInteraction real;
    return g_installed ? *g_installed : real;
}

ScopedInteraction::ScopedInteraction(Interaction& interaction) : previous_(g_installed) {
    g_installed = &interaction;
}
ScopedInteraction::~ScopedInteraction() {
    g_installed = previous_;
}

}  // namespace toolkit
