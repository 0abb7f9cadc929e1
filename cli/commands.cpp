/*
 * Holds the table of commands and global options and builds the help texts from it. AllCommands
 * fills the table once, on first use, by letting each group of commands append its entries;
 * FindCommand, ProgramHelp and CommandHelp then read that same table. An entry added by a group
 * thus shows up in lookup and help without further work here, in the order it was appended.
 */
#include "cli/commands.h"

#include <cstdint>
#include <sstream>

#include "machines/default_machine.h"

namespace zvcli {

const std::vector<OptionDef>& GlobalOptionDefs() {
    // Built on the first call and kept, so the help text shows the settings path as it was then.
    // The path is a pointer that may be null; it is tested first because appending a null pointer
    // to a string is undefined.
    static const std::vector<OptionDef> options = {
        {"--machine", OptionKind::Value, "sim|kernel",
         std::string("the machine to run on: the simulated one or the running kernel (default: $ZV_MACHINE, else ") +
             (machines::MachineSettingsPath()
                  ? std::string("\"machine\" in ") + machines::MachineSettingsPath() + ", else "
                  : std::string()) +
             "sim)"},
        {"--state", OptionKind::Value, "DIR",
         "the machine's state directory (default: $ZV_STATE_DIR, else the user's state folder; "
         "/var/lib/mivora-team for root on the kernel machine)"},
        {"--profile", OptionKind::Value, "FILE", "the machine profile a new state directory starts from"},
        {"--json", OptionKind::Flag, "", "machine-readable output on standard output"},
        {"--log", OptionKind::Value, "FILE",
         "also append the record of changes to FILE, as JSON lines (default: $ZV_LOG_FILE)"},
        {"-v", OptionKind::Flag, "", "the library's diagnostic lines on standard error"},
        {"--help", OptionKind::Flag, "", "this help"},
        {"-h", OptionKind::Flag, "", "this help"},
    };
    return options;
}

const std::vector<Command>& AllCommands() {
    // The lambda runs once, and the vector is not changed afterwards. That keeps the pointers
    // FindCommand hands out valid for the rest of the program.
    static const std::vector<Command> commands = [] {
        std::vector<Command> all;
        AddListCommands(all);
        AddTeamCommands(all);
        AddVlanCommands(all);
        AddPropertyCommands(all);
        AddConfigCommands(all);
        AddDesiredStateCommands(all);
        AddObserveCommands(all);
        AddChoiceCommands(all);
        return all;
    }();
    return commands;
}

// The name must match exactly, including case; an unknown name gives null, which the caller has to
// test.
const Command* FindCommand(const std::string& name) {
    for (const Command& c : AllCommands())
        if (c.name == name) return &c;
    return nullptr;
}

namespace {

// Help starts at column 32. "  --machine sim|kernel" is 22 characters and gets 10 spaces; "
// --allow-8023ad-over-cna on|off" is exactly 32, so its help moves to the next line.
void OptionLines(std::ostringstream& out, const std::vector<OptionDef>& options) {
    for (const OptionDef& o : options) {
        // "-h" has the same help as "--help", so one line is enough.
        if (o.name == "-h") continue;
        std::string left = "  " + o.name + (o.valueName.empty() ? "" : " " + o.valueName);
        if (o.kind == OptionKind::List) left += " ...";
        out << left;
        if (left.size() < 32)
            out << std::string(32 - left.size(), ' ');
        else
            out << "\n" << std::string(32, ' ');
        out << o.help << '\n';
    }
}

}  // namespace

std::string ProgramHelp() {
    std::ostringstream out;
    out << "Usage: zvteam [--machine sim|kernel] [--state DIR] [--profile FILE] [--json] [-v] COMMAND [ARGS...]\n\n"
           "Manages NIC teams, VLANs, team properties and configuration files on this machine,\n"
           "through the same teaming library as the Team Management tab.\n\n"
           "Commands:\n";
    for (const Command& c : AllCommands()) {
        std::string left = "  " + c.name;
        // Summaries start at column 18: "  list" is 6 characters and gets 12 spaces. A name that
        // fills the column still gets one space, so it does not run into its summary.
        out << left << std::string(left.size() < 18 ? 18 - left.size() : 1, ' ') << c.summary << '\n';
    }
    out << "\nGlobal options (before or after the command):\n";
    OptionLines(out, GlobalOptionDefs());
    // "--version" is not in GlobalOptionDefs, so its line is written by hand and padded to the
    // column OptionLines uses. Changing that column means changing this line too.
    out << "  --version                     the program's version\n";
    out << "\nTEAM, ADAPTER and VLAN are an exact name or a braced id such as\n"
           "{6B29FC40-CA47-1067-B31D-00DD010662DA}; an ADAPTER also its number in zvteam list.\n"
           "Adapters are named as zvteam list shows them: on the kernel machine by the hardware\n"
           "database's vendor and model (\"#2\", \"#3\" after the first of a model), else \"DRIVER\n"
           "INTERFACE\"; the simulated machine's are \"Trevik Gigabit Server Adapter #1\" and the like.\n\n"
           "Exit status: 0 done; 3 done, reboot required; 1 the library refused (\"error NNNNN: "
           "MESSAGE\"\n"
           "on standard error) or the machine cannot be used; 2 the command line was refused;\n"
           "4 apply --check: changes pending.\n\n"
           "Examples:\n"
           "  zvteam list\n"
           "  zvteam create --name Uplink --type dynamic --member \"Trevik Gigabit Server Adapter #1\" --member "
           "\"Trevik Gigabit Server Adapter #2\"\n"
           "  zvteam status Uplink --json\n\n"
           "zvteam COMMAND --help shows a command's options and an example.\n";
    return out.str();
}

std::string CommandHelp(const Command& c) {
    std::ostringstream out;
    out << "Usage: zvteam " << c.usage << "\n\n" << c.details << '\n';
    // A command's own "--help" entry is left out, and the heading appears only if something else
    // remains.
    std::vector<OptionDef> own;
    for (const OptionDef& o : c.options)
        if (o.name != "--help") own.push_back(o);
    if (!own.empty()) {
        out << "\nOptions:\n";
        OptionLines(out, own);
    }
    out << "\nExample" << (c.examples.size() > 1 ? "s" : "") << ":\n";
    for (const std::string& e : c.examples) out << "  " << e << '\n';
    out << "\nGlobal options: --machine sim|kernel, --state DIR, --profile FILE, --json, -v (see zvteam --help).\n";
    return out.str();
}

}  // namespace zvcli
