// The toolkit's property page: a page object, its PROPSHEETPAGE description and its window.
//
// The sheet creates a container window for the page and calls the page's callback with
// PSPCB_CREATE; the toolkit callback attaches the page object to that window and builds the
// page's controls from its template. Page notifications arrive through the dialog procedure.
#pragma once

#include <wx/event.h>
#include <wx/window.h>

#include "platform/propsheet.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/dialog_template.h"

namespace toolkit {

// A page asks the sheet for more width so that what it shows is not cut: the event's int is the
// extra width in pixels. The sheet may give less (the screen ends) or none (the user chose a size).
wxDECLARE_EVENT(EVT_ZV_PAGE_WANTS_WIDTH, wxCommandEvent);
void AskSheetForWidth(wxWindow& page, int extra);

class CPropertyPage {
public:
    // `dialog` is the page's template (its controls and size); it must outlive the page.
    explicit CPropertyPage(const DialogTemplate* dialog);
    virtual ~CPropertyPage();
    CPropertyPage(const CPropertyPage&) = delete;
    CPropertyPage& operator=(const CPropertyPage&) = delete;

    // The description handed to CreatePropertySheetPageW (lParam: this page; pfnCallback: the toolkit's).
    win::PROPSHEETPAGEW m_psp{};

    // The page window, or null before the sheet created it (and after the sheet destroyed it).
    wxWindow* GetWindow() const { return window_; }
    // The control with that template id (a system id), or null.
    wxWindow* GetDlgItem(int id) const;
    // The property sheet's window.
    wxWindow* GetParent() const;
    int TemplateId() const;

    // Dialog initialisation, after the controls exist.
    virtual bool OnInitDialog();
    // The page becomes the current page; false refuses.
    virtual bool OnSetActive();
    // The page stops being current; false keeps it.
    virtual bool OnKillActive();
    // The sheet was cancelled.
    virtual void OnCancel();
    // OK or Apply.
    virtual bool OnApply();
    // The sheet's Help.
    virtual void OnHelp();
    // The page window is being destroyed, its controls still exist: stop whatever works on them
    // (threads, posting, timers). May run more than once; the default does nothing.
    virtual void OnDestroyWindow();

    // What a driver of the sheet (the host's script runner) may ask of a page: whether it has
    // work in hand (busy, or a refresh requested and not yet run), and how many refreshes it has
    // started and finished (in order: one runs at a time). A page without such work answers idle
    // and 0.
    virtual bool IsWorking() const { return false; }
    virtual unsigned RefreshesStarted() const { return 0; }
    virtual unsigned RefreshesDone() const { return 0; }

    // The toolkit's own page callback and dialog procedure.
    static win::UINT PropPageCallback(win::HWND hwnd, win::UINT msg, win::PROPSHEETPAGEW* page);
    static win::INT_PTR PageDialogProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

    // The page attached to a window, or null.
    static CPropertyPage* FromWindow(wxWindow* window);

protected:
    // The controls of the template that the page makes as its own classes (filled by the
    // derived page's constructor; used when the sheet creates the window).
    ControlFactory controlFactory_;

private:
    void Attach(wxWindow* container);
    void Detach();
    void OnWindowDestroyed(wxWindowDestroyEvent& event);

    const DialogTemplate* dialog_;
    wxWindow* window_ = nullptr;
};

}  // namespace toolkit
