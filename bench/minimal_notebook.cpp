// The smallest wx program with what the host shows: a window with one notebook page. The host's
// footprint is measured against this one's (process_bench ends both).
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>

namespace {

class MinimalApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal", wxDefaultPosition, wxSize(420, 480));
        auto* book = new wxNotebook(frame, wxID_ANY);
        book->AddPage(new wxPanel(book), "General", true);
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(MinimalApp);
