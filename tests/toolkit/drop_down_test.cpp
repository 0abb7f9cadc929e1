// A drop-down list too narrow for its entry: the field shows it cut with "...", the choice and its
// value stay whole.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stopwatch.h>

#include "toolkit/dialog_driver.h"
#include "toolkit/drop_down.h"
#include "toolkit/wx_text.h"

namespace {

const wxString kLong = "Trevik Converged Network Adapter Partition 1 for Storage and Backup Traffic";

// Runs the event loop until `done` holds (GTK places the field after the frame shows), at most 5 s.
template <class Done>
bool PumpUntil(Done done) {
    wxStopWatch clock;
    while (!done() && clock.Time() < 5000) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    return done();
}

TEST(DropDownList, CutsALongEntryInItsFieldAndKeepsTheChoiceWhole) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "drop-down", wxDefaultPosition, wxSize(900, 120));
    auto* panel = new wxPanel(frame);  // a frame's only child would fill it
    auto* list = new toolkit::DropDownList(panel, 1032, wxPoint(10, 10), wxSize(200, -1), 0);
    for (const wxString& entry : {wxString("None"), kLong, wxString("Trevik 10G")}) list->Append(entry);
    list->SetSelection(1);
    frame->Show();

    ASSERT_TRUE(PumpUntil([&] { return list->ShownText() != kLong; })) << "the field shows the whole entry";
    wxString shown = list->ShownText();
    ASSERT_TRUE(shown.EndsWith("...")) << shown;
    EXPECT_TRUE(kLong.StartsWith(shown.Left(shown.length() - 3))) << shown;
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(list->GetValue(), kLong);
    EXPECT_EQ(list->GetStringSelection(), kLong);
    EXPECT_EQ(list->GetToolTipText(), kLong);

    // An entry that fits shows whole, chosen as the script's step (and a click) chooses it.
    ASSERT_TRUE(toolkit::ChooseEntry(*frame, 1032, u"Trevik 10G"));
    EXPECT_EQ(list->ShownText(), "Trevik 10G");
    EXPECT_EQ(list->GetToolTipText(), "");
    ASSERT_TRUE(toolkit::ChooseEntry(*frame, 1032, toolkit::FromWx(kLong)));
    EXPECT_TRUE(list->ShownText().EndsWith("..."));

    // A field wide enough shows the long entry whole again.
    list->SetSize(wxSize(850, -1));
    EXPECT_TRUE(PumpUntil([&] { return list->ShownText() == kLong; })) << list->ShownText();
    EXPECT_EQ(list->GetSelection(), 1);
    frame->Destroy();
}

}  // namespace
