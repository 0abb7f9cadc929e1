#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "resources/team_dialog_templates.h"

namespace res {

namespace {

using toolkit::DialogTemplate;
using K = toolkit::ControlKind;
namespace s = toolkit::style;

const DialogTemplate kTeamManagement{
    IDD_TEAM_MANAGEMENT,
    u"Team Management",
    351,
    324,
    u"Microsoft Sans Serif",
    8,
    {
        // The branding label has no behaviour; it sits above the group boxes.
        {IDC_BRANDING, K::StaticText, u"Trevik Adapter Teaming", {6, 8, 200, 14}, s::kBold},
        {IDC_TEAMS_GROUP, K::GroupBox, u"Teams and Adapters:", {3, 34, 169, 196}, s::kNone},
        {IDC_TEAMS_TREE, K::TreeView, u"", {6, 44, 164, 184},
         s::kTreeButtons | s::kTreeLines | s::kTreeLinesAtRoot | s::kTreeShowSelectionAlways | s::kTabStop | s::kSunken},
        {IDC_TEAM_DATA_GROUP, K::GroupBox, u"Team Data", {174, 34, 170, 196}, s::kNone},
        {IDC_TEAM_DATA_TREE, K::TreeView, u"", {176, 46, 161, 182},
         s::kTreeButtons | s::kTreeLines | s::kTreeLinesAtRoot | s::kBorder},
        {IDC_HOWTO_GROUP, K::GroupBox, u"How-to", {3, 233, 339, 73}, s::kNone},
        {IDC_HOWTO, K::RichEdit, u"", {6, 244, 331, 57}, s::kMultiLine | s::kReadOnly | s::kVScroll | s::kAutoVScroll},
        {IDC_MESSAGE_AREA, K::StaticText, u"Static", {77, 111, 189, 31}, s::kHidden},
    },
};

}  // namespace

const toolkit::DialogTemplate* FindDialogTemplate(int id) {
    static const DialogTemplate* const kAll[] = {&kTeamManagement};
    for (const DialogTemplate* t : kAll)
        if (t->id == id) return t;
    int count = 0;
    const DialogTemplate* const* team = TeamDialogTemplates(&count);
    for (int i = 0; i < count; ++i)
        if (team[i]->id == id) return team[i];
    return nullptr;
}

}  // namespace res
