// The debugger output: a process-wide sink, silent unless routed.
//
// ZV_DEBUG_OUTPUT=stderr sends every line to standard error; any other non-empty value is a file
// path the lines are appended to. Tests capture the lines with DebugOutputCapture.
#pragma once

#include <string>
#include <vector>

namespace win {

void OutputDebugStringW(const char16_t* text);

// Collects every text written to the debugger output while it lives (captures nest; the innermost wins).
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    std::vector<std::u16string> Texts() const;
    // Every text in UTF-8, concatenated.
    std::string Joined() const;
    void Clear();

private:
    friend void OutputDebugStringW(const char16_t*);
    DebugOutputCapture* previous_;
    std::vector<std::u16string> texts_;
};

}  // namespace win
