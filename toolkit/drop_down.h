// A drop-down list (a combo box that takes no typing) whose field shows an entry too long for it
// cut at its end with "...", as the list controls cut their cells; the entry itself, its value
// and what the dialog reads stay whole, and the field's tooltip and accessible description give it
// whole while it is cut.
#pragma once

#include <wx/combobox.h>

namespace toolkit {

class DropDownList : public wxComboBox {
public:
    DropDownList(wxWindow* parent, int id, const wxPoint& at, const wxSize& size, long style);

    void SetSelection(int n) override;
    void SetSelection(long from, long to) override { wxComboBox::SetSelection(from, to); }
    void Clear() override;
    void SetString(unsigned int n, const wxString& text) override;
    // The chosen entry (the field may show it shortened).
    wxString GetValue() const override;

    // The text the field shows now.
    wxString ShownText() const;
    // Shortens the chosen entry to the field's width again (after a choice, a resize, a font).
    void FitShownText();

protected:
    wxString DoGetValue() const override;

private:
    int shownWidth_ = -1;  // the field's text width the shown text was fitted to
};

}  // namespace toolkit
