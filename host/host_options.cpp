#include "host/host_options.h"

#include <stdexcept>

namespace host {

const char* HostUsage() {
    return "Usage: mivora-properties [options]\n"
           "Opens the property sheet of a network adapter of the machine, with the pages its\n"
           "co-installer adds.\n"
           "\n"
           "  --adapter NAME|{GUID}  the adapter whose sheet to open (default: the first Trevik adapter)\n"
           "  --list                 print the machine's adapters and exit\n"
           "  --machine sim|kernel   the machine to run on (default: $ZV_MACHINE, else sim)\n"
           "  --module PATH          the co-installer module (default: libzvteam.so next to this program)\n"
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
           "  --help                 this text\n";
}

HostOptions ParseHostOptions(const std::vector<std::string>& args) {
    HostOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw std::invalid_argument("The option " + arg + " needs a value.");
            return args[++i];
        };
        if (arg == "--adapter") {
            options.adapter = value();
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--machine") {
            options.machine = value();
        } else if (arg == "--module") {
            options.module = value();
        } else if (arg == "--profile") {
            options.profile = value();
        } else if (arg == "--state") {
            options.state = value();
        } else if (arg == "--screenshot") {
            options.screenshot = value();
        } else if (arg == "--script") {
            options.script = value();
        } else if (arg == "--tab") {
            options.tab = value();
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else {
            throw std::invalid_argument("Unknown option " + arg + " (see --help).");
        }
    }
    return options;
}

}  // namespace host
