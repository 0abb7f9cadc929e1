// The end of the minimal wx programs: the frame drawn once it is on the screen, then closed, as
// the host does with an empty script (its ready check runs on each idle and every 10 ms too).
#pragma once

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

namespace zvbench {

inline void CloseWhenDrawn(wxTimer& timer, wxFrame* frame) {
    auto check = [&timer, frame] {
        if (!timer.IsRunning() || !frame->IsShownOnScreen()) return;
        timer.Stop();
        frame->Refresh();
        frame->Update();
        wxTheApp->CallAfter([frame] { frame->Close(true); });
    };
    timer.Bind(wxEVT_TIMER, [check](wxTimerEvent&) { check(); });
    wxTheApp->Bind(wxEVT_IDLE, [check](wxIdleEvent& event) {
        check();
        event.Skip();
    });
    timer.Start(10);
}

}  // namespace zvbench
