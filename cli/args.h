// zvteam's options on the shared parser (CLI11): long options with or without '=', repeatable
// options, flags, and positional arguments, described by a table per command.
#pragma once

#include <list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace zvcli {

// A command line that cannot be run as written; exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class OptionKind { Flag, Value, List };

struct OptionDef {
    std::string name;  // "--name", or a short "-v"
    OptionKind kind;
    std::string valueName;  // "NAME" in the help
    std::string help;
};

class Args {
public:
    std::vector<std::string> positional;

    bool Has(std::string_view option) const { return values_.find(option) != values_.end(); }
    // The value of a Value option, if it was given.
    std::optional<std::string> Value(std::string_view option) const;
    // Every value of a List option, in command-line order.
    std::vector<std::string> List(std::string_view option) const;

    // Records an option as given, with its values (none for a flag).
    void Set(const std::string& option, std::vector<std::string> values);

private:
    std::map<std::string, std::vector<std::string>, std::less<>> values_;
};

// Puts a table of options on a CLI11 app; after the parse, Collect() reads what was given.
class OptionBinding {
public:
    void Bind(CLI::App& app, const std::vector<OptionDef>& options);
    // Throws UsageError for a Value option given twice.
    void Collect(Args& into) const;

private:
    struct Slot {
        const OptionDef* def;
        CLI::Option* option;
        std::vector<std::string> values;
    };
    std::list<Slot> slots_;
};

// Number parsing for option values; the option's name goes into the error.
std::uint32_t ParseUnsigned(std::string_view option, std::string_view text, std::uint32_t low = 0,
                            std::uint32_t high = 0xFFFFFFFFu);

// One of `choices` (exact, lower case), or a UsageError that lists them.
template <class T>
T ParseChoice(std::string_view option, std::string_view text, const std::vector<std::pair<std::string, T>>& choices) {
    for (const auto& [word, value] : choices)
        if (word == text) return value;
    std::string list;
    for (const auto& choice : choices) list += (list.empty() ? "" : "|") + choice.first;
    throw UsageError(std::string(option) + " takes " + list + ", not '" + std::string(text) + "'");
}

}  // namespace zvcli
