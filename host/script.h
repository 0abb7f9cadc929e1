// The host's scripts: one step a line, '#' starts a comment, arguments with spaces in double
// quotes (a '\"' inside quotes is a quote). host/README.md lists the steps.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace host {

struct ScriptStep {
    int line = 0;
    std::string name;
    std::vector<std::string> args;
};

// A script that cannot be read, or a step that failed: the line and the reason.
class ScriptError : public std::runtime_error {
public:
    ScriptError(int line, const std::string& reason) : std::runtime_error(reason), line(line) {}
    int line;
};

// Throws ScriptError for an unterminated quote.
std::vector<ScriptStep> ParseScript(const std::string& text);

}  // namespace host
