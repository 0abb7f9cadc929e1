// Acting on an open dialog's controls as a user would, by the system's control ids, and reading
// what they show. Each action fires the events the user's action fires and is refused, with the
// reason, on a control that is missing, disabled or hidden. Used by the window tests and the
// host's script.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/window.h>

namespace toolkit {

struct DriveResult {
    bool ok = true;
    std::string reason;  // why the action was refused
    explicit operator bool() const { return ok; }
};

// The text of an edit box or of an editable combo's field.
DriveResult SetControlText(wxWindow& dialog, int id, const std::u16string& text);
// An entry of a list, combo or drop-down list by its text; a radio button or check box with "on"
// (a check box also with "off").
DriveResult ChooseEntry(wxWindow& dialog, int id, const std::u16string& text);
// Ticks or clears the check box of a check list's row (by its label). Refused when the dialog
// turns the change back.
DriveResult CheckRow(wxWindow& dialog, int id, const std::u16string& row, bool on);
// Clicks a push button, check box or radio button.
DriveResult ClickControl(wxWindow& dialog, int id);
// Double-clicks a list row (by its first column's text).
DriveResult ActivateRow(wxWindow& dialog, int id, const std::u16string& row);
// The first list control of the dialog (for steps that name no list), or 0.
int FirstListId(wxWindow& dialog);

struct ControlState {
    int id = 0;        // the system's id
    std::string kind;  // edit, combo, list, radio, check, button, group, static, richedit, tree
    std::u16string text;
    bool enabled = true;
    bool visible = true;
    std::optional<bool> checked;        // radio buttons and check boxes
    std::vector<bool> checkedRows;      // check lists
    std::vector<std::u16string> items;  // entries of lists and combos (first column)
    std::optional<int> selected;        // the selected entry
    wxRect rect;                        // in the dialog's client coordinates
};

// Every control of the dialog, in creation order.
std::vector<ControlState> DescribeControls(wxWindow& dialog);

}  // namespace toolkit
