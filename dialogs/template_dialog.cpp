/*
 * Builds a dialog's controls from a template and arranges them with sizers instead of fixed
 * positions. LayOut pairs each template control with its window and finds the frame around it;
 * RowLayout then turns every frame's contents into rows, going down into nested frames. DoModal
 * runs the result, and the handlers report their choice through EndDialog, whose stored code takes
 * precedence over what the modal run returns.
 */
#include "dialogs/template_dialog.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/interaction.h"
#include "toolkit/wx_text.h"

namespace dialogs {

namespace {

using toolkit::ControlKind;
using toolkit::ControlTemplate;
using toolkit::DialogRect;

// The group is an index into the same vector, so the entries must not be reordered once groups are
// set; RowLayout sorts lists of indices instead.
struct Placed {
    const ControlTemplate* control;
    wxWindow* window;
    int group = -1;  // index of the innermost frame holding it
};

// Shared edges count as inside: a control from 10 to 50 lies within a frame from 10 to 50.
bool Inside(const DialogRect& inner, const DialogRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

bool Stretches(ControlKind kind) {
    return kind == ControlKind::Edit || kind == ControlKind::ComboBox || kind == ControlKind::TreeView ||
           kind == ControlKind::ListView || kind == ControlKind::RichEdit;
}

// Fill splits one frame's controls into rows, AddRow makes a line of each, and AddItem calls Fill
// again for a frame found in the line. The placed vector is held by reference and must outlive the
// layout.
class RowLayout {
public:
    RowLayout(wxWindow* dialog, std::vector<Placed>& placed) : dialog_(dialog), placed_(placed) {}

    // The rows of the controls whose innermost frame is `group` (-1: the dialog itself).
    void Fill(wxSizer* sizer, int group) {
        std::vector<std::size_t> members;
        for (std::size_t i = 0; i < placed_.size(); ++i)
            if (placed_[i].group == group) members.push_back(i);
        // A stable sort keeps controls with equal tops in template order.
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            return placed_[a].control->rect.top < placed_[b].control->rect.top;
        });
        // Controls whose tops lie within half a line of the row's first share the row.
        for (std::size_t first = 0; first < members.size();) {
            // The limit is measured from the row's first control, not from the previous one: with
            // tops 10, 14 and 17 the limit is 16, so 17 starts a new row. The first control always
            // qualifies, so each pass moves on by at least one.
            int top = placed_[members[first]].control->rect.top;
            std::size_t last = first;
            while (last < members.size() && placed_[members[last]].control->rect.top < top + 6) ++last;
            std::vector<std::size_t> row(members.begin() + first, members.begin() + last);
            std::stable_sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) {
                return placed_[a].control->rect.left < placed_[b].control->rect.left;
            });
            AddRow(sizer, row);
            first = last;
        }
    }

private:
    void AddRow(wxSizer* sizer, const std::vector<std::size_t>& row) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        bool buttons = std::all_of(row.begin(), row.end(),
                                   [&](std::size_t i) { return placed_[i].control->kind == ControlKind::PushButton; });
        // A row made up of push buttons alone is pushed to the right edge.
        if (buttons) line->AddStretchSpacer();
        bool first = true;
        for (std::size_t i : row) {
            if (!first) line->AddSpacer(dialog_->ConvertDialogToPixels(wxSize(4, 0)).x);
            first = false;
            AddItem(line, i);
        }
        sizer->Add(line, 0, wxEXPAND | wxALL, dialog_->ConvertDialogToPixels(wxSize(2, 0)).x);
    }

    void AddItem(wxSizer* line, std::size_t index) {
        const Placed& p = placed_[index];
        if (p.control->kind == ControlKind::GroupBox) {
            auto* frame = new wxStaticBoxSizer(static_cast<wxStaticBox*>(p.window), wxVERTICAL);
            // The frame gets no size of its own from the template; it grows with the rows put
            // inside it.
            Fill(frame, static_cast<int>(index));
            line->Add(frame, 1, wxEXPAND);
            return;
        }
        wxSize units = dialog_->ConvertDialogToPixels(wxSize(p.control->rect.width, p.control->rect.height));
        wxSize best = p.window->GetBestSize();
        bool stretches = Stretches(p.control->kind);
        // Texts and buttons are never narrower than they need; boxes keep the template's width.
        wxSize size(stretches ? units.x : std::max(units.x, best.x), std::max(units.y, best.y));
        p.window->SetMinSize(size);
        line->Add(p.window, stretches ? 1 : 0, wxALIGN_CENTER_VERTICAL);
    }

    wxWindow* dialog_;
    std::vector<Placed>& placed_;
};

}  // namespace

TemplateDialog::TemplateDialog(wxWindow* parent, int templateId) : template_(res::FindDialogTemplate(templateId)) {
    Create(parent, wxID_ANY, toolkit::ToWx(template_->caption), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE);
    // The controls must exist before the default button is looked up below.
    LayOut();
    SetEscapeId(res::IDCANCEL);
    if (auto* ok = wxDynamicCast(FindWindow(res::IDOK), wxButton)) ok->SetDefault();
    // The lambdas call virtual methods, so a derived dialog's OnOK or OnCancel is used. The event
    // is not skipped, so wxDialog's own button handling does not run as well.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, res::IDOK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, res::IDCANCEL);
}

void TemplateDialog::LayOut() {
    toolkit::BuildControls(this, *template_);
    std::vector<Placed> placed;
    const wxWindowList& children = GetChildren();
    auto child = children.begin();
    // Windows and template controls are paired purely by position. This needs BuildControls to add
    // one direct child per control in template order, and no other child to come before them.
    for (const ControlTemplate& c : template_->controls) {
        if (child == children.end()) break;
        placed.push_back({&c, *child++});
    }
    // The innermost frame is the smallest one that holds the control.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        int best = -1;
        for (std::size_t g = 0; g < placed.size(); ++g) {
            if (g == i || placed[g].control->kind != ControlKind::GroupBox) continue;
            const DialogRect& frame = placed[g].control->rect;
            if (!Inside(placed[i].control->rect, frame)) continue;
            // With frames of 200 by 100 and 80 by 40 around a control, the areas are 20000 and
            // 3200, so the second wins. Equal areas keep the earlier frame.
            if (best < 0 || frame.width * frame.height < placed[best].control->rect.width * placed[best].control->rect.height)
                best = static_cast<int>(g);
        }
        // A control in no frame keeps -1 and is laid out directly in the dialog.
        placed[i].group = best;
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    RowLayout(this, placed).Fill(top, -1);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(top, 1, wxEXPAND | wxALL, ConvertDialogToPixels(wxSize(5, 0)).x);
    SetMinSize(wxDefaultSize);
    SetSizerAndFit(outer);
}

int TemplateDialog::DoModal() {
    // Cleared before each run, so a dialog shown again cannot return the code of its previous run.
    endCode_.reset();
    OnInitDialog();
    int code = toolkit::GetInteraction().RunModal(*this);
    // What the dialog's own handlers chose; a run that ended otherwise (closed, or a test's run
    // that clicked nothing) is a cancel.
    if (endCode_) return *endCode_;
    // Either OK id is accepted from the run; every other code becomes a cancel.
    return code == res::IDOK || code == wxID_OK ? res::IDOK : res::IDCANCEL;
}

void TemplateDialog::EndDialog(int code) {
    // Stored before the loop ends, because DoModal reads it afterwards. EndModal is valid only
    // while a modal loop runs, so otherwise the dialog is just hidden.
    endCode_ = code;
    if (IsModal())
        EndModal(code);
    else
        Hide();
}

void TemplateDialog::OnOK() { EndDialog(res::IDOK); }
void TemplateDialog::OnCancel() { EndDialog(res::IDCANCEL); }

}  // namespace dialogs
