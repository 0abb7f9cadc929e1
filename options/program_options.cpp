/*
 * Sets up CLI11 to collect words rather than judge them, then puts what it collected or threw into
 * sentences. Prepare and the Add functions run before parsing. Afterwards TakeValue reduces each
 * collected vector to one value, ParseErrorText rewords an exception, and Leftovers supplies the
 * words for UnexpectedText.
 */
#include "options/program_options.h"

#include "options/version.h"

namespace zvopt {

std::string VersionText(std::string_view program) {
    return std::string(program) + " (Mivora Team Management) " ZV_VERSION;
}

void Prepare(CLI::App& app, std::string_view program) {
    // Without arguments this removes CLI11's own help flag; it has to be gone before AddHelpFlag
    // adds the same names, which CLI11 would otherwise refuse as duplicates.
    app.set_help_flag();
    app.set_version_flag("--version", VersionText(program), "the program's version");
    app.allow_extras();
}

CLI::Option* AddHelpFlag(CLI::App& app) {
    return AddFlag(app, "-h,--help", "this help");
}

CLI::Option* AddValue(CLI::App& app, const std::string& name, std::vector<std::string>& values,
                      const std::string& valueName, const std::string& help) {
    // CLI11 keeps a reference to values and fills it while parsing, so the vector must outlive the
    // parse. Repeats are all kept, which is how TakeValue can notice them.
    CLI::Option* option = app.add_option(name, values, help);
    // One word per occurrence: a word after it is an argument, never a second value.
    option->type_name(valueName)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->expected(1);
    option->allow_extra_args(false);
    return option;
}

CLI::Option* AddFlag(CLI::App& app, const std::string& name, const std::string& help) {
    return app.add_flag(name)->description(help)->disable_flag_override();
}

bool TakeValue(const std::string& name, const std::vector<std::string>& values, std::string& value,
               std::string& problem) {
    // False means either absent or repeated; only a repeat sets problem, so callers have to look
    // at it too. value stays untouched in both cases.
    if (values.empty()) return false;
    if (values.size() > 1) {
        problem = name + " is given twice";
        return false;
    }
    value = values.front();
    return true;
}

std::string ParseErrorText(const CLI::ParseError& error) {
    std::string text = error.what();
    // CLI11 names the option first: "--type: 1 required TYPE missing".
    std::size_t colon = text.find(": ");
    if (error.get_name() == "ArgumentMismatch" && colon != std::string::npos) {
        std::string name = text.substr(0, colon);
        std::string rest = text.substr(colon + 2);
        std::size_t required = rest.find(" required ");
        // For "1 required TYPE missing" the type name lies between the two markers; 10 is the
        // length of " required ". The bound below keeps the length from wrapping around and the
        // name from being empty.
        std::size_t missing = rest.rfind(" missing");
        if (required != std::string::npos && missing != std::string::npos && missing > required + 10)
            return name + " needs a value (" + rest.substr(required + 10, missing - required - 10) + ")";
        if (rest.find("required but received") != std::string::npos) return name + " is given twice";
        return name + " takes no value";
    }
    if (std::size_t override = text.find(" was given a disallowed flag override"); override != std::string::npos) {
        // CLI11 names a flag here without its dashes.
        std::string name = text.substr(0, override);
        // One letter gets one dash and longer names get two: "h" becomes "-h", "json" becomes
        // "--json".
        if (!name.starts_with("-")) name = (name.size() == 1 ? "-" : "--") + name;
        return name + " takes no value";
    }
    if (error.get_name() == "ConversionError" && colon != std::string::npos)
        return text.substr(0, colon) + " takes no value";
    return text;
}

std::string UnexpectedText(const std::vector<std::string>& words) {
    if (words.empty()) return {};
    const std::string& first = words.front();
    // A lone "-" counts as an argument, not an option. For "--colour=red" only "--colour" is
    // reported.
    if (first.size() > 1 && first[0] == '-') {
        std::string name = first.substr(0, first.find('='));
        return "unknown option " + name;
    }
    return "unexpected argument '" + first + "'";
}

std::vector<std::string> Leftovers(const CLI::App& app) {
    return app.remaining(true);
}

}  // namespace zvopt
