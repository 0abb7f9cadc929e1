/*
 * Rewrites a JSON reader's exception message in steps: the bracketed code is cut, the position is
 * set aside, the parser's context is dropped, the rest is reworded, and source and position go
 * back in front. A step whose marker is absent leaves the text as it is, so an unfamiliar message
 * still comes through.
 */
#include "options/json_text.h"

namespace zvopt {

namespace {

// What the reader says it expected, as we say it.
std::string Expected(std::string text) {
    if (text == "string literal") return "a string";
    if (text == "value" || text.starts_with("'[', '{', or a literal")) return "a value";
    if (text == "end of input") return "the end of the document";
    return text;
}

std::string Description(std::string text) {
    // Cuts the quoted input but keeps the expectation after it: "invalid literal; last read: '{x';
    // expected string literal" becomes "invalid literal; expected string literal".
    if (std::size_t last = text.find("; last read:"); last != std::string::npos) {
        std::size_t expected = text.find("; expected ", last);
        text = text.substr(0, last) + (expected == std::string::npos ? "" : text.substr(expected));
    }
    // An expectation outranks the cause before it, so that example ends as "expected a string";
    // "not JSON" is left for messages without one.
    if (std::size_t expected = text.find("; expected "); expected != std::string::npos)
        return "expected " + Expected(text.substr(expected + 11));
    if (text.starts_with("expected ")) return "expected " + Expected(text.substr(9));
    if (text == "unexpected end of input") return "the document ends too early";
    if (text == "invalid literal") return "not JSON";
    return text;
}

}  // namespace

std::string JsonErrorText(std::string_view what, std::string_view source) {
    std::string text(what);
    // "[json.exception.parse_error.101] parse error at line 3, column 7: syntax error while
    // parsing object key - invalid literal; last read: '{x'; expected string literal"
    if (text.starts_with("[json.exception.")) {
        std::size_t close = text.find("] ");
        if (close != std::string::npos) text = text.substr(close + 2);
    }
    std::string where;
    if (std::size_t at = text.find(" at line "); at != std::string::npos && text.starts_with("parse error")) {
        std::size_t colon = text.find(": ", at);
        if (colon != std::string::npos) {
            where = text.substr(at + 4, colon - at - 4);
            text = text.substr(colon + 2);
        }
    } else if (text.starts_with("parse error: ")) {
        text = text.substr(13);
    }
    if (std::size_t dash = text.find(" - ");
        text.starts_with("syntax error while parsing") && dash != std::string::npos)
        text = text.substr(dash + 3);
    text = Description(text);
    std::string head(source);
    if (!where.empty()) head += (head.empty() ? "" : " ") + where;
    return head.empty() ? text : head + ": " + text;
}

}  // namespace zvopt
