// The how-to text of the Team Management page (RTF).
#pragma once

namespace res {

// The adjacent literals join into one RTF string, so the brace opened in the first must be closed
// in the last. Each RTF backslash is doubled and each quote escaped for C++. The space after a
// control word ends it and isn't shown: the first literal of the last section ends in a space
// because \b directly before "Save" would read as another control word.
inline constexpr char16_t kHowToRtf[] =
    u"{\\rtf1\\ansi {\\b Network Topology \\b0 \\par The box on the left shows the network devices currently present "
    u"on this system. These devices include any physical adapters on the machine as well as the teams and virtual "
    u"adapters configured using this tool. \\line \\par \\b Creating Teams \\b0 \\par Right-click on the \"Teams\" "
    u"folder and select \"Create Team\" to create a new team on the unteamed devices. The box on the right displays "
    u"the properties, information and status of the device selected from the left box. \\par Only team properties "
    u"can be changed by double-clicking on the property. \\line \\par \\b Adding Virtual Adapters \\b0 \\par "
    u"Right-click on a team and select \"Add Vlan\" to add a virtual adapter to an existing team \\line \\par \\b "
    u"Save and Restore \\b0 \\par Right-click on the \"Teams\", \"Trevik Adapters\" or \"Other Vendor Adapters\" "
    u"folder and select \"Save to File\" to save you current configuration to a file. This file can be used to "
    u"recreate the configuration at a later point in time. Note that restore function will overwrite the current "
    u"configuration before restoring from the file }";

}  // namespace res
