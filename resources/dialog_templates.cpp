/*
 * Holds three dialogs as constant data and finds a dialog template by its id. Each template gives
 * a title, a size, a font and a list of controls with their rectangles and styles; two of them add
 * a layout tree that refers to the same controls by id. FindDialogTemplate is the way in from
 * outside: it searches the templates here first, then those supplied by TeamDialogTemplates.
 */
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "resources/team_dialog_templates.h"
#include "toolkit/end_codes.h"

namespace res {

namespace {

using toolkit::DialogTemplate;
using K = toolkit::ControlKind;
namespace s = toolkit::style;
using namespace toolkit::layout;

// This dialog has rectangles but no layout tree, so its arrangement is held in these numbers
// alone. Each tree view lies inside its group box: the left box spans 3 to 172 across and its tree
// 6 to 170, so moving or resizing one means adjusting the other. The message area spans 77 to 266
// across and 111 to 142 down, over parts of both trees, and therefore starts hidden.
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
        {IDC_LOGO, K::Bitmap, u"", {318, 6, 24, 24}, s::kNone},
        {IDC_TEAMS_GROUP, K::GroupBox, u"&Teams and Adapters:", {3, 34, 169, 196}, s::kNone},
        {IDC_TEAMS_TREE,
         K::TreeView,
         u"",
         {6, 44, 164, 184},
         s::kTreeButtons | s::kTreeLines | s::kTreeLinesAtRoot | s::kTreeShowSelectionAlways | s::kTabStop |
             s::kSunken},
        {IDC_TEAM_DATA_GROUP, K::GroupBox, u"Team &Data", {174, 34, 170, 196}, s::kNone},
        {IDC_TEAM_DATA_TREE,
         K::TreeView,
         u"",
         {176, 46, 161, 182},
         s::kTreeButtons | s::kTreeLines | s::kTreeLinesAtRoot | s::kBorder},
        {IDC_HOWTO_GROUP, K::GroupBox, u"Ho&w-to", {3, 233, 339, 73}, s::kNone},
        {IDC_HOWTO, K::RichEdit, u"", {6, 244, 331, 57}, s::kMultiLine | s::kReadOnly | s::kVScroll | s::kAutoVScroll},
        {IDC_MESSAGE_AREA, K::StaticText, u"Static", {77, 111, 189, 31}, s::kHidden},
    },
};

// Configure Vlan: name, id and type, each in its frame.
const DialogTemplate kConfigVlan{
    IDD_CONFIG_VLAN,
    u"Configure Vlan",
    186,
    136,
    u"MS Shell Dlg",
    8,
    {
        {IDC_VLAN_NAME_GROUP, K::GroupBox, u"Vlan &Name", {7, 7, 172, 30}, s::kNone},
        {IDC_VLAN_NAME, K::Edit, u"", {14, 18, 158, 14}, s::kTabStop | s::kBorder},
        {IDC_VLAN_ID_GROUP, K::GroupBox, u"Vlan &Id", {7, 41, 172, 30}, s::kNone},
        {IDC_VLAN_ID, K::Edit, u"", {14, 52, 158, 14}, s::kTabStop | s::kBorder | s::kDigitsOnly},
        {IDC_VLAN_TYPE_GROUP, K::GroupBox, u"Vlan Type", {7, 75, 172, 30}, s::kNone},
        {IDC_VLAN_UNTAGGED, K::RadioButton, u"&UnTagged", {14, 88, 70, 10}, s::kTabStop | s::kGroup},
        {IDC_VLAN_TAGGED, K::RadioButton, u"&Tagged", {96, 88, 70, 10}, s::kNone},
        {toolkit::IDOK, K::PushButton, u"&OK", {75, 113, 50, 14}, s::kTabStop | s::kDefaultButton},
        {toolkit::IDCANCEL, K::PushButton, u"&Cancel", {129, 113, 50, 14}, s::kTabStop},
    },
    Column({
        Group(IDC_VLAN_NAME_GROUP, {Item(IDC_VLAN_NAME)}),
        Group(IDC_VLAN_ID_GROUP, {Item(IDC_VLAN_ID)}),
        Group(IDC_VLAN_TYPE_GROUP, {Item(IDC_VLAN_UNTAGGED), Space(12), Item(IDC_VLAN_TAGGED), Stretch()}, 0, false),
        Row({Stretch(), Item(toolkit::IDOK), Item(toolkit::IDCANCEL)}),
    }),
};

// Teaming custom settings: the lock retry count, then the CNA permission, each in a frame.
const DialogTemplate kCustomSettings{
    IDD_CUSTOM_SETTINGS,
    u"Teaming custom settings",
    232,
    96,
    u"MS Shell Dlg",
    8,
    {
        {IDC_RETRY_GROUP, K::GroupBox, u"", {7, 4, 218, 30}, s::kNone},
        {IDC_RETRY_LABEL, K::StaticText, u"System network configuraion lock &retry count", {14, 16, 160, 10}, s::kNone},
        {IDC_LOCK_RETRY_COUNT, K::Edit, u"", {178, 14, 40, 14}, s::kTabStop | s::kBorder | s::kDigitsOnly},
        {IDC_ALLOW_8023AD_OVER_CNA, K::CheckBox, u"&Allow 802.3ad team over CNA", {14, 48, 200, 10}, s::kTabStop},
        {IDC_CNA_GROUP, K::GroupBox, u"", {7, 36, 218, 30}, s::kNone},
        {toolkit::IDOK, K::PushButton, u"&OK", {121, 75, 50, 14}, s::kTabStop | s::kDefaultButton},
        {toolkit::IDCANCEL, K::PushButton, u"&Cancel", {175, 75, 50, 14}, s::kTabStop},
    },
    Column({
        Group(IDC_RETRY_GROUP, {Item(IDC_RETRY_LABEL, 1, false), Item(IDC_LOCK_RETRY_COUNT, 0, false)}, 0, false),
        Group(IDC_CNA_GROUP, {Item(IDC_ALLOW_8023AD_OVER_CNA)}),
        Row({Stretch(), Item(toolkit::IDOK), Item(toolkit::IDCANCEL)}),
    }),
};

}  // namespace

// Returns a pointer to the shared template, which the caller must not free, or null when no
// template has the id. If an id occurs in both sets, the template from this table wins.
const toolkit::DialogTemplate* FindDialogTemplate(int id) {
    // A template defined above can be found only if it is listed here.
    static const DialogTemplate* const kAll[] = {&kTeamManagement, &kConfigVlan, &kCustomSettings};
    for (const DialogTemplate* t : kAll)
        if (t->id == id) return t;
    // Starts at zero and is filled in by the call below; it is the sole bound on the second
    // search, so it must match the length of the returned array.
    int count = 0;
    const DialogTemplate* const* team = TeamDialogTemplates(&count);
    for (int i = 0; i < count; ++i)
        if (team[i]->id == id) return team[i];
    // An unknown id ends here, after both sets have been searched, so callers need to test the
    // result before using it.
    return nullptr;
}

}  // namespace res
