// The end of the minimal wx programs: the frame drawn once it is on the screen, then closed, as
// the host does with an empty script (its ready check polls every 10 ms too).
#pragma once

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

namespace zvbench {

inline void CloseWhenDrawn(wxTimer& timer, wxFrame* frame) {
    timer.Bind(wxEVT_TIMER, [&timer, frame](wxTimerEvent&) {
        if (!frame->IsShownOnScreen()) return;
        timer.Stop();
        frame->Refresh();
        frame->Update();
        wxTheApp->CallAfter([frame] { frame->Close(true); });
    });
    timer.Start(10);
}

}  // namespace zvbench
