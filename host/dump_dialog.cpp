// The dump's "dialog": the topmost dialog the script has open, with every control's state.
#include "host/dump.h"

#include <wx/dialog.h>

#include "platform/text.h"
#include "toolkit/dialog.h"
#include "toolkit/dialog_driver.h"

namespace host {

// The last entry of openDialogs is the topmost dialog; with none open the result is JSON null, not
// an empty object.
nlohmann::json DumpDialog(ScriptRunner& runner) {
    if (runner.openDialogs.empty()) return nullptr;
    wxWindow* window = runner.openDialogs.back();
    auto* dialog = dynamic_cast<toolkit::CDialog*>(window);
    nlohmann::json controls = nlohmann::json::array();
    for (const toolkit::ControlState& c : toolkit::DescribeControls(*window)) {
        nlohmann::json items = nlohmann::json::array();
        for (const std::u16string& item : c.items) items.push_back(win::Utf16ToUtf8(item));
        // Three shapes: null when the control has no check state, a single value from c.checked,
        // or an array with one boolean per row. Rows that are present replace the single value, so
        // a list with its first of two rows ticked gives [true, false].
        nlohmann::json checked = nullptr;
        if (c.checked) checked = *c.checked;
        if (!c.checkedRows.empty()) {
            checked = nlohmann::json::array();
            for (bool row : c.checkedRows) checked.push_back(row);
        }
        controls.push_back({{"id", c.id},
                            {"kind", c.kind},
                            {"text", win::Utf16ToUtf8(c.text)},
                            {"enabled", c.enabled},
                            {"visible", c.visible},
                            {"checked", checked},
                            {"items", items},
                            {"selected", c.selected ? nlohmann::json(*c.selected) : nlohmann::json(nullptr)}});
    }
    // The window need not be a toolkit::CDialog; any other kind gets id 0, while its title and
    // controls are still described.
    return {
        {"id", dialog ? dialog->TemplateId() : 0}, {"title", window->GetLabel().utf8_string()}, {"controls", controls}};
}

}  // namespace host
