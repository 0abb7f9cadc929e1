/*
 * Turns the command line into HostOptions and supplies the usage and version texts. Parsing goes
 * through CLI11 and the shared zvopt helpers: the options are registered, the arguments parsed,
 * leftovers refused, and only then are the collected values moved into their optional fields.
 * Errors found on the way leave as std::invalid_argument with a hint to --help, while a version
 * request returns early.
 */
#include "host/host_options.h"

#include <stdexcept>

#include "options/program_options.h"

namespace host {

const char* HostUsage() {
    return "Usage: mivora-properties [options]\n"
           "Opens the property sheet of a network adapter of the machine, with the pages its\n"
           "co-installer adds.\n"
           "\n"
           "  --adapter NAME|{GUID}  the adapter whose sheet to open (default: the first Trevik adapter)\n"
           "  --list                 print the machine's adapters and exit\n"
           "  --machine sim|kernel   the machine to run on (default: $ZV_MACHINE, else sim)\n"
           "  --module PATH          the co-installer module (default: libzvteam.so next to this program, else\n"
           "                         the installed one in the library folder)\n"
           "  --profile FILE         machine profile (JSON) for a new state directory\n"
           "  --state DIR            state directory of the machine (default: $ZV_STATE_DIR, else\n"
           "                         $XDG_STATE_HOME/mivora-team/machine; /var/lib/mivora-team for root\n"
           "                         on the kernel machine)\n"
           "  --tab TITLE            the page to show first (default: General)\n"
           "  --screenshot FILE      show the sheet on its Team Management tab, select the first team (else\n"
           "                         the first adapter) once the page has finished its first refresh,\n"
           "                         save a PNG of it and exit\n"
           "  --script FILE          run the steps of FILE on the sheet, then close it (see host/README.md);\n"
           "                         exit 1 with \"script line N: REASON\" at the first step that fails\n"
           "  --version              the program's version\n"
           "  --help                 this text\n"
           "\n"
           "Every option takes its value as --opt VALUE or --opt=VALUE.\n";
}

HostOptions ParseHostOptions(const std::vector<std::string>& args) {
    HostOptions options;
    CLI::App app("mivora-properties", "mivora-properties");
    zvopt::Prepare(app, "mivora-properties");
    zvopt::AddHelpFlag(app);
    std::vector<std::string> adapter, machine, module, profile, state, screenshot, script, tab;
    // One row ties an option's name to the list that collects its occurrences and to the field it
    // finally fills. Both loops below run over this table, so a new value option needs a row here,
    // a list above and a field in HostOptions. The pointers refer to locals of this call.
    struct Value {
        const char* name;
        std::vector<std::string>* values;
        std::optional<std::string>* into;
        const char* valueName;
    } values[] = {
        {"--adapter", &adapter, &options.adapter, "NAME|{GUID}"},
        {"--machine", &machine, &options.machine, "sim|kernel"},
        {"--module", &module, &options.module, "PATH"},
        {"--profile", &profile, &options.profile, "FILE"},
        {"--state", &state, &options.state, "DIR"},
        {"--screenshot", &screenshot, &options.screenshot, "FILE"},
        {"--script", &script, &options.script, "FILE"},
        {"--tab", &tab, &options.tab, "TITLE"},
    };
    for (const Value& v : values) zvopt::AddValue(app, v.name, *v.values, v.valueName, "");
    CLI::Option* list = zvopt::AddFlag(app, "--list", "");
    // CLI11's vector overload of parse takes the arguments last first, as it consumes them from
    // the back: "--tab General" has to arrive as {"General", "--tab"}.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForVersion&) {
        options.version = true;
        return options;
    } catch (const CLI::ParseError& e) {
        throw std::invalid_argument(zvopt::ParseErrorText(e) + " (see --help).");
    }
    if (std::string unexpected = zvopt::UnexpectedText(zvopt::Leftovers(app)); !unexpected.empty())
        throw std::invalid_argument(unexpected + " (see --help).");
    // Help is read as a counted flag after parsing, so a command line that fails to parse or has
    // leftovers throws even with --help on it.
    options.help = app.count("--help") > 0;
    options.list = list->count() > 0;
    for (const Value& v : values) {
        std::string value, problem;
        // The field is set only when TakeValue reports a value. An option that was not given stays
        // nullopt, which lets the caller apply its own default, such as the module next to the
        // program.
        if (zvopt::TakeValue(v.name, *v.values, value, problem)) *v.into = value;
        // Rows are checked in table order, so with several bad options the first row's problem is
        // the one reported.
        if (!problem.empty()) throw std::invalid_argument(problem + " (see --help).");
    }
    return options;
}

std::string HostVersion() {
    return zvopt::VersionText("mivora-properties");
}

}  // namespace host
