// What every dialog's layout must keep: no control below its best size, no two controls over one
// another, everything inside the dialog.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "toolkit/dialog_driver.h"
#include "toolkit/ids.h"

namespace zvtest {

inline void ExpectCleanLayout(wxWindow& dialog) {
    std::vector<toolkit::ControlState> controls = toolkit::DescribeControls(dialog);
    wxRect client(wxPoint(0, 0), dialog.GetClientSize());
    for (const toolkit::ControlState& c : controls) {
        if (!c.visible) continue;
        SCOPED_TRACE("control " + std::to_string(c.id));
        wxWindow* w = dialog.FindWindow(toolkit::ToWxId(c.id));
        ASSERT_NE(w, nullptr);
        wxSize best = w->GetBestSize();
        EXPECT_GE(c.rect.width, best.x);
        EXPECT_GE(c.rect.height, best.y);
        EXPECT_TRUE(client.Contains(c.rect)) << "outside the dialog";
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const toolkit::ControlState &a = controls[i], &b = controls[j];
            if (!a.visible || !b.visible || a.kind == "group" || b.kind == "group") continue;
            EXPECT_FALSE(a.rect.Intersects(b.rect)) << "controls " << a.id << " and " << b.id << " overlap";
        }
    }
    // A group box holds what the layout put in it.
    for (const toolkit::ControlState& g : controls) {
        if (g.kind != "group" || !g.visible) continue;
        wxWindow* box = dialog.FindWindow(toolkit::ToWxId(g.id));
        for (wxWindow* child : box->GetChildren()) {
            if (!child->IsShown()) continue;
            wxRect r(dialog.ScreenToClient(child->GetScreenPosition()), child->GetSize());
            EXPECT_TRUE(g.rect.Contains(r)) << "control " << child->GetId() << " sticks out of group " << g.id;
        }
    }
}

}  // namespace zvtest
