// What the Create Team and Modify Team dialogs do alike with their controls.
#pragma once

#include <optional>
#include <string>

#include "forms/team_choices.h"
#include "toolkit/dialog.h"
#include "tvvtapi/records.h"

class wxComboBox;

namespace dlg {

// "00-0E-1E-AA-BB-CC" of the adapter's permanent address, or nothing when the driver does not tell.
std::optional<std::u16string> PermanentMacText(const tvvt::AdapterRecord& adapter);

// Relabels the group box and the three failback / distribution buttons for a team type.
void RelabelChoices(toolkit::CDialog& dialog, int groupId, int firstButtonId, std::uint32_t teamType);
// Checks one of the three buttons (0 to 2); the others of the group clear.
void CheckChoice(toolkit::CDialog& dialog, int firstButtonId, int button);
// Shows an RTF help text in a rich edit box of the dialog.
void ShowHelp(toolkit::CDialog& dialog, int id, const char16_t* rtf);
// The field of a combo keeps its text in capitals, typed or pasted, the insertion point kept.
void KeepUpperCase(wxComboBox& combo);
// Whether a radio button or check box of the dialog is on.
bool IsOn(const toolkit::CDialog& dialog, int id);
void SetOn(toolkit::CDialog& dialog, int id, bool on);
// The choice a failback or distribution button makes; on a Failsafe team the delay box follows it.
forms::TeamChoices ClickChoice(toolkit::CDialog& dialog, int delayId, std::uint32_t teamType, int button);
std::u16string ItemText(const toolkit::CDialog& dialog, int id);
void SetItemText(toolkit::CDialog& dialog, int id, const std::u16string& text);

// The advanced values chosen before a team exists (the page's pTeamProperties, by its place): made
// empty when there are none yet, and released.
tvvt::PropertyValues* EnsureTeamProperties(tvvt::PropertyValues*& values);
void ReleaseTeamProperties(tvvt::PropertyValues*& values);

}  // namespace dlg
