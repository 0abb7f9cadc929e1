// The toolkit's modal dialog: built from a template and laid out by the template's layout, run
// through the interaction in force, its data crossing to and from the controls in
// TransferDataToWindow / TransferDataFromWindow.
//
// Life of a run: construction makes the window and every control (hidden); DoModal initialises the
// dialog (OnInitDialog, whose default is TransferDataToWindow), hands it to the interaction's
// RunModal (the real one shows it modally, a scripted one acts on it), and returns the code the
// dialog ended with. Handlers end the dialog with EndDialog, which works with or without a modal
// loop. A run that returns without the dialog having ended counts as closing it (OnCancel).
#pragma once

#include <vector>

#include <wx/dialog.h>

#include "toolkit/dialog_builder.h"
#include "toolkit/dialog_template.h"
#include "toolkit/end_codes.h"
#include "toolkit/ids.h"

namespace toolkit {

class CDialog : public wxDialog {
public:
    // `factory` makes the template's controls that are classes of their own.
    CDialog(wxWindow* parent, const DialogTemplate& dialog, const ControlFactory& factory = {});
    ~CDialog() override;

    int DoModal();
    void EndDialog(int code);
    bool HasEnded() const { return ended_; }
    int EndCode() const { return endCode_; }
    int TemplateId() const { return template_.id; }

    // The control with that template id (a system id), or null.
    wxWindow* GetDlgItem(int id) const;
    template <class T>
    T* Item(int id) const {
        return dynamic_cast<T*>(GetDlgItem(id));
    }
    void EnableItem(int id, bool enable);
    // Puts the focus into a control, and remembers it (a dialog run by a script is never shown,
    // and a window that is not shown takes no focus).
    void FocusItem(int id);
    int FocusedItem() const { return focused_; }

    // The dialogs in their modal runs, innermost last (for tests and the host's script).
    static const std::vector<CDialog*>& Running();

protected:
    // Dialog initialisation, after the controls exist and before the run; true as the system's.
    virtual bool OnInitDialog();
    // The OK and Cancel buttons (ids 1 and 2), Escape and the close box (OnCancel).
    virtual void OnOK();
    virtual void OnCancel();

    // Binds a handler to an event of the control with that template id.
    template <class Event, class Handler>
    void OnControl(const wxEventTypeTag<Event>& type, int id, Handler handler) {
        Bind(type, handler, ToWxId(id));
    }

private:
    // Escape cancels, Alt and a letter acts on the control of that mnemonic, Enter presses the
    // focused button or else the default one.
    void OnCharHook(wxKeyEvent& event);
    void OnReturn(wxKeyEvent& event);
    bool ToggleFocusedRow();
    // Tab and Shift+Tab: the next or previous tab stop of the template that can take the focus.
    bool MoveFocus(bool forward);
    // The template entry of a control of the dialog or of the control holding it, or null.
    const ControlTemplate* TemplateOf(const wxWindow* window) const;

    const DialogTemplate& template_;
    bool ended_ = false;
    int endCode_ = IDCANCEL;
    int focused_ = 0;
};

}  // namespace toolkit
