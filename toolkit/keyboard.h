// The keyboard of a window built from a template: mnemonics (Alt and the underlined letter),
// Enter and the kinds of controls as the dumps name them.
#pragma once

#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/window.h>

namespace toolkit {

// edit, combo, list, radio, check, button, group, static, richedit, tree; "" for anything else.
std::string KindOf(const wxWindow* window);

// The lower-cased letter after the label's single '&', or 0.
wxChar MnemonicOf(const wxString& label);

// Alt and a letter: acts on the shown control of `top` whose label has that mnemonic. A button is
// pressed, a check box toggled, a radio button chosen (each focused first), and a label or group
// box puts the focus into the control it labels (the first that takes the focus after it, inside
// a group box first). True when some control of `top` has the mnemonic, usable or not, so that
// the key goes nowhere else.
bool HandleMnemonicKey(wxWindow& top, const wxKeyEvent& event);

// Presses a push button as a click does.
void PressButton(wxWindow& button);

// Labels of `top` (shown or not) whose mnemonics clash: each entry names the letter and the labels.
struct MnemonicClash {
    wxChar letter;
    std::vector<wxString> labels;
};
std::vector<MnemonicClash> MnemonicClashes(wxWindow& top);

// The edit boxes, combos, lists and trees of `top` that no label's letter reaches, whether or not
// they are usable now ("edit 1080"): each control that takes input has a letter.
std::vector<std::string> InputsWithoutLetter(wxWindow& top);

// Each label of `top` names for readers the control it puts the focus into, and nothing else
// (wx would make every label and group box the label of whatever takes the focus after it).
void LinkLabels(wxWindow& top);

// The control's label as the user reads it (no '&').
wxString LabelText(const wxWindow& window);

}  // namespace toolkit
