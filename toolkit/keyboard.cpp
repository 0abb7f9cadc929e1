/*
 * Finds the control an Alt+letter key means and acts on it, and checks and publishes the same
 * pairing of labels with controls. Collect flattens a window's children into one list, and the
 * other functions work on positions in it, because a label's control is found by looking at what
 * follows the label. HandleMnemonicKey picks the match and passes its index to Act, which presses,
 * toggles or chooses it, or asks LabelledControl where the focus goes. InputsWithoutLetter runs
 * that search with looser conditions, while LinkLabels has a forward scan of its own.
 */
#include "toolkit/keyboard.h"

#include <map>
#include <set>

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

#include "toolkit/gtk_access.h"
#include "toolkit/ids.h"

namespace toolkit {

namespace {

// Every window of `top` in creation order, depth first (the order of the templates).
void Collect(wxWindow* parent, std::vector<wxWindow*>& out) {
    for (wxWindow* child : parent->GetChildren()) {
        // An owned dialog is also a child in wx, but it is a separate window: it and all its
        // controls stay out of the list.
        if (child->IsTopLevel()) continue;
        out.push_back(child);
        Collect(child, out);
    }
}

// The walk stops before `top`, so its own visibility does not count: controls of a dialog not yet
// opened pass unless something between hides them.
bool ShownWithin(const wxWindow* w, const wxWindow& top) {
    for (; w != nullptr && w != &top; w = w->GetParent())
        if (!w->IsShown()) return false;
    return true;
}

bool IsLabel(const wxWindow* w) {
    return dynamic_cast<const wxStaticText*>(w) || dynamic_cast<const wxStaticBox*>(w);
}

bool IsLabelled(const wxWindow* w) {
    return IsLabel(w) || dynamic_cast<const wxButton*>(w) || dynamic_cast<const wxCheckBox*>(w) ||
           dynamic_cast<const wxRadioButton*>(w);
}

bool Within(const wxWindow* w, const wxWindow* ancestor) {
    for (; w != nullptr; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}

bool TakesNow(const wxWindow* w, const wxWindow& top) {
    return !IsLabel(w) && w->AcceptsFocus() && w->IsEnabled() && ShownWithin(w, top);
}

// The control a label or group box stands for: inside a group box its first control that takes
// the focus, else the first after the label, before the next label.
wxWindow* LabelledControl(const std::vector<wxWindow*>& all, std::size_t at, wxWindow& top, bool usableNow = true) {
    // With usableNow false the enabled and shown tests are left out, so a check of the whole
    // window also counts controls that are grayed or hidden at the moment.
    auto Takes = [usableNow](const wxWindow* w, const wxWindow& t) {
        return usableNow ? TakesNow(w, t) : !IsLabel(w) && w->AcceptsFocusFromKeyboard();
    };
    wxWindow* label = all[at];
    bool box = dynamic_cast<wxStaticBox*>(label) != nullptr;
    for (std::size_t i = at + 1; i < all.size(); ++i) {
        wxWindow* w = all[i];
        // For a box "&Mode" holding a check box "&Fast" and then an edit, the check box is passed
        // over and the edit returned. Labels inside the box do not end the search.
        if (box && Within(w, label)) {
            // A check box or button in the box has a letter of its own; the box's is for the rest.
            bool ownLetter = IsLabelled(w) && !dynamic_cast<wxRadioButton*>(w) && MnemonicOf(w->GetLabel()) != 0;
            if (Takes(w, top) && !ownLetter) return w;
            continue;
        }
        // Only a label with text ends the search; an empty one, such as a spacer or a picture
        // frame, is passed over.
        if (IsLabel(w) && !LabelText(*w).empty()) return nullptr;
        if (Within(w, label)) continue;
        if (Takes(w, top)) return w;
    }
    return nullptr;
}

// Object and id are filled in so that handlers bound by id match as for a real click. ProcessEvent
// runs them before it returns.
void Send(wxWindow& w, wxCommandEvent& event) {
    event.SetEventObject(&w);
    event.SetId(w.GetId());
    w.GetEventHandler()->ProcessEvent(event);
}

void Act(const std::vector<wxWindow*>& all, std::size_t at, wxWindow& top) {
    wxWindow* w = all[at];
    if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
        check->SetFocus();
        check->SetValue(!check->GetValue());
        // SetValue raises no event in wx, so without this one the handlers would not learn of the
        // change. It follows SetValue so that they read the new state.
        wxCommandEvent event(wxEVT_CHECKBOX);
        event.SetInt(check->GetValue() ? 1 : 0);
        Send(*check, event);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
        radio->SetFocus();
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON);
        event.SetInt(1);
        Send(*radio, event);
    } else if (dynamic_cast<wxButton*>(w)) {
        PressButton(*w);
    } else if (wxWindow* target = LabelledControl(all, at, top)) {
        target->SetFocus();
    }
}

}  // namespace

// InputsWithoutLetter compares these names as strings, so renaming a kind here means changing it
// there too.
std::string KindOf(const wxWindow* w) {
    if (dynamic_cast<const wxRichTextCtrl*>(w)) return "richedit";
    if (dynamic_cast<const wxComboBox*>(w) || dynamic_cast<const wxChoice*>(w)) return "combo";
    if (dynamic_cast<const wxTextCtrl*>(w)) return "edit";
    if (dynamic_cast<const wxListCtrl*>(w)) return "list";
    if (dynamic_cast<const wxRadioButton*>(w)) return "radio";
    if (dynamic_cast<const wxCheckBox*>(w)) return "check";
    if (dynamic_cast<const wxButton*>(w)) return "button";
    if (dynamic_cast<const wxStaticBox*>(w)) return "group";
    if (dynamic_cast<const wxStaticText*>(w)) return "static";
    if (dynamic_cast<const wxTreeCtrl*>(w)) return "tree";
    return "";
}

// In "Save && E&xit" the doubled '&' is a literal one and is skipped as a pair, so the result is
// 'x'. The bound i + 1 < length() makes an empty label or a trailing '&' give 0.
wxChar MnemonicOf(const wxString& label) {
    for (std::size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] != '&') continue;
        if (label[i + 1] == '&') {
            ++i;
            continue;
        }
        return wxTolower(label[i + 1]);
    }
    return 0;
}

wxString LabelText(const wxWindow& window) {
    if (auto* control = dynamic_cast<const wxControl*>(&window)) return control->GetLabelText();
    return window.GetLabel();
}

void PressButton(wxWindow& button) {
    wxCommandEvent event(wxEVT_BUTTON);
    Send(button, event);
}

bool HandleMnemonicKey(wxWindow& top, const wxKeyEvent& event) {
    // The modifiers must be exactly Alt; with Ctrl or Shift held as well the key is left to
    // others.
    if (event.GetModifiers() != wxMOD_ALT) return false;
    int code = event.GetKeyCode();
    // Arrows, function keys and the like have wx codes above 127, so the range is tested before
    // the character class. Digits can be mnemonics too.
    if (code > 127 || !wxIsalnum(code)) return false;
    wxChar key = wxTolower(code);
    std::vector<wxWindow*> all;
    Collect(&top, all);
    for (std::size_t i = 0; i < all.size(); ++i) {
        wxWindow* w = all[i];
        // If two shown controls share a letter, the first created wins. Hidden ones are passed
        // over, so panels shown in turn can reuse letters.
        if (!IsLabelled(w) || !ShownWithin(w, top) || MnemonicOf(w->GetLabel()) != key) continue;
        // A grayed control keeps its letter: the key does nothing rather than something else.
        if (w->IsEnabled()) Act(all, i, top);
        return true;
    }
    return false;
}

std::vector<MnemonicClash> MnemonicClashes(wxWindow& top) {
    std::vector<wxWindow*> all;
    Collect(&top, all);
    // "&Open" and "&Options" both go under 'o' and make one clash. Labels without a mnemonic give
    // 0 and are not entered, so they cannot clash with each other.
    std::map<wxChar, std::vector<wxString>> byLetter;
    for (wxWindow* w : all)
        if (IsLabelled(w))
            if (wxChar letter = MnemonicOf(w->GetLabel())) byLetter[letter].push_back(w->GetLabel());
    std::vector<MnemonicClash> clashes;
    for (auto& [letter, labels] : byLetter)
        if (labels.size() > 1) clashes.push_back({letter, labels});
    return clashes;
}

std::vector<std::string> InputsWithoutLetter(wxWindow& top) {
    std::vector<wxWindow*> all;
    Collect(&top, all);
    // A set, since a group box and a label inside it may lead to the same control.
    std::set<wxWindow*> reached;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (IsLabel(all[i]) && MnemonicOf(all[i]->GetLabel()) != 0)
            if (wxWindow* target = LabelledControl(all, i, top, false)) reached.insert(target);
    std::vector<std::string> missing;
    for (wxWindow* w : all) {
        std::string kind = KindOf(w);
        bool input = kind == "edit" || kind == "combo" || kind == "list" || kind == "tree";
        if (input && w->AcceptsFocusFromKeyboard() && reached.count(w) == 0)
            missing.push_back(kind + " " + std::to_string(FromWxId(w->GetId())));
    }
    return missing;
}

void LinkLabels(wxWindow& top) {
#ifdef __WXGTK__
    using SetMnemonicWidget = void (*)(void* label, void* widget);
    // Looked up on the first call and kept, even when null; labels then stay unlinked.
    static const auto link = GtkSymbol<SetMnemonicWidget>("gtk_label_set_mnemonic_widget");
    if (link == nullptr) return;
    std::vector<wxWindow*> all;
    Collect(&top, all);
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto* label = dynamic_cast<wxStaticText*>(all[i]);
        if (label == nullptr || LabelText(*label).empty() || label->m_widget == nullptr) continue;
        // The control after it, before the next label, whether or not it is usable yet.
        wxWindow* target = nullptr;
        for (std::size_t k = i + 1; k < all.size() && target == nullptr; ++k) {
            if (IsLabel(all[k]) && !LabelText(*all[k]).empty()) break;
            if (!IsLabel(all[k]) && all[k]->AcceptsFocus() && !all[k]->IsTopLevel()) target = all[k];
        }
        // GetConnectWidget gives the inner widget that takes the input, where m_widget may be only
        // a container around it, such as a scrolled window.
        if (target != nullptr) link(label->m_widget, target->GetConnectWidget());
    }
#else
    (void)top;
#endif
}

}  // namespace toolkit
