/*
 * Acts on a dialog's controls and reads their state back, with ids translated by ToWxId and
 * FromWxId. An action first gets its window from Usable, which gives null and a filled-in refusal
 * when the control cannot be used, and then picks its behaviour by the control's class. It changes
 * the control and, where wx is silent about a change made from code, sends the matching event
 * itself, so the dialog's handlers run before the action returns. The reading side flattens the
 * tree of child windows into a list of ControlState and keeps nothing between calls.
 */
#include "toolkit/dialog_driver.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "toolkit/ids.h"
#include "toolkit/wx_text.h"

namespace toolkit {

namespace {

std::string Utf8Of(const std::u16string& text) {
    return ToWx(text).utf8_string();
}

DriveResult Refused(std::string reason) {
    return {false, std::move(reason)};
}

std::string Name(int id) {
    return "control " + std::to_string(id);
}

// A control counts as hidden when it or a parent below the dialog is hidden, since its own IsShown
// stays true inside a hidden parent. The dialog's own state is left out.
bool ShownWithin(wxWindow* w, wxWindow& dialog) {
    for (; w != nullptr && w != &dialog; w = w->GetParent())
        if (!w->IsShown()) return false;
    return true;
}

// The control a user could act on, or the reason there is none.
wxWindow* Usable(wxWindow& dialog, int id, DriveResult& result) {
    // On failure the result holds the refusal and the caller returns it as it is; on success it is
    // untouched.
    wxWindow* w = dialog.FindWindow(ToWxId(id));
    if (w == nullptr) {
        result = Refused("no " + Name(id));
        return nullptr;
    }
    if (!ShownWithin(w, dialog)) {
        result = Refused(Name(id) + " is hidden");
        return nullptr;
    }
    // IsEnabled is also false when a parent is disabled.
    if (!w->IsEnabled()) {
        result = Refused(Name(id) + " is disabled");
        return nullptr;
    }
    return w;
}

// Callers change the control first, so that handlers reading it find the new state. The id and the
// object are set because wx matches handlers by id and handlers may ask which control sent the
// event.
void Send(wxWindow* w, wxCommandEvent& event) {
    event.SetEventObject(w);
    event.SetId(w->GetId());
    w->GetEventHandler()->ProcessEvent(event);
}

// Compares the first column exactly, case included. Among rows with equal labels the first one is
// found; -1 means none.
long FindRow(wxListCtrl& list, const std::u16string& row) {
    wxString label = ToWx(row);
    for (long i = 0; i < list.GetItemCount(); ++i)
        if (list.GetItemText(i) == label) return i;
    return -1;
}

DriveResult SetOn(wxWindow* w, int id, bool on) {
    if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
        if (!on) return Refused("a radio button is cleared by choosing another");
        // SetValue sends no event for a radio button or a check box, so each branch builds the one
        // a click would send.
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON);
        event.SetInt(1);
        Send(w, event);
        return {};
    }
    if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
        check->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX);
        event.SetInt(on ? 1 : 0);
        Send(w, event);
        return {};
    }
    return Refused(Name(id) + " is neither a radio button nor a check box");
}

}  // namespace

DriveResult SetControlText(wxWindow& dialog, int id, const std::u16string& text) {
    DriveResult result;
    wxWindow* w = Usable(dialog, id, result);
    if (w == nullptr) return result;
    if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
        if (combo->HasFlag(wxCB_READONLY)) return Refused(Name(id) + " takes no typing");
        combo->SetValue(ToWx(text));  // fires the edit change
        return {};
    }
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
        if (!edit->IsEditable()) return Refused(Name(id) + " is read-only");
        // SetValue, unlike ChangeValue, sends the text event that typing would cause.
        edit->SetValue(ToWx(text));
        return {};
    }
    return Refused(Name(id) + " is not an edit box");
}

DriveResult ChooseEntry(wxWindow& dialog, int id, const std::u16string& text) {
    DriveResult result;
    wxWindow* w = Usable(dialog, id, result);
    if (w == nullptr) return result;
    // These two have no entries, so the text is a state. "off" passes this test for a radio button
    // too and is then refused by SetOn.
    if (dynamic_cast<wxRadioButton*>(w) || dynamic_cast<wxCheckBox*>(w)) {
        if (text != u"on" && text != u"off") return Refused(Name(id) + " is chosen with on or off");
        return SetOn(w, id, text == u"on");
    }
    // Covers both wxComboBox and wxChoice, which share this base. The entry must match in case as
    // well.
    if (auto* choice = dynamic_cast<wxItemContainer*>(w)) {
        int index = choice->FindString(ToWx(text), true);
        if (index == wxNOT_FOUND) return Refused(Name(id) + " has no entry '" + Utf8Of(text) + "'");
        if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
            combo->SetSelection(index);
        } else if (auto* plain = dynamic_cast<wxChoice*>(w)) {
            plain->SetSelection(index);
        }
        // Selecting from code is silent, so the event is sent by hand with the index and text a
        // handler would expect from the user's choice.
        wxCommandEvent event(dynamic_cast<wxComboBox*>(w) ? wxEVT_COMBOBOX : wxEVT_CHOICE);
        event.SetInt(index);
        event.SetString(ToWx(text));
        Send(w, event);
        return {};
    }
    if (auto* list = dynamic_cast<wxListCtrl*>(w)) {
        long row = FindRow(*list, text);
        if (row < 0) return Refused(Name(id) + " has no row '" + Utf8Of(text) + "'");
        // The list reports this selection change itself, so no event is built here. The second
        // argument is the mask of the states to change.
        list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        return {};
    }
    return Refused(Name(id) + " has no entries");
}

DriveResult CheckRow(wxWindow& dialog, int id, const std::u16string& row, bool on) {
    DriveResult result;
    wxWindow* w = Usable(dialog, id, result);
    if (w == nullptr) return result;
    auto* list = dynamic_cast<wxListCtrl*>(w);
    if (list == nullptr || !list->HasCheckBoxes()) return Refused(Name(id) + " is not a check list");
    long index = FindRow(*list, row);
    if (index < 0) return Refused(Name(id) + " has no row '" + Utf8Of(row) + "'");
    // A row already in the wanted state is a success and fires nothing.
    if (list->IsItemChecked(index) == on) return {};
    list->CheckItem(index, on);
    // CheckItem has run the dialog's handlers by now. One that set the row back is noticed by
    // reading the state again.
    if (list->IsItemChecked(index) != on)
        return Refused("the dialog refused to " + std::string(on ? "check" : "uncheck") + " '" + Utf8Of(row) + "'");
    return {};
}

DriveResult ClickControl(wxWindow& dialog, int id) {
    DriveResult result;
    wxWindow* w = Usable(dialog, id, result);
    if (w == nullptr) return result;
    // A click flips a check box but can only turn a radio button on, even one that is on already;
    // both go through SetOn for their events.
    if (auto* check = dynamic_cast<wxCheckBox*>(w)) return SetOn(w, id, !check->GetValue());
    if (dynamic_cast<wxRadioButton*>(w)) return SetOn(w, id, true);
    if (dynamic_cast<wxButton*>(w)) {
        wxCommandEvent event(wxEVT_BUTTON);
        // The handlers run inside this call, so a button that opens a modal dialog returns here
        // after that dialog has closed.
        Send(w, event);
        return {};
    }
    return Refused(Name(id) + " cannot be clicked");
}

DriveResult ActivateRow(wxWindow& dialog, int id, const std::u16string& row) {
    DriveResult result;
    wxWindow* w = Usable(dialog, id, result);
    if (w == nullptr) return result;
    auto* list = dynamic_cast<wxListCtrl*>(w);
    if (list == nullptr) return Refused(Name(id) + " is not a list");
    long index = FindRow(*list, row);
    if (index < 0) return Refused(Name(id) + " has no row '" + Utf8Of(row) + "'");
    // Selected before the activation, as the first click of a double click does, so a handler that
    // asks the list for its selection gets this row.
    list->SetItemState(index, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
    event.m_itemIndex = index;
    event.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(event);
    return {};
}

namespace {

// Appends the children in creation order, a group box ahead of its contents.
void Describe(wxWindow& dialog, wxWindow* parent, std::vector<ControlState>& out) {
    for (wxWindow* w : parent->GetChildren()) {
        // Ids that wx hands out itself are negative, so windows created without an id are left
        // out, as are top-level windows owned by the dialog. Their children are not visited
        // either.
        if (w->GetId() <= 0 || w->IsTopLevel()) continue;
        ControlState s;
        s.id = FromWxId(w->GetId());
        s.enabled = w->IsEnabled();
        s.visible = ShownWithin(w, dialog);
        // A control in a group box has a position relative to the box, so the rectangle goes
        // through screen coordinates to become relative to the dialog.
        s.rect = wxRect(dialog.ScreenToClient(w->GetScreenPosition()), w->GetSize());
        bool container = false;
        if (auto* rich = dynamic_cast<wxRichTextCtrl*>(w)) {
            s.kind = "richedit";
            s.text = FromWx(rich->GetValue());
        } else if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
            // Tested ahead of wxChoice because under GTK wxComboBox derives from it, and the
            // choice branch would lose typed text that matches no entry.
            s.kind = "combo";
            s.text = FromWx(combo->GetValue());
            for (unsigned i = 0; i < combo->GetCount(); ++i) s.items.push_back(FromWx(combo->GetString(i)));
            if (combo->GetSelection() != wxNOT_FOUND) s.selected = combo->GetSelection();
        } else if (auto* choice = dynamic_cast<wxChoice*>(w)) {
            s.kind = "combo";
            s.text = FromWx(choice->GetStringSelection());
            for (unsigned i = 0; i < choice->GetCount(); ++i) s.items.push_back(FromWx(choice->GetString(i)));
            if (choice->GetSelection() != wxNOT_FOUND) s.selected = choice->GetSelection();
        } else if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
            s.kind = "edit";
            s.text = FromWx(edit->GetValue());
        } else if (auto* list = dynamic_cast<wxListCtrl*>(w)) {
            s.kind = "list";
            for (long i = 0; i < list->GetItemCount(); ++i) {
                // Cells are joined by tabs: "Name" and "12" give one item, "Name", tab, "12". The
                // actions look a row up by its first cell alone.
                std::u16string row = FromWx(list->GetItemText(i));
                for (int c = 1; c < list->GetColumnCount(); ++c) {
                    row += u'\t';
                    row += FromWx(list->GetItemText(i, c));
                }
                s.items.push_back(row);
                // Runs parallel to items, and stays empty for a list without check boxes.
                if (list->HasCheckBoxes()) s.checkedRows.push_back(list->IsItemChecked(i));
            }
            // With several rows selected this is the first of them; with none, selected stays
            // unset.
            long selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
            if (selected >= 0) s.selected = static_cast<int>(selected);
        } else if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
            s.kind = "radio";
            // GetLabelText drops the mnemonic marks, so "&Open" reads "Open".
            s.text = FromWx(radio->GetLabelText());
            s.checked = radio->GetValue();
        } else if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
            s.kind = "check";
            s.text = FromWx(check->GetLabelText());
            s.checked = check->GetValue();
        } else if (auto* button = dynamic_cast<wxButton*>(w)) {
            s.kind = "button";
            s.text = FromWx(button->GetLabelText());
        } else if (auto* box = dynamic_cast<wxStaticBox*>(w)) {
            s.kind = "group";
            s.text = FromWx(box->GetLabelText());
            container = true;
        } else if (auto* label = dynamic_cast<wxStaticText*>(w)) {
            s.kind = "static";
            s.text = FromWx(label->GetLabelText());
        } else if (dynamic_cast<wxTreeCtrl*>(w)) {
            s.kind = "tree";
        } else {
            // A window of another class is skipped together with its children.
            continue;
        }
        out.push_back(std::move(s));
        // The flag is needed because s has been moved from by now.
        if (container) Describe(dialog, w, out);
    }
}

}  // namespace

std::vector<ControlState> DescribeControls(wxWindow& dialog) {
    std::vector<ControlState> out;
    Describe(dialog, &dialog, out);
    return out;
}

int FirstListId(wxWindow& dialog) {
    // Hidden and disabled lists count too, so the id found may still be refused by an action.
    for (const ControlState& s : DescribeControls(dialog))
        if (s.kind == "list") return s.id;
    return 0;
}

}  // namespace toolkit
