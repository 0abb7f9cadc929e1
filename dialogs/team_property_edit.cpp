/*
 * Takes a property line apart, lets the user edit its value and sends all the team's values to the
 * library. The tree line is the working store: the new value is written into it first, then every
 * line is collected from there, checked and applied. A refusal by the library puts the old line
 * back, whereas a value out of range leaves the new text standing with the warning image.
 */
#include "dialogs/team_property_edit.h"

#include "platform/text.h"

#include <memory>

#include "dialogs/dialog_edit_property.h"
#include "forms/messages.h"
#include "forms/team_properties.h"
#include "resources/images.h"
#include "toolkit/message.h"
#include "toolkit/wait_cursor.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/tvvtapi.h"

namespace {

// Strips spaces only, not tabs. For "  12 " first is 2 and last is 3, so two units are kept; text
// of nothing but spaces gives an empty string.
std::u16string Trimmed(std::u16string_view text) {
    std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) return {};
    std::size_t last = text.find_last_not_of(u' ');
    return std::u16string(text.substr(first, last - first + 1));
}

std::u16string Number(std::uint32_t value) {
    return win::FormatWide(u"%u", value);
}

}  // namespace

// The header repeats the image numbers as plain constants; the build stops here if they drift from
// the resource ids.
static_assert(kPropertyLineImage == res::IMG_DATA_LINE && kPropertyLineOutOfRangeImage == res::IMG_OUT_OF_RANGE);

PropertyEditOutcome EditTeamProperty(wxWindow* owner, const tvvt::TeamRecord& team, const std::u16string& lineText,
                                     std::uint32_t lineValue, TeamPropertyLines& lines, ProgressIndicator& progress) {
    // Splits at the first colon: in "Jumbo Frame : 9000" it is at 12, giving "Jumbo Frame" and
    // "9000". Without a colon the whole line is the name and the shown value is empty.
    std::size_t colon = lineText.find(u':');
    std::u16string name = Trimmed(std::u16string_view(lineText).substr(0, colon));
    std::u16string shown =
        colon == std::u16string::npos ? u"" : Trimmed(std::u16string_view(lineText).substr(colon + 1));
    auto table = std::make_unique<tvvt::PropertyTable>();
    if (tvvt::tvvt_get_property_table(table.get()) != tvvt::TVVT_SUCCESS) return PropertyEditOutcome::NotAProperty;
    const tvvt::PropertyDescriptor* d = forms::FindDescriptorByName(*table, name);
    if (d == nullptr) return PropertyEditOutcome::NotAProperty;

    CDialog_EditProperty editor(owner);
    editor.SetProperty(*d, lineValue);
    editor.m_valueText = shown;
    editor.DoModal();
    if (!editor.Chosen()) return PropertyEditOutcome::Unchanged;
    std::uint32_t value = *editor.Chosen();
    // The texts are compared, not the numbers, so a value that reads the same as the line counts
    // as unchanged.
    if (forms::ValueText(d->id, value) == shown) return PropertyEditOutcome::Unchanged;
    if (forms::TcpOffloadRefused(d->id, team.type, value)) {
        toolkit::ShowError(owner, forms::kTcpOffloadRefusedText);
        // The edit is not abandoned: the default value goes through the same steps as a chosen
        // one.
        value = d->defaultValue;
    }
    // Must come before Collect, which reads the lines; otherwise the old value would be checked
    // and sent.
    lines.Rewrite(name + u" : " + forms::ValueText(d->id, value), value);

    auto values = std::make_unique<tvvt::PropertyValues>();
    lines.Collect(*values);
    for (std::uint32_t i = 0; i < forms::ValueCount(*values); ++i) {
        const tvvt::PropertyDescriptor* own = forms::FindDescriptor(*table, values->values[i].id);
        // The whole block is sent, so another line's value can stop the edit too. An id without a
        // descriptor is not checked.
        if (own != nullptr && !forms::InRange(*own, values->values[i].value)) {
            lines.SetImage(kPropertyLineOutOfRangeImage);
            toolkit::ShowError(owner, u"Value you enterrd for " + name + u" is out of range");
            return PropertyEditOutcome::OutOfRange;
        }
    }
    lines.SetImage(kPropertyLineImage);
    tvvt::ResultCode result;
    {
        toolkit::WaitCursor wait;
        ProgressRun run(progress);
        run.Text(u"Modifying Team Property ...");
        result = tvvt::tvvt_set_team_properties(&team, values.get());
    }
    if (result == tvvt::TVVT_SUCCESS) return PropertyEditOutcome::Applied;
    if (result == tvvt::TVVT_REBOOT_REQUIRED) {
        toolkit::ShowWarning(owner, forms::kRebootWarningText);
        return PropertyEditOutcome::Applied;
    }
    // The line shows what the team still has.
    lines.Rewrite(lineText, lineValue);
    toolkit::ShowError(owner, u"Error " + Number(result) + u" " + tvvt::tvvt_get_result_text(result) + u" \n");
    return PropertyEditOutcome::Failed;
}
