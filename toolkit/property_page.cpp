#include "toolkit/property_page.h"

#include <wx/toplevel.h>

#include <map>

#include "toolkit/dialog_builder.h"
#include "toolkit/ids.h"
#include "toolkit/window_handle.h"

namespace toolkit {

wxDEFINE_EVENT(EVT_ZV_PAGE_WANTS_WIDTH, wxCommandEvent);

void AskSheetForWidth(wxWindow& page, int extra) {
    wxWindow* sheet = wxGetTopLevelParent(&page);
    if (sheet == nullptr || extra <= 0) return;
    // At once, so that the page is at its new size when the refresh that measured it ends.
    wxCommandEvent event(EVT_ZV_PAGE_WANTS_WIDTH);
    event.SetInt(extra);
    sheet->GetEventHandler()->ProcessEvent(event);
}

namespace {
std::map<wxWindow*, CPropertyPage*>& Attached() {
    static std::map<wxWindow*, CPropertyPage*> pages;
    return pages;
}
}  // namespace

CPropertyPage::CPropertyPage(const DialogTemplate* dialog) : dialog_(dialog) {
    m_psp.dwSize = sizeof(win::PROPSHEETPAGEW);
    // Without a caption of its own the page is titled by its template.
    m_psp.dwFlags = dialog && dialog->caption ? win::PSP_USETITLE : win::PSP_DEFAULT;
    m_psp.pszTitle = dialog ? dialog->caption : nullptr;
    m_psp.pszTemplate = dialog ? static_cast<win::UINT_PTR>(dialog->id) : 0;
    m_psp.pfnDlgProc = &CPropertyPage::PageDialogProc;
    m_psp.pfnCallback = &CPropertyPage::PropPageCallback;
    // PropPageCallback casts this back to a page, so the page must still live when the sheet
    // creates its window.
    m_psp.lParam = reinterpret_cast<win::LPARAM>(this);
}

CPropertyPage::~CPropertyPage() {
    // OnDestroyWindow is not called on this path: the derived part of the page is already gone.
    Detach();
}

int CPropertyPage::TemplateId() const {
    return dialog_ ? dialog_->id : 0;
}

wxWindow* CPropertyPage::GetDlgItem(int id) const {
    // Templates carry system ids and windows carry wx ids: 0xE801 is looked up as 0x5801.
    return window_ ? window_->FindWindow(ToWxId(id)) : nullptr;
}

wxWindow* CPropertyPage::GetParent() const {
    return window_ ? wxGetTopLevelParent(window_) : nullptr;
}

bool CPropertyPage::OnInitDialog() {
    return true;
}
bool CPropertyPage::OnSetActive() {
    return true;
}
bool CPropertyPage::OnKillActive() {
    return true;
}
void CPropertyPage::OnCancel() {}
bool CPropertyPage::OnApply() {
    return true;
}
void CPropertyPage::OnDestroyWindow() {}
void CPropertyPage::OnHelp() {}

void CPropertyPage::Attach(wxWindow* container) {
    window_ = container;
    // The window is recorded before the controls are built, so that GetDlgItem and FromWindow
    // already work in OnInitDialog.
    Attached()[container] = this;
    // The sheet owns the window: when it goes, the page forgets it.
    container->Bind(wxEVT_DESTROY, &CPropertyPage::OnWindowDestroyed, this);
    if (dialog_) BuildControls(container, *dialog_, &controlFactory_);
    OnInitDialog();
}

void CPropertyPage::OnWindowDestroyed(wxWindowDestroyEvent& event) {
    // Children report their own destruction here too: only the container's counts.
    if (event.GetEventObject() == window_) {
        // This must come before Detach, which clears `window_` and would leave GetDlgItem
        // answering null.
        OnDestroyWindow();
        Detach();
    }
    event.Skip();
}

void CPropertyPage::Detach() {
    // Detach may run twice, once at the window's end and again from the destructor; the second run
    // stops here.
    if (window_ == nullptr) return;
    // A page that goes first must not hear of its window's end.
    window_->Unbind(wxEVT_DESTROY, &CPropertyPage::OnWindowDestroyed, this);
    Attached().erase(window_);
    window_ = nullptr;
}

CPropertyPage* CPropertyPage::FromWindow(wxWindow* window) {
    auto it = Attached().find(window);
    return it == Attached().end() ? nullptr : it->second;
}

win::UINT CPropertyPage::PropPageCallback(win::HWND hwnd, win::UINT msg, win::PROPSHEETPAGEW* page) {
    // On release the page object may already be gone: touch nothing of it.
    if (msg != win::PSPCB_CREATE || page == nullptr) return 0;
    auto* self = reinterpret_cast<CPropertyPage*>(page->lParam);
    if (self == nullptr || hwnd == nullptr) return 0;
    self->Attach(WindowOf(hwnd));
    // For PSPCB_CREATE, 1 lets the page be created and 0 refuses it.
    return 1;
}

win::INT_PTR CPropertyPage::PageDialogProc(win::HWND hwnd, win::UINT msg, win::WPARAM, win::LPARAM lParam) {
    CPropertyPage* self = FromWindow(WindowOf(hwnd));
    // Without an attached page, before Attach or after Detach, a message counts as not handled.
    if (self == nullptr || msg != win::WM_NOTIFY) return 0;
    const auto* header = reinterpret_cast<const win::NMHDR*>(lParam);
    switch (header->code) {
        case win::PSN_SETACTIVE:
            // The refusal codes differ: -1 for becoming current, but 1 for leaving the page or
            // applying it.
            return self->OnSetActive() ? 0 : -1;
        case win::PSN_KILLACTIVE:
            return self->OnKillActive() ? 0 : 1;
        case win::PSN_RESET:
            self->OnCancel();
            return 0;
        case win::PSN_APPLY:
            return self->OnApply() ? 0 : 1;
        case win::PSN_HELP:
            self->OnHelp();
            return 0;
        default:
            return 0;
    }
}

}  // namespace toolkit
