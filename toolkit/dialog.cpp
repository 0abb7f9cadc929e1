#include "toolkit/dialog.h"

#include <algorithm>
#include <optional>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>

#include "toolkit/interaction.h"
#include "toolkit/keyboard.h"
#include "toolkit/wx_text.h"

namespace toolkit {

namespace {
std::vector<CDialog*>& RunningDialogs() {
    static std::vector<CDialog*> running;
    return running;
}
}  // namespace

CDialog::CDialog(wxWindow* parent, const DialogTemplate& dialog, const ControlFactory& factory) : template_(dialog) {
    wxDialog::Create(parent, wxID_ANY, ToWx(dialog.caption ? dialog.caption : u""), wxDefaultPosition, wxDefaultSize,
                     wxDEFAULT_DIALOG_STYLE);
    BuildLayout(this, dialog, &factory);
    CentreOnParent();
    // The dialog's own init runs in DoModal, before the interaction shows it: not again on show.
    Bind(wxEVT_INIT_DIALOG, [](wxInitDialogEvent&) {});
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, ToWxId(IDOK));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, ToWxId(IDCANCEL));
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    Bind(wxEVT_CHAR_HOOK, &CDialog::OnCharHook, this);
}

CDialog::~CDialog() {
    auto& running = RunningDialogs();
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
}

int CDialog::DoModal() {
    ended_ = false;
    endCode_ = IDCANCEL;
    OnInitDialog();
    RunningDialogs().push_back(this);
    GetInteraction().RunModal(*this);
    if (!ended_) OnCancel();
    // A handler that refused to close (a Cancel that asks) still ends the run here.
    if (!ended_) EndDialog(IDCANCEL);
    auto& running = RunningDialogs();
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
    return endCode_;
}

void CDialog::EndDialog(int code) {
    ended_ = true;
    endCode_ = code;
    if (IsModal()) {
        EndModal(code);
    } else {
        Hide();
    }
}

wxWindow* CDialog::GetDlgItem(int id) const {
    return FindWindow(ToWxId(id));
}

void CDialog::EnableItem(int id, bool enable) {
    if (wxWindow* item = GetDlgItem(id)) item->Enable(enable);
}

void CDialog::FocusItem(int id) {
    focused_ = id;
    if (wxWindow* item = GetDlgItem(id)) item->SetFocus();
}

const std::vector<CDialog*>& CDialog::Running() {
    return RunningDialogs();
}

bool CDialog::OnInitDialog() {
    TransferDataToWindow();
    return true;
}

void CDialog::OnOK() {
    if (TransferDataFromWindow()) EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

const ControlTemplate* CDialog::TemplateOf(const wxWindow* window) const {
    for (; window != nullptr && window != this; window = window->GetParent())
        for (const ControlTemplate& c : template_.controls)
            if (ToWxId(c.id) == window->GetId()) return &c;
    return nullptr;
}

void CDialog::OnCharHook(wxKeyEvent& event) {
    int code = event.GetKeyCode();
    if (code == WXK_ESCAPE && !event.HasAnyModifiers()) {
        OnCancel();
        return;
    }
    if (HandleMnemonicKey(*this, event)) return;
    if (code == WXK_SPACE && !event.HasAnyModifiers() && ToggleFocusedRow()) return;
    if (code == WXK_TAB && !event.ControlDown() && !event.AltDown() && MoveFocus(!event.ShiftDown())) return;
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
        OnReturn(event);
        return;
    }
    event.Skip();
}

bool CDialog::MoveFocus(bool forward) {
    // The template's tab stops that take the focus now, in its order: a group of radio buttons is
    // one stop, its checked button (else its first that is enabled). GTK's own order would also
    // stop at a combo's arrow.
    struct Stop {
        wxWindow* window;
        std::size_t first, last;  // the template entries it stands for
    };
    auto shown = [this](wxWindow* w) {
        for (; w != nullptr && w != this; w = w->GetParent())
            if (!w->IsShown()) return false;
        return w == this;
    };
    const std::vector<ControlTemplate>& controls = template_.controls;
    std::vector<Stop> stops;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlTemplate& c = controls[i];
        std::size_t last = i;
        wxWindow* window = GetDlgItem(c.id);
        if (c.kind == ControlKind::RadioButton) {
            window = nullptr;
            for (std::size_t j = i; j < controls.size() && controls[j].kind == ControlKind::RadioButton &&
                                    (j == i || !(controls[j].styles & style::kGroup));
                 ++j) {
                last = j;
                auto* radio = dynamic_cast<wxRadioButton*>(GetDlgItem(controls[j].id));
                if (radio == nullptr || !radio->IsEnabled()) continue;
                if (window == nullptr || radio->GetValue()) window = radio;
            }
        }
        bool stop = (c.styles & style::kTabStop) && window != nullptr && window->IsEnabled() && shown(window) &&
                    window->AcceptsFocus();
        if (stop) stops.push_back({window, i, last});
        i = last;
    }
    if (stops.empty()) return false;
    // Where the focus is, by its place in the template (a control that is no stop has one too).
    std::optional<std::size_t> at;
    if (const ControlTemplate* c = TemplateOf(FindFocus())) at = static_cast<std::size_t>(c - controls.data());
    std::size_t next = forward ? 0 : stops.size() - 1;
    if (at) {
        if (forward) {
            auto it = std::find_if(stops.begin(), stops.end(), [&](const Stop& s) { return s.first > *at; });
            next = it == stops.end() ? 0 : static_cast<std::size_t>(it - stops.begin());
        } else {
            auto it = std::find_if(stops.rbegin(), stops.rend(), [&](const Stop& s) { return s.last < *at; });
            next = it == stops.rend() ? stops.size() - 1 : static_cast<std::size_t>(stops.rend() - it - 1);
        }
    }
    stops[next].window->SetFocus();
    return true;
}

bool CDialog::ToggleFocusedRow() {
    // Space ticks or clears the focused row of a check list (the first when none has the focus).
    auto* list = dynamic_cast<wxListCtrl*>(FindFocus());
    if (list == nullptr || !list->HasCheckBoxes() || list->GetItemCount() == 0) return false;
    long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (row < 0) {
        row = 0;
        list->SetItemState(row, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED,
                           wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
    }
    list->CheckItem(row, !list->IsItemChecked(row));
    return true;
}

void CDialog::OnReturn(wxKeyEvent& event) {
    wxWindow* focus = FindFocus();
    // A focused button is pressed; a control that wants Enter (a list whose rows it opens) has it.
    if (auto* button = dynamic_cast<wxButton*>(focus); button && button->IsEnabled() && TemplateOf(focus)) {
        PressButton(*button);
        return;
    }
    if (const ControlTemplate* c = TemplateOf(focus); c && (c->styles & style::kWantReturn)) {
        event.Skip();
        return;
    }
    // Otherwise the default button, when it can be pressed, as GTK would after a delay.
    for (const ControlTemplate& c : template_.controls) {
        if (!(c.styles & style::kDefaultButton)) continue;
        if (wxWindow* button = GetDlgItem(c.id); button && button->IsEnabled()) PressButton(*button);
        return;
    }
    OnOK();
}

}  // namespace toolkit
