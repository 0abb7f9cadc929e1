/*
 * Shows an adapter's property sheet as a wx frame and drives the module's pages through the Win32
 * property-sheet protocol. Each page handle gets an empty container panel; the page's callback
 * fills it when its tab is first selected, and from then on the page is sent notifications. OK,
 * Cancel, Escape and the window's close button all end in Finish, which notifies the pages,
 * releases them, tells the host and destroys the frame. The General page is tab 0 and has no
 * handle, so tab numbers run one ahead of the indexes in dynamic_.
 */
#include "host/property_sheet.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "host/sheet_size.h"
#include "platform/guid.h"
#include "toolkit/keyboard.h"
#include "toolkit/property_page.h"
#include "toolkit/window_handle.h"
#include "toolkit/wx_text.h"

namespace host {

using toolkit::ToWx;

// The tabs are added before the notebook's events are bound, so building the sheet activates no
// page.
PropertySheet::PropertySheet(const AdapterDevice& adapter, std::vector<win::HPROPSHEETPAGE> pages)
    : wxFrame(nullptr, wxID_ANY, ToWx(adapter.name) + " Properties", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE) {
    auto* root = new wxPanel(this);
    notebook_ = new wxNotebook(root, wxID_ANY);
    AddGeneralPage(adapter);
    for (auto handle : pages) AddDynamicPage(handle);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(root, wxID_OK, "&OK");
    auto* cancel = new wxButton(root, wxID_CANCEL, "&Cancel");
    auto* help = new wxButton(root, wxID_HELP, "&Help");
    buttons->Add(ok, 0, wxRIGHT, 8);
    buttons->Add(cancel, 0, wxRIGHT, 8);
    buttons->Add(help, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook_, 1, wxEXPAND | wxALL, 8);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    root->SetSizer(sizer);

    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(true); });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(false); });
    help->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Help(); });
    // The event is not skipped, so the frame goes away through Finish rather than through wx's own
    // close handling.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(false); });
    Bind(wxEVT_CHAR_HOOK, &PropertySheet::OnCharHook, this);
    // A page answers PSN_KILLACTIVE with nonzero to stay in front. Leaving the General page, or
    // one not yet created, asks nobody.
    notebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
        DynamicPage* old = PageAt(event.GetOldSelection());
        if (old && old->created && Notify(*old, win::PSN_KILLACTIVE) != 0) event.Veto();
    });
    notebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) { Activate(event.GetSelection()); });

    root->Fit();
    wxSize best = root->GetBestSize();
    SetClientSize(best);
    SetMinClientSize(best);
    // The size the user last gave the sheet, else the smallest until a page asks for more.
    if (std::optional<wxSize> kept = LoadSheetSize()) {
        wxRect screen = ScreenArea();
        // The upper bound is raised to at least best, because std::clamp needs its bounds in
        // order. With best.x 400 and a screen 1000 wide, a kept width of 1500 becomes 1000; on a
        // screen 300 wide it becomes 400.
        SetClientSize(std::clamp(kept->x, best.x, std::max(best.x, screen.width)),
                      std::clamp(kept->y, best.y, std::max(best.y, screen.height)));
        kept_ = true;
    }
    // The last size set by code rather than by the user. Widen and Finish take any other client
    // size to be the user's choice, so code that resizes the sheet must update this too.
    chosen_ = GetClientSize();
    Bind(toolkit::EVT_ZV_PAGE_WANTS_WIDTH, [this](wxCommandEvent& event) { Widen(event.GetInt()); });
}

// The largest client area that fits on the sheet's display, measured as the display's area less
// the frame's borders and title. A window not yet on any display is measured against the first.
wxRect PropertySheet::ScreenArea() const {
    int display = wxDisplay::GetFromWindow(this);
    wxRect area = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetClientArea();
    // What the window manager adds around the client area.
    wxSize frame = GetSize() - GetClientSize();
    return wxRect(area.GetPosition(), area.GetSize() - frame);
}

// Grows the sheet by the pixels a page asks for, and never shrinks it.
void PropertySheet::Widen(int extra) {
    // A size the user chose stays; the screen is the limit.
    if (kept_ || GetClientSize() != chosen_ || extra <= 0) return;
    // With chosen_.x 500, extra 100 and a screen 560 wide, the width becomes 560. On a screen 480
    // wide the limit is raised to 500, so nothing changes.
    int width = std::min(chosen_.x + extra, std::max(chosen_.x, ScreenArea().width));
    if (width == chosen_.x) return;
    // Notes the width the shown page should reach, for Settled to wait on. The page gains as much
    // as the sheet: a container 480 wide in a sheet going from 500 to 560 is expected at 540.
    if (DynamicPage* shown = PageAt(notebook_->GetSelection())) {
        widening_ = shown->container;
        wideningTo_ = shown->container->GetSize().x + width - chosen_.x;
        wideningUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    }
    SetClientSize(width, chosen_.y);
    Layout();
    chosen_ = GetClientSize();
    // Kept on the screen: a sheet that grew past its right edge moves left.
    wxRect screen = wxDisplay(std::max(0, wxDisplay::GetFromWindow(this))).GetClientArea();
    wxRect rect = GetRect();
    // GetRight is the last pixel inside the rectangle, hence the + 1: with a right edge of 999 and
    // a sheet 300 wide, x becomes 700. The max keeps the left edge on the screen when the sheet is
    // wider than it.
    if (rect.GetRight() > screen.GetRight()) Move(std::max(screen.x, screen.GetRight() - rect.width + 1), rect.y);
}

// Meant to be polled, as the host does before it runs a script or takes a picture.
bool PropertySheet::Settled() {
    // GTK gives the page its new width when it next handles events.
    if (widening_ == nullptr) return true;
    // The deadline lets the caller go on even if the page never reaches the expected width.
    if (widening_->GetSize().x >= wideningTo_ || std::chrono::steady_clock::now() >= wideningUntil_)
        widening_ = nullptr;
    return widening_ == nullptr;
}

// Does nothing after Finish, which has already emptied dynamic_; it matters for a frame deleted
// another way.
PropertySheet::~PropertySheet() {
    ReleasePages();
}

void PropertySheet::OnCharHook(wxKeyEvent& event) {
    int code = event.GetKeyCode();
    bool plain = !event.HasAnyModifiers();
    // As in a dialog: Escape cancels, Enter presses the focused button or else OK, and Alt with a
    // letter acts on the control of that mnemonic on the page shown.
    if (code == WXK_ESCAPE && plain) {
        Finish(false);
        return;
    }
    // A key handled here or in the branches around it is not skipped, so the focused control does
    // not see it as well.
    if (toolkit::HandleMnemonicKey(*this, event)) return;
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && plain) {
        if (auto* button = dynamic_cast<wxButton*>(FindFocus())) {
            toolkit::PressButton(*button);
        } else {
            Finish(true);
        }
        return;
    }
    event.Skip();
}

// Must run before any AddDynamicPage, since PageAt counts on this page being tab 0.
void PropertySheet::AddGeneralPage(const AdapterDevice& adapter) {
    auto* page = new wxPanel(notebook_);
    auto* grid = new wxFlexGridSizer(2, wxSize(12, 8));
    auto row = [&](const char* label, const std::u16string& value) {
        grid->Add(new wxStaticText(page, wxID_ANY, label));
        // Hardware ids carry '&', which a label would take for a mnemonic.
        grid->Add(new wxStaticText(page, wxID_ANY, wxControl::EscapeMnemonics(ToWx(value))));
    };
    row("Adapter:", adapter.name);
    row("Hardware id:", adapter.hardwareId);
    row("Location:", adapter.location);
    row("Adapter id:", win::GuidToString(adapter.id));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 0, wxALL, 16);
    page->SetSizer(sizer);
    notebook_->AddPage(page, "General", true);
}

void PropertySheet::AddDynamicPage(win::HPROPSHEETPAGE handle) {
    win::PROPSHEETPAGEW* description = win::PropertySheetPageDescription(handle);
    auto* container = new wxPanel(notebook_, wxID_ANY);
    // The page's size is its template's; until created it is an empty panel of that size.
    container->SetMinSize(container->ConvertDialogToPixels(wxSize(351, 324)));
    // The title counts only when the flag is set and the pointer is not null.
    bool titled = (description->dwFlags & win::PSP_USETITLE) && description->pszTitle;
    wxString title = titled ? ToWx(description->pszTitle) : wxString("Page");
    // Pushed in the same order as the tabs are added; PageAt and PageWindow rely on the two
    // staying in step.
    dynamic_.push_back({handle, container});
    notebook_->AddPage(container, title, false);
}

// With three dynamic pages, tabs 1 to 3 give dynamic_[0] to dynamic_[2]; 0 and wxNOT_FOUND give
// null. The pointer lasts only until dynamic_ changes.
PropertySheet::DynamicPage* PropertySheet::PageAt(int index) {
    if (index < 1 || static_cast<std::size_t>(index) > dynamic_.size()) return nullptr;
    return &dynamic_[index - 1];
}

// Calls the page's dialog procedure directly and returns its result. The header lives on this
// stack frame, so a page may use it only during the call.
win::INT_PTR PropertySheet::Notify(DynamicPage& page, win::UINT code) {
    win::PROPSHEETPAGEW* description = win::PropertySheetPageDescription(page.handle);
    win::NMHDR header{toolkit::HandleOf(this), 0, code};
    return description->pfnDlgProc(toolkit::HandleOf(page.container), win::WM_NOTIFY, 0,
                                   reinterpret_cast<win::LPARAM>(&header));
}

void PropertySheet::Activate(int index) {
    DynamicPage* page = PageAt(index);
    if (page == nullptr || finished_) return;
    if (!page->created) {
        // The page's window is made the first time the page is shown.
        win::PROPSHEETPAGEW* description = win::PropertySheetPageDescription(page->handle);
        bool allowed = true;
        // A page without a callback is allowed. One whose callback returns 0 stays uncreated: it
        // gets no notifications and is asked again when its tab is next selected.
        if ((description->dwFlags & win::PSP_USECALLBACK) && description->pfnCallback)
            allowed = description->pfnCallback(toolkit::HandleOf(page->container), win::PSPCB_CREATE, description) != 0;
        if (!allowed) return;
        page->created = true;
        page->container->Layout();
    }
    // Sent each time the tab is selected, the first time only after the page's window has been
    // made.
    Notify(*page, win::PSN_SETACTIVE);
}

void PropertySheet::Help() {
    if (DynamicPage* current = PageAt(notebook_->GetSelection()); current && current->created)
        Notify(*current, win::PSN_HELP);
}

// Finds created pages only, so a null result can also mean that the page has not been shown yet.
wxWindow* PropertySheet::PageWindow(const wxString& title) const {
    for (std::size_t i = 0; i < dynamic_.size(); ++i)
        if (dynamic_[i].created && notebook_->GetPageText(i + 1) == title) return dynamic_[i].container;
    return nullptr;
}

bool PropertySheet::SelectPage(const wxString& title) {
    for (std::size_t i = 0; i < notebook_->GetPageCount(); ++i) {
        if (notebook_->GetPageText(i) == title) {
            // SetSelection raises the notebook's changing and changed events, so this creates and
            // activates the page just as a click does. The result says that the title exists, not
            // that the old page let go.
            notebook_->SetSelection(i);
            return true;
        }
    }
    return false;
}

wxString PropertySheet::PageTitles() const {
    wxString titles;
    for (std::size_t i = 0; i < notebook_->GetPageCount(); ++i) titles << (i ? " | " : "") << notebook_->GetPageText(i);
    return titles;
}

// Ends the sheet once; later calls return at the first test. On OK the page in front may refuse,
// which leaves the sheet open and unfinished. After that each created page is told to apply, or on
// a cancel to reset, while pages never shown hear nothing.
void PropertySheet::Finish(bool accepted) {
    if (finished_) return;
    if (accepted) {
        if (DynamicPage* current = PageAt(notebook_->GetSelection()); current && current->created)
            if (Notify(*current, win::PSN_KILLACTIVE) != 0) return;
        for (auto& page : dynamic_)
            if (page.created) Notify(page, win::PSN_APPLY);
    } else {
        for (auto& page : dynamic_)
            if (page.created) Notify(page, win::PSN_RESET);
    }
    // Set before the pages are released, so a tab change from here on activates nothing.
    finished_ = true;
    // A size the user chose is the one the sheet opens at next time.
    if (GetClientSize() != chosen_) SaveSheetSize(GetClientSize());
    ReleasePages();
    // Comes before Destroy so that the host can drop its pointer. Destroy only queues a frame for
    // deletion, which lets the event handler that led here return first.
    if (onFinished) onFinished();
    Destroy();
}

void PropertySheet::ReleasePages() {
    if (dynamic_.empty()) return;
    // The page windows go first; then each page is released through its callback.
    notebook_->DeleteAllPages();
    // The handles are still needed up to this point, because Notify and Activate look up the page
    // description through them.
    for (auto& page : dynamic_) win::DestroyPropertySheetPage(page.handle);
    dynamic_.clear();
}

}  // namespace host
