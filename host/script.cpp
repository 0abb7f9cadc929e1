/*
 * Turns script text into steps, one line at a time: SplitLine cuts a line into words, and
 * ParseScript makes the first word the step's name and the rest its arguments. Blank and comment
 * lines give no step but are counted, so line numbers match the text. Step names are not checked
 * here.
 */
#include "host/script.h"

#include <sstream>

namespace host {

namespace {

std::vector<std::string> SplitLine(const std::string& text, int line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string word;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                    word += text[i + 1];
                    i += 2;
                } else if (text[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    word += text[i++];
                }
            }
            if (!closed) throw ScriptError(line, "unterminated quote");
            // Added even when empty, so "" passes an empty argument.
            words.push_back(word);
        } else {
            // A '#' or quote inside a bare word is an ordinary character: a#b is one word.
            std::size_t start = i;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

}  // namespace

std::vector<ScriptStep> ParseScript(const std::string& text) {
    std::vector<ScriptStep> steps;
    std::istringstream in(text);
    std::string lineText;
    int line = 0;
    while (std::getline(in, lineText)) {
        ++line;
        std::vector<std::string> words = SplitLine(lineText, line);
        if (words.empty()) continue;
        ScriptStep step;
        step.line = line;
        step.name = words.front();
        step.args.assign(words.begin() + 1, words.end());
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace host
