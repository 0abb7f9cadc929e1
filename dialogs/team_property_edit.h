// Editing one advanced property of an existing team from its line under "Properties" in the Team
// Data tree (a double click): the value editor, the TCP Connection Offload rule, the range check of
// all the team's values and tvvt_set_team_properties. The page opens it on the lines of its Team
// Data tree.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/progress_indicator.h"
#include "tvvtapi/records.h"

class wxWindow;

// What the Team Data tree does for the edit.
class TeamPropertyLines {
public:
    virtual ~TeamPropertyLines() = default;
    // Rewrites the edited line ("%s : %s") and its value.
    virtual void Rewrite(const std::u16string& text, std::uint32_t value) = 0;
    // The edited line's image: 10 in range, 11 out of range.
    virtual void SetImage(int image) = 0;
    // The team's property lines as values (CollectTeamProperties: paired with the descriptors by
    // id), into a zero-filled block.
    virtual void Collect(tvvt::PropertyValues& out) = 0;
};

inline constexpr int kPropertyLineImage = 10;            // res::IMG_DATA_LINE
inline constexpr int kPropertyLineOutOfRangeImage = 11;  // res::IMG_OUT_OF_RANGE

enum class PropertyEditOutcome {
    NotAProperty,  // the line names no property of the table (or the table cannot be read)
    Unchanged,     // the editor was cancelled, or the value chosen is the one shown
    OutOfRange,    // a value of the team lies outside its range: nothing applied
    Applied,       // tvvt_set_team_properties took the values (a reboot warning included)
    Failed,        // it refused them: the line has its old value again
};

PropertyEditOutcome EditTeamProperty(wxWindow* owner, const tvvt::TeamRecord& team, const std::u16string& lineText,
                                     std::uint32_t lineValue, TeamPropertyLines& lines, ProgressIndicator& progress);
