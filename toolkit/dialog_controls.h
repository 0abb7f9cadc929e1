// What dialogs do alike with the controls of their templates, by id.
#pragma once

#include <string>

#include "toolkit/dialog.h"

class wxComboBox;

namespace toolkit {

// Whether a radio button or check box of the dialog is on; SetOn checks a radio button (the
// others of its group clear) or sets a check box.
bool IsOn(const CDialog& dialog, int id);
void SetOn(CDialog& dialog, int id, bool on);
// The text of a combo box or edit control; setting it sends no change event.
std::u16string ItemText(const CDialog& dialog, int id);
void SetItemText(CDialog& dialog, int id, const std::u16string& text);
// The field of a combo keeps its text in capitals, typed or pasted, the insertion point kept.
void KeepUpperCase(wxComboBox& combo);
// Shows an RTF help text in a rich edit box of the dialog.
void ShowHelp(CDialog& dialog, int id, const char16_t* rtf);

}  // namespace toolkit
