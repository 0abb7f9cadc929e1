// The team dialogs: Create Team, Modify Team Properties, Advanced Team Properties and its value
// editor. Rectangles give only the sizes a control must have at least (dialog units); the layout
// places them, in the order the dialogs list their controls.
#include "resources/team_dialog_templates.h"

#include "resources/team_dialog_ids.h"

namespace res {

namespace {

using toolkit::DialogTemplate;
using K = toolkit::ControlKind;
namespace s = toolkit::style;
using namespace toolkit::layout;

// The box style that the typed-in name and delay fields share. The read-only looking fields of the
// value editor do not use it: they combine kBorder with kDisabled and leave out the tab stop, as
// they take no input.
constexpr std::uint32_t kEditStyle = s::kBorder | s::kTabStop;

// Controls are declared first and then placed by id in the layout tree, so a new control needs an
// entry in both halves. The type buttons' ids are kCreateTypeIdBase plus the type: 1025 is type 1
// and 1029 is type 5, with no button for type 4, so renumbering one changes the type it stands
// for. Only the first button of each radio set has kGroup and kTabStop, which marks where the set
// begins; keep each set together and in order. The underlined letters are all different, which is
// why the third choice is "A&uto Select": 'A' belongs to the adapter list's frame.
const DialogTemplate kCreateTeam{
    IDD_CREATE_TEAM,
    u"Create Team",
    0,
    0,
    u"MS Shell Dlg",
    8,
    {
        {IDC_CT_NAME_LABEL, K::StaticText, u"Team &Name", {}, s::kNone},
        {IDC_CT_NAME, K::Edit, u"", {0, 0, 150, 12}, kEditStyle},
        {IDC_CT_TYPE_GROUP, K::GroupBox, u"Type:", {}, s::kNone},
        {IDC_CT_FAILSAFE, K::RadioButton, u"&Failsafe Team", {}, s::kGroup | s::kTabStop},
        {IDC_CT_STATIC, K::RadioButton, u"802.3ad &Static Team", {}, s::kNone},
        {IDC_CT_DYNAMIC, K::RadioButton, u"802.3ad &Dynamic Team", {}, s::kNone},
        {IDC_CT_SLB, K::RadioButton, u"Switch &Independent Load Balancing", {}, s::kNone},
        {IDC_CT_LACP_GROUP, K::GroupBox, u"LACP", {}, s::kNone},
        {IDC_CT_LACP_ACTIVE, K::RadioButton, u"Ac&tive LACP", {}, s::kGroup | s::kTabStop | s::kDisabled},
        {IDC_CT_LACP_PASSIVE, K::RadioButton, u"&Passive LACP", {}, s::kDisabled},
        {IDC_CT_ADAPTERS_GROUP, K::GroupBox, u"Select &Adapters To Add:", {}, s::kNone},
        {IDC_CT_ADAPTERS, K::ListView, u"", {0, 0, 200, 96}, s::kNoHeader | s::kBorder | s::kTabStop},
        {IDC_CT_MAC_GROUP, K::GroupBox, u"Static &MAC Address", {}, s::kNone},
        {IDC_CT_DEFAULT_MAC, K::CheckBox, u"Use defau&lt MAC Address", {}, s::kTabStop},
        {IDC_CT_MAC, K::ComboBox, u"", {0, 0, 110, 12}, s::kEditable | s::kUpperCase | s::kDisabled | s::kTabStop},
        {IDC_CT_DELAY_GROUP, K::GroupBox, u"Failbac&k Delay(Seconds)", {}, s::kNone},
        {IDC_CT_DELAY, K::Edit, u"0", {0, 0, 50, 12}, kEditStyle | s::kDigitsOnly | s::kDisabled},
        {IDC_CT_PRIMARY_GROUP, K::GroupBox, u"Select Preferred P&rimary Adapter", {}, s::kNone},
        {IDC_CT_PRIMARY, K::ComboBox, u"", {0, 0, 150, 12}, s::kDisabled | s::kTabStop},
        {IDC_CT_CHOICE_GROUP, K::GroupBox, u"Failback type", {}, s::kNone},
        {IDC_CT_CHOICE_1, K::RadioButton, u"Non&e", {}, s::kGroup | s::kTabStop | s::kDisabled},
        {IDC_CT_CHOICE_2, K::RadioButton, u"Preferred Primar&y", {}, s::kDisabled},
        {IDC_CT_CHOICE_3, K::RadioButton, u"A&uto Select", {}, s::kDisabled},
        {IDC_CT_HELP, K::RichEdit, u"", {0, 0, 0, 84}, s::kMultiLine | s::kReadOnly | s::kVScroll | s::kBorder},
        {IDC_CT_ADVANCED, K::PushButton, u"Ad&vanced", {0, 0, 50, 14}, s::kTabStop},
        {1, K::PushButton, u"&OK", {0, 0, 50, 14}, s::kDisabled | s::kDefaultButton | s::kTabStop},
        {2, K::PushButton, u"&Cancel", {0, 0, 50, 14}, s::kTabStop},
    },
    Column({
        Row({Item(IDC_CT_NAME_LABEL, 0, false), Item(IDC_CT_NAME, 1)}),
        Row({
            Column(
                {
                    Group(IDC_CT_TYPE_GROUP,
                          {Item(IDC_CT_FAILSAFE), Item(IDC_CT_STATIC), Item(IDC_CT_DYNAMIC), Item(IDC_CT_SLB)}),
                    Group(IDC_CT_LACP_GROUP, {Item(IDC_CT_LACP_ACTIVE), Item(IDC_CT_LACP_PASSIVE)}),
                },
                1),
            // Whole rows, as many as the template's height holds: not stretched to the row's height.
            Group(IDC_CT_ADAPTERS_GROUP, {Item(IDC_CT_ADAPTERS)}, 1),
        }),
        Row({
            Column(
                {
                    Group(IDC_CT_MAC_GROUP, {Item(IDC_CT_DEFAULT_MAC), Item(IDC_CT_MAC)}),
                    Group(IDC_CT_DELAY_GROUP, {Item(IDC_CT_DELAY, 0, false)}),
                },
                1),
            Column(
                {
                    Group(IDC_CT_PRIMARY_GROUP, {Item(IDC_CT_PRIMARY)}),
                    Group(IDC_CT_CHOICE_GROUP, {Item(IDC_CT_CHOICE_1), Item(IDC_CT_CHOICE_2), Item(IDC_CT_CHOICE_3)}),
                },
                1),
        }),
        Item(IDC_CT_HELP),
        Row({Item(IDC_CT_ADVANCED, 0, false), Stretch(), Item(1, 0, false), Item(2, 0, false)}),
    }),
};

// Nearly the same form as Create Team, but with its own control ids, no adapter list, help text or
// Advanced button, and no control disabled at the start. The type buttons count from
// kModifyTypeIdBase, so SLB is 1071 + 5 = 1076, the same type 5 as 1029 in Create Team. OK and
// Cancel are 1064 and 1065 here, not the usual 1 and 2, so code that handles them must go by those
// ids. The primary adapter box is editable, unlike the one in Create Team. 'A' is free in this
// dialog and serves "Best &Adapter"; the frame of the primary box takes 'R'.
const DialogTemplate kModifyTeam{
    IDD_MODIFY_TEAM,
    u"Modify Team Properties",
    0,
    0,
    u"MS Shell Dlg",
    8,
    {
        {IDC_MT_NAME_GROUP, K::GroupBox, u"&Name", {}, s::kNone},
        {IDC_MT_NAME, K::Edit, u"", {0, 0, 150, 12}, kEditStyle},
        {IDC_MT_TYPE_GROUP, K::GroupBox, u"Type:", {}, s::kNone},
        {IDC_MT_FAILSAFE, K::RadioButton, u"&Failsafe Team", {}, s::kGroup | s::kTabStop},
        {IDC_MT_STATIC, K::RadioButton, u"802.3ad &Static Team", {}, s::kNone},
        {IDC_MT_DYNAMIC, K::RadioButton, u"802.3ad &Dynamic Team", {}, s::kNone},
        {IDC_MT_SLB, K::RadioButton, u"Switch &Independent Load Balancing", {}, s::kNone},
        {IDC_MT_LACP_GROUP, K::GroupBox, u"LACP", {}, s::kNone},
        {IDC_MT_LACP_ACTIVE, K::RadioButton, u"Ac&tive LACP", {}, s::kGroup | s::kTabStop},
        {IDC_MT_LACP_PASSIVE, K::RadioButton, u"&Passive LACP", {}, s::kNone},
        {IDC_MT_MAC_GROUP, K::GroupBox, u"Static &MAC Address", {}, s::kNone},
        {IDC_MT_DEFAULT_MAC, K::CheckBox, u"Use Defau&lt MAC Address", {}, s::kTabStop},
        {IDC_MT_MAC, K::ComboBox, u"", {0, 0, 110, 12}, s::kEditable | s::kUpperCase | s::kTabStop},
        {IDC_MT_DELAY_GROUP, K::GroupBox, u"Failbac&k Delay(Seconds)", {}, s::kNone},
        {IDC_MT_DELAY, K::Edit, u"", {0, 0, 50, 12}, kEditStyle | s::kDigitsOnly},
        {IDC_MT_PRIMARY_GROUP, K::GroupBox, u"P&referred Primary", {}, s::kNone},
        {IDC_MT_PRIMARY, K::ComboBox, u"", {0, 0, 150, 12}, s::kEditable | s::kTabStop},
        {IDC_MT_CHOICE_GROUP, K::GroupBox, u"Failback Type", {}, s::kNone},
        {IDC_MT_CHOICE_1, K::RadioButton, u"Non&e", {}, s::kGroup | s::kTabStop},
        {IDC_MT_CHOICE_2, K::RadioButton, u"Preferred Primar&y", {}, s::kNone},
        {IDC_MT_CHOICE_3, K::RadioButton, u"Best &Adapter", {}, s::kNone},
        {IDC_MT_OK, K::PushButton, u"&OK", {0, 0, 50, 14}, s::kDefaultButton | s::kTabStop},
        {IDC_MT_CANCEL, K::PushButton, u"&Cancel", {0, 0, 50, 14}, s::kTabStop},
    },
    Column({
        Group(IDC_MT_NAME_GROUP, {Item(IDC_MT_NAME)}),
        Row({
            Group(IDC_MT_TYPE_GROUP,
                  {Item(IDC_MT_FAILSAFE), Item(IDC_MT_STATIC), Item(IDC_MT_DYNAMIC), Item(IDC_MT_SLB)}, 1),
            Group(IDC_MT_LACP_GROUP, {Item(IDC_MT_LACP_ACTIVE), Item(IDC_MT_LACP_PASSIVE)}),
        }),
        Row({
            Column(
                {
                    Group(IDC_MT_MAC_GROUP, {Item(IDC_MT_DEFAULT_MAC), Item(IDC_MT_MAC)}),
                    Group(IDC_MT_DELAY_GROUP, {Item(IDC_MT_DELAY, 0, false)}),
                },
                1),
            Column(
                {
                    Group(IDC_MT_PRIMARY_GROUP, {Item(IDC_MT_PRIMARY)}),
                    Group(IDC_MT_CHOICE_GROUP, {Item(IDC_MT_CHOICE_1), Item(IDC_MT_CHOICE_2), Item(IDC_MT_CHOICE_3)}),
                },
                1),
        }),
        Row({Stretch(), Item(IDC_MT_OK, 0, false), Item(IDC_MT_CANCEL, 0, false)}),
    }),
};

// The list is the only content, so both its item and its frame pass 1 to the layout, where the
// adapter list of Create Team passes it for the frame alone. kWantReturn is there because OK is
// the default button: Enter pressed in the list is meant for the list, not for closing the dialog.
// The list and Reset have the ids 1002 and 1015, which Create Team uses for its adapter list and
// Advanced button, so an id identifies a control only together with its dialog.
const DialogTemplate kTeamProperties{
    IDD_TEAM_PROPERTIES,
    u"Advanced Team Properties",
    0,
    0,
    u"MS Shell Dlg",
    8,
    {
        {IDC_TP_HINT, K::StaticText, u"&Double click a property to change its value. Then click OK.", {}, s::kNone},
        {IDC_TP_GROUP, K::GroupBox, u"", {}, s::kNone},
        // The property list: a class of its own, made by the dialog's factory.
        {IDC_TP_LIST, K::ListView, u"", {0, 0, 200, 200}, s::kBorder | s::kTabStop | s::kWantReturn},
        {IDC_TP_RESET, K::PushButton, u"&Reset", {0, 0, 50, 14}, s::kTabStop},
        {1, K::PushButton, u"&OK", {0, 0, 50, 14}, s::kDefaultButton | s::kTabStop},
        {2, K::PushButton, u"&Cancel", {0, 0, 50, 14}, s::kTabStop},
    },
    Column({
        Item(IDC_TP_HINT),
        Group(IDC_TP_GROUP, {Item(IDC_TP_LIST, 1)}, 1),
        Row({Item(IDC_TP_RESET, 0, false), Stretch(), Item(1, 0, false), Item(2, 0, false)}),
    }),
};

// Has the same title as the property list dialog, so only the id, 140 against 137, tells the two
// apart. The value box is the one field that takes input; it is editable, so a value can be typed
// as well as picked. Name, default, minimum and maximum are disabled edits that only show text.
// The three labels that begin a row share the least width of 50 units, so that the fields beside
// them start at the same place. OK is 1038 and Cancel 1037, and neither is a default button,
// unlike OK in the other three dialogs.
const DialogTemplate kEditProperty{
    IDD_EDIT_PROPERTY,
    u"Advanced Team Properties",
    0,
    0,
    u"MS Shell Dlg",
    8,
    {
        {IDC_EP_NAME_LABEL, K::StaticText, u"Property Name", {0, 0, 50, 8}, s::kNone},
        {IDC_EP_NAME, K::Edit, u"", {0, 0, 150, 12}, s::kBorder | s::kDisabled},
        {IDC_EP_VALUE_LABEL, K::StaticText, u"Property &Value", {0, 0, 50, 8}, s::kNone},
        {IDC_EP_VALUE, K::ComboBox, u"", {0, 0, 150, 12}, s::kEditable | s::kTabStop},
        {IDC_EP_DEFAULT_LABEL, K::StaticText, u"Default", {0, 0, 50, 8}, s::kNone},
        {IDC_EP_DEFAULT, K::Edit, u"", {0, 0, 30, 12}, s::kBorder | s::kDisabled},
        {IDC_EP_MIN_LABEL, K::StaticText, u"Min", {}, s::kNone},
        {IDC_EP_MIN, K::Edit, u"", {0, 0, 30, 12}, s::kBorder | s::kDisabled},
        {IDC_EP_MAX_LABEL, K::StaticText, u"Max", {}, s::kNone},
        {IDC_EP_MAX, K::Edit, u"", {0, 0, 30, 12}, s::kBorder | s::kDisabled},
        {IDC_EP_OK, K::PushButton, u"&OK", {0, 0, 50, 14}, s::kTabStop},
        {IDC_EP_CANCEL, K::PushButton, u"&Cancel", {0, 0, 50, 14}, s::kTabStop},
    },
    Column({
        Row({Item(IDC_EP_NAME_LABEL, 0, false), Item(IDC_EP_NAME, 1)}),
        Row({Item(IDC_EP_VALUE_LABEL, 0, false), Item(IDC_EP_VALUE, 1)}),
        Row({Item(IDC_EP_DEFAULT_LABEL, 0, false), Item(IDC_EP_DEFAULT, 1), Item(IDC_EP_MIN_LABEL, 0, false),
             Item(IDC_EP_MIN, 0, false), Item(IDC_EP_MAX_LABEL, 0, false), Item(IDC_EP_MAX, 0, false)}),
        Row({Stretch(), Item(IDC_EP_OK, 0, false), Item(IDC_EP_CANCEL, 0, false)}),
    }),
};

}  // namespace

// Gives the address of the first entry and writes the number of entries, now 4, through `count`,
// which must not be null. The array and the templates have static storage: callers keep the
// pointers as long as they like and free nothing. The templates are objects at namespace scope, so
// a call from another file's static initializer could come before they are built.
const toolkit::DialogTemplate* const* TeamDialogTemplates(int* count) {
    // The templates above are in an unnamed namespace, so this list is the only way to them from
    // other files: a new dialog has to be added here to be found. The count follows by itself
    // through std::size.
    static const DialogTemplate* const kAll[] = {&kCreateTeam, &kModifyTeam, &kTeamProperties, &kEditProperty};
    *count = static_cast<int>(std::size(kAll));
    return kAll;
}

}  // namespace res
