// A JSON reader's error in the words of our programs: where in the text, and what was expected,
// without the reader's own codes ("office.json line 3, column 7: expected a string").
#pragma once

#include <string>
#include <string_view>

namespace zvopt {

// `what` is the reader's message; `source` (a file name, or empty) goes first.
std::string JsonErrorText(std::string_view what, std::string_view source = {});

}  // namespace zvopt
