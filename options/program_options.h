// The conventions every program of the project follows on its command line, on one parser (CLI11):
// `--opt VALUE` and `--opt=VALUE`, `--help`, `--version`, and mistakes told in our own words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace zvopt {

// "zvteam (Mivora Team Management) 1.0.0"
std::string VersionText(std::string_view program);

// Sets up an app the way all three do: no CLI11 help (each program has its own texts; call
// AddHelpFlag), --version answered at once with VersionText, unknown words collected rather than
// refused, so that they are refused in our own words (UnexpectedText).
void Prepare(CLI::App& app, std::string_view program);

// -h, --help as a plain flag, for the program's own help text.
CLI::Option* AddHelpFlag(CLI::App& app);

// A flag, which takes no value (--json=yes is refused).
CLI::Option* AddFlag(CLI::App& app, const std::string& name, const std::string& help);

// A value option; given more than once is refused by TakeValue.
CLI::Option* AddValue(CLI::App& app, const std::string& name, std::vector<std::string>& values,
                      const std::string& valueName, const std::string& help);
// The value of an AddValue option, or nothing; a second value is a UsageError-worthy sentence in
// `problem`.
bool TakeValue(const std::string& name, const std::vector<std::string>& values, std::string& value,
               std::string& problem);

// A parse error of CLI11 as a sentence of ours ("--type needs a value (TYPE)").
std::string ParseErrorText(const CLI::ParseError& error);

// The sentence for words nothing took: "unknown option --colour" or "unexpected argument 'x'";
// empty when there are none.
std::string UnexpectedText(const std::vector<std::string>& words);

// The words an app (and its chosen subcommands) left over.
std::vector<std::string> Leftovers(const CLI::App& app);

}  // namespace zvopt
