// Dialog templates as data: each control's id, kind, text, rectangle in dialog units and style.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace toolkit {

enum class ControlKind {
    GroupBox,
    StaticText,
    TreeView,
    RichEdit,
    ListView,
    Edit,
    ComboBox,
    CheckBox,
    RadioButton,
    PushButton,
    Bitmap,
};

// Style bits the builder understands (a control's own, not the platform's numbers).
namespace style {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kTreeButtons = 1u << 0;
inline constexpr std::uint32_t kTreeLines = 1u << 1;
inline constexpr std::uint32_t kTreeLinesAtRoot = 1u << 2;
inline constexpr std::uint32_t kTreeShowSelectionAlways = 1u << 3;
inline constexpr std::uint32_t kTabStop = 1u << 4;
inline constexpr std::uint32_t kSunken = 1u << 5;
inline constexpr std::uint32_t kBorder = 1u << 6;
inline constexpr std::uint32_t kMultiLine = 1u << 7;
inline constexpr std::uint32_t kReadOnly = 1u << 8;
inline constexpr std::uint32_t kVScroll = 1u << 9;
inline constexpr std::uint32_t kAutoVScroll = 1u << 10;
inline constexpr std::uint32_t kHidden = 1u << 11;
inline constexpr std::uint32_t kBold = 1u << 12;
// Dialog controls.
inline constexpr std::uint32_t kGroup = 1u << 20;     // the first radio button of its group
inline constexpr std::uint32_t kEditable = 1u << 21;  // a combo box with an edit field
inline constexpr std::uint32_t kDisabled = 1u << 22;
inline constexpr std::uint32_t kNoHeader = 1u << 23;  // a list view without column headers
inline constexpr std::uint32_t kDefaultButton = 1u << 24;
inline constexpr std::uint32_t kDigitsOnly = 1u << 25;  // typing filtered to digits (typing only)
inline constexpr std::uint32_t kUpperCase = 1u << 26;   // the text is shown and kept in capitals
inline constexpr std::uint32_t kWantReturn = 1u << 27;  // Enter goes to the control (a list's row), not to OK
}  // namespace style

struct DialogRect {
    int left, top, width, height;  // dialog units
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char16_t* text;
    DialogRect rect;
    std::uint32_t styles;
};

// How a dialog's controls are arranged: nested rows and columns of controls, group boxes around
// their contents, gaps. Sizes come from the controls: the larger of their rectangle's size (dialog
// units) and their best size, so no text is clipped whatever the font.
struct LayoutNode {
    enum class Kind { None, Column, Row, Group, Control, Space, Stretch };
    Kind kind = Kind::None;
    int id = 0;             // Control: the control; Group: its group box (a GroupBox of the template)
    int proportion = 0;     // share of the free space along the parent's direction
    bool expand = true;     // fills the parent's other direction
    bool alignEnd = false;  // right (in a column) or bottom (in a row) when not expanded
    int size = 0;           // Space: dialog units
    bool vertical = true;   // Group: how its contents run
    std::vector<LayoutNode> children;
};

namespace layout {
inline LayoutNode Column(std::vector<LayoutNode> children, int proportion = 0) {
    return {LayoutNode::Kind::Column, 0, proportion, true, false, 0, true, std::move(children)};
}
inline LayoutNode Row(std::vector<LayoutNode> children, int proportion = 0) {
    return {LayoutNode::Kind::Row, 0, proportion, true, false, 0, false, std::move(children)};
}
inline LayoutNode Group(int boxId, std::vector<LayoutNode> children, int proportion = 0, bool vertical = true) {
    return {LayoutNode::Kind::Group, boxId, proportion, true, false, 0, vertical, std::move(children)};
}
inline LayoutNode Item(int id, int proportion = 0, bool expand = true) {
    return {LayoutNode::Kind::Control, id, proportion, expand, false, 0, true, {}};
}
// A control kept at its own size at the end of its parent's other direction.
inline LayoutNode ItemAtEnd(int id) {
    return {LayoutNode::Kind::Control, id, 0, false, true, 0, true, {}};
}
inline LayoutNode Space(int dialogUnits) {
    return {LayoutNode::Kind::Space, 0, 0, false, false, dialogUnits, true, {}};
}
inline LayoutNode Stretch() {
    return {LayoutNode::Kind::Stretch, 0, 1, false, false, 0, true, {}};
}
}  // namespace layout

struct DialogTemplate {
    int id;
    const char16_t* caption;
    int width, height;  // dialog units
    const char16_t* fontName;
    int fontPoints;
    std::vector<ControlTemplate> controls;  // in tab order; Tab skips the controls without kTabStop
    LayoutNode layout{};                    // None: the controls stand at their rectangles
};

}  // namespace toolkit
