// Dialog templates as data: each control's id, kind, text, rectangle in dialog units and style.
#pragma once

#include <cstdint>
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
inline constexpr std::uint32_t kDigitsOnly = 1u << 13;  // an edit box that takes digits only (typing)
inline constexpr std::uint32_t kGroup = 1u << 14;       // the first control of a radio group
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

struct DialogTemplate {
    int id;
    const char16_t* caption;
    int width, height;  // dialog units
    const char16_t* fontName;
    int fontPoints;
    std::vector<ControlTemplate> controls;  // in tab order
};

}  // namespace toolkit
