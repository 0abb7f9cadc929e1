#include "tests/dialogs/dialog_fixture.h"

#include <wx/statbox.h>

namespace zvtest {

void ExpectCleanLayout(dialogs::TemplateDialog& dialog) {
    dialog.Layout();
    std::vector<wxWindow*> children(dialog.GetChildren().begin(), dialog.GetChildren().end());
    wxRect client(wxPoint(0, 0), dialog.GetClientSize());
    auto name = [](wxWindow* w) { return w->GetLabel().utf8_string() + " (" + std::to_string(w->GetId()) + ")"; };
    for (wxWindow* w : children) {
        if (!w->IsShown()) continue;
        EXPECT_TRUE(client.Contains(w->GetRect())) << name(w) << " reaches past the dialog";
        // A frame's size is its sizer's: what it holds, with room for its label.
        if (wxDynamicCast(w, wxStaticBox)) continue;
        wxSize size = w->GetSize(), best = w->GetBestSize();
        EXPECT_GE(size.x, best.x) << name(w) << " is narrower than it needs";
        EXPECT_GE(size.y, best.y) << name(w) << " is lower than it needs";
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        for (std::size_t j = i + 1; j < children.size(); ++j) {
            wxWindow* a = children[i];
            wxWindow* b = children[j];
            bool aFrame = wxDynamicCast(a, wxStaticBox) != nullptr, bFrame = wxDynamicCast(b, wxStaticBox) != nullptr;
            wxRect ra = a->GetRect(), rb = b->GetRect();
            if (!ra.Intersects(rb)) continue;
            // A frame may hold a control whole; nothing else may touch.
            bool held = (aFrame && !bFrame && ra.Contains(rb)) || (bFrame && !aFrame && rb.Contains(ra));
            EXPECT_TRUE(held) << name(a) << " and " << name(b) << " overlap";
        }
    }
}

}  // namespace zvtest
