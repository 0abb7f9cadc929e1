// A modal dialog built from its template and laid out with sizers guided by the template's
// rectangles, run through the interaction seam.
//
// The template's rectangles place the controls (frames hold what lies inside them, rows are the
// controls that share a top); widths come from the dialog units, heights are never below a
// control's best size, so nothing clips under GTK's larger fonts.
#pragma once

#include <optional>

#include <wx/dialog.h>

#include "toolkit/dialog_template.h"

namespace dialogs {

class TemplateDialog : public wxDialog {
public:
    TemplateDialog(wxWindow* parent, int templateId);

    // Initialises the dialog (OnInitDialog) and runs it modally; the end code (IDOK, IDCANCEL).
    int DoModal();
    // Ends the run with `code`; also when the run is a test's and no modal loop exists.
    void EndDialog(int code);
    // The code the dialog ended with, or nothing while it is open.
    std::optional<int> EndCode() const { return endCode_; }

    wxWindow* GetDlgItem(int id) const { return FindWindow(id); }
    const toolkit::DialogTemplate& Template() const { return *template_; }

protected:
    virtual bool OnInitDialog() { return true; }
    // OK and Cancel (ids 1 and 2); by default they end the dialog with their id.
    virtual void OnOK();
    virtual void OnCancel();

private:
    void LayOut();

    const toolkit::DialogTemplate* template_;
    std::optional<int> endCode_;
};

}  // namespace dialogs
