// The smallest wx program with what the host shows: a window with one notebook page. It exits once
// the window is on the screen and drawn, as the host does in its script mode; the host's footprint
// is measured against this one's.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "bench/close_when_drawn.h"

namespace {

class MinimalApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal", wxDefaultPosition, wxSize(420, 480));
        auto* book = new wxNotebook(frame, wxID_ANY);
        book->AddPage(new wxPanel(book), "General", true);
        frame->Show();
        zvbench::CloseWhenDrawn(readyTimer_, frame);
        return true;
    }

private:
    wxTimer readyTimer_;
};

}  // namespace

wxIMPLEMENT_APP(MinimalApp);
