// The property sheet: the host's own "General" page followed by the module's pages.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <wx/frame.h>
#include <wx/notebook.h>

#include "host/device_manager.h"
#include "platform/propsheet.h"

namespace host {

class PropertySheet : public wxFrame {
public:
    PropertySheet(const AdapterDevice& adapter, std::vector<win::HPROPSHEETPAGE> pages);
    ~PropertySheet() override;

    // Selects the first page whose title is `title`; false when there is none.
    bool SelectPage(const wxString& title);
    // The window of the first page titled `title` once it has been made, else null.
    wxWindow* PageWindow(const wxString& title) const;
    // The titles of the pages, in order, joined with " | ".
    wxString PageTitles() const;
    // Ends the sheet: `accepted` sends the pages OK, else cancel; then every page is released.
    void Finish(bool accepted);
    // False while the page shown has not yet been given the width the sheet grew to for it.
    bool Settled();
    // Called once the sheet has been released.
    std::function<void()> onFinished;

private:
    struct DynamicPage {
        win::HPROPSHEETPAGE handle;
        wxWindow* container;
        bool created = false;
    };

    void AddGeneralPage(const AdapterDevice& adapter);
    void AddDynamicPage(win::HPROPSHEETPAGE handle);
    DynamicPage* PageAt(int index);
    win::INT_PTR Notify(DynamicPage& page, win::UINT code);
    void Activate(int index);
    void Help();
    void ReleasePages();
    void OnCharHook(wxKeyEvent& event);
    // The room the screen gives the client area.
    wxRect ScreenArea() const;
    // A page asked for `extra` more pixels of width.
    void Widen(int extra);

    wxNotebook* notebook_;
    std::vector<DynamicPage> dynamic_;  // notebook index = dynamic index + 1
    bool finished_ = false;
    bool kept_ = false;             // opened at the size the user last chose
    wxSize chosen_;                 // the client size the sheet gave itself; any other the user chose
    wxWindow* widening_ = nullptr;  // the page being given more width, until it has it
    int wideningTo_ = 0;
    std::chrono::steady_clock::time_point wideningUntil_;
};

}  // namespace host
