// The floor of the sheet's start: the smallest wx program with the windows the host shows (a
// sheet of two notebook pages with its buttons; on the second the Team Management page's group
// boxes, two trees with the first refresh's items and images, the rich-text how-to with its bold
// headings and the status bar with its progress bar). It exits once the window is on the screen
// and drawn, as the host does with an empty script.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/imaglist.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include "bench/close_when_drawn.h"

namespace {

// Converts position and size from dialog units, which follow the page's font, so the fixed
// coordinates below keep their proportions when the font changes.
wxRect Dialog(wxWindow* page, int x, int y, int w, int h) {
    return wxRect(page->ConvertDialogToPixels(wxPoint(x, y)), page->ConvertDialogToPixels(wxSize(w, h)));
}

// SetImageList leaves the list with the caller, which lets both trees share one; it must outlive
// them.
wxTreeCtrl* Tree(wxWindow* page, const wxRect& at, wxImageList* images) {
    auto* tree = new wxTreeCtrl(page, wxID_ANY, at.GetPosition(), at.GetSize(),
                                wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE);
    tree->SetImageList(images);
    tree->SetBackgroundColour(wxColour(255, 255, 235));
    return tree;
}

// OnInit builds the whole window and hands it to CloseWhenDrawn; closing the frame then ends the
// event loop, and OnExit frees what the windows did not own.
class MinimalSheetApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Trevik Gigabit Server Adapter #1 Properties");
        auto* root = new wxPanel(frame);
        auto* book = new wxNotebook(root, wxID_ANY);
        auto* general = new wxPanel(book);
        new wxStaticText(general, wxID_ANY, "Trevik Gigabit Server Adapter #1", wxPoint(12, 12));
        book->AddPage(general, "General");
        auto* page = new wxPanel(book);
        // The controls on this page are placed by coordinates, without a sizer, so the page has to
        // state its own size; the notebook, the root panel and the frame derive theirs from it.
        page->SetMinSize(page->ConvertDialogToPixels(wxSize(351, 324)));
        // 7 is only the initial count, not a limit: sixteen images are added. The items below use
        // indices 0 and 2.
        images_ = new wxImageList(16, 16, true, 7);
        wxBitmap icon(16, 16);
        for (int i = 0; i < 16; ++i) images_->Add(icon);
        // The boxes are siblings of the controls they surround, not parents, so only the
        // coordinates keep a control inside: this box spans x 3 to 172, its tree 6 to 170.
        new wxStaticBox(page, wxID_ANY, "Teams and Adapters:", Dialog(page, 3, 34, 169, 196).GetPosition(),
                        Dialog(page, 3, 34, 169, 196).GetSize());
        new wxStaticBox(page, wxID_ANY, "Team Data", Dialog(page, 174, 34, 170, 196).GetPosition(),
                        Dialog(page, 174, 34, 170, 196).GetSize());
        new wxStaticBox(page, wxID_ANY, "How-to", Dialog(page, 3, 233, 339, 73).GetPosition(),
                        Dialog(page, 3, 233, 339, 73).GetSize());
        wxTreeCtrl* teams = Tree(page, Dialog(page, 6, 44, 164, 184), images_);
        // The root is hidden by the tree's style, so the three folders appear as the top level.
        wxTreeItemId hidden = teams->AddRoot(wxString());
        const char* roots[] = {"Teams", "Trevik Adapters", "Other Vendor Adapters"};
        for (int r = 0; r < 3; ++r) {
            wxTreeItemId folder = teams->AppendItem(hidden, roots[r], 2, 2);
            // Seven items for the middle folder and three for each of the others, 13 in all.
            for (int i = 0; i < (r == 1 ? 7 : 3); ++i)
                teams->AppendItem(folder, wxString::Format("Trevik Gigabit Server Adapter #%d", i + 1), 0, 0);
            teams->Expand(folder);
        }
        // Only the first child, "Teams", is wanted, so the cookie is filled but not used to go on.
        teams->SelectItem(teams->GetFirstChild(hidden, cookie_));
        wxTreeCtrl* data = Tree(page, Dialog(page, 176, 46, 161, 182), images_);
        // With nothing but its hidden root, this tree shows empty.
        data->AddRoot(wxString());
        // Read-only stops the user's typing, not the WriteText calls below.
        auto* howTo = new wxRichTextCtrl(page, wxID_ANY, wxString(), Dialog(page, 6, 244, 331, 57).GetPosition(),
                                         Dialog(page, 6, 244, 331, 57).GetSize(), wxRE_MULTILINE | wxRE_READONLY);
        howTo->SetBackgroundColour(wxColour(255, 255, 235));
        const char* sections[][2] = {
            {"Network Topology", "The box on the left shows the network devices currently present on this system."},
            {"Creating Teams", "Right-click on the \"Teams\" folder and select \"Create Team\" to create a new team."},
            {"Adding Virtual Adapters", "Right-click on a team and select \"Add Vlan\" to add a virtual adapter."},
            {"Save and Restore", "Right-click on a folder and select \"Save to File\" to save the configuration."}};
        for (auto& section : sections) {
            // The bold style lasts until EndBold, so it must be closed before the section's body
            // is written.
            howTo->BeginBold();
            howTo->WriteText(section[0]);
            howTo->EndBold();
            howTo->Newline();
            howTo->WriteText(section[1]);
            howTo->Newline();
        }
        // A child of the page, not the frame's own status bar, so no frame keeps it at the bottom;
        // the size handler below does.
        auto* bar = new wxStatusBar(page, wxID_ANY, 0);
        bar->SetFieldsCount(3);
        bar->SetStatusText("Done", 1);
        bar->SetStatusText("Ready", 2);
        auto* gauge = new wxGauge(bar, wxID_ANY, 100);
        // Bound before AddPage, so that the sizes the notebook gives the page reach it. The bar
        // keeps its height and moves to the bottom edge: 24 pixels high on a page of 500, it goes
        // to y = 476.
        page->Bind(wxEVT_SIZE, [page, bar, gauge](wxSizeEvent& event) {
            int height = bar->GetSize().y;
            bar->SetSize(0, page->GetClientSize().y - height, page->GetClientSize().x, height);
            wxRect pane;
            // Asked for after the bar is resized, as the field's rectangle depends on the bar's
            // width. Deflate(1) takes a pixel from each side, so a field must be over 2 pixels
            // both ways to leave the gauge any size.
            if (bar->GetFieldRect(0, pane) && pane.width > 2 && pane.height > 2) gauge->SetSize(pane.Deflate(1));
            event.Skip();
        });
        // Selected at once, so this page, not the first, is the one drawn.
        book->AddPage(page, "Team Management", true);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->AddStretchSpacer();
        for (const char* label : {"OK", "Cancel", "Help"})
            buttons->Add(new wxButton(root, wxID_ANY, label), 0, wxLEFT, 8);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(book, 1, wxEXPAND | wxALL, 8);
        sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
        root->SetSizer(sizer);
        root->Fit();
        // Taken once the sizer is set and filled, since the best size comes from it.
        frame->SetClientSize(root->GetBestSize());
        frame->Show();
        zvbench::CloseWhenDrawn(readyTimer_, frame);
        return true;
    }
    int OnExit() override {
        // wx calls OnExit after the windows are destroyed, so no tree still uses the list.
        delete images_;
        return 0;
    }

private:
    // A member because CloseWhenDrawn's handlers keep a reference to it after OnInit returns.
    wxTimer readyTimer_;
    wxImageList* images_ = nullptr;
    wxTreeItemIdValue cookie_;
};

}  // namespace

wxIMPLEMENT_APP(MinimalSheetApp);
