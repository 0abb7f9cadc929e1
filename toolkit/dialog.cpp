#include "toolkit/dialog.h"

#include <algorithm>

#include <wx/button.h>

#include "toolkit/interaction.h"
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
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, ToWxId(IDOK));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, ToWxId(IDCANCEL));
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

wxWindow* CDialog::GetDlgItem(int id) const { return FindWindow(ToWxId(id)); }

void CDialog::EnableItem(int id, bool enable) {
    if (wxWindow* item = GetDlgItem(id)) item->Enable(enable);
}

void CDialog::FocusItem(int id) {
    focused_ = id;
    if (wxWindow* item = GetDlgItem(id)) item->SetFocus();
}

const std::vector<CDialog*>& CDialog::Running() { return RunningDialogs(); }

bool CDialog::OnInitDialog() {
    TransferDataToWindow();
    return true;
}

void CDialog::OnOK() {
    if (TransferDataFromWindow()) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        OnCancel();
        return;
    }
    event.Skip();
}

}  // namespace toolkit
