/*
 * Turns libyaml's stream of parse events into one JSON value without recursion. ReadYaml keeps a
 * stack of open mappings and sequences: a start event pushes a Frame, a scalar is typed by Resolve
 * and put into the top frame, and an end event pops the frame and puts the finished value into its
 * parent. A value that arrives while the stack is empty becomes the root, which is handed over
 * when the stream ends. The first problem stops the reading with a message that carries its
 * position, while a repeated key is noted by its path and the reading goes on.
 */
#include "cli/yaml_document.h"

#include <yaml.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

namespace zvcli {

namespace {

using json = nlohmann::json;

constexpr std::size_t kMaxDepth = 64;

std::string Where(const std::string& source, const yaml_mark_t& mark) {
    std::string where = source.empty() ? "" : source + " ";
    return where + "line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1);
}

// Not empty, and every character one of `allowed`.
bool AllOf(std::string_view text, std::string_view allowed) {
    // The empty test is needed because find_first_not_of finds nothing in an empty text either:
    // without it a bare "0x" would pass as a hexadecimal number.
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

// YAML 1.2's float without its sign: ( \.[0-9]+ | [0-9]+ ( \.[0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool IsFloat(std::string_view text) {
    // `digits` counts both sides of the point, so ".5" and "1." pass while "." alone does not.
    std::size_t i = 0, digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        // An exponent mark needs a digit after it: "1e" and "1e+" are refused here and end as
        // text.
        std::size_t exponent = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == text.size();
}

// YAML 1.2 core schema, for a plain scalar.
json Resolve(const std::string& text) {
    // An empty plain scalar, as after "name:", is null. The match is exact, so "yes", "no" and
    // "tRue" are in none of the sets and stay text.
    static const std::set<std::string> kNull = {"", "~", "null", "Null", "NULL"};
    static const std::set<std::string> kTrue = {"true", "True", "TRUE"};
    static const std::set<std::string> kFalse = {"false", "False", "FALSE"};
    if (kNull.contains(text)) return nullptr;
    if (kTrue.contains(text)) return true;
    if (kFalse.contains(text)) return false;
    auto integer = [&](std::string_view digits, int base) -> json {
        bool negative = !digits.empty() && digits.front() == '-';
        // from_chars takes no sign for an unsigned type, so it is dropped here and applied to the
        // value below.
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        // Beyond 64 bits a decimal is a float, as the JSON reader makes such a number, and the checks
        // refuse it; an octal or hexadecimal one stays text, which they refuse too.
        if (error != std::errc() || end != digits.data() + digits.size())
            return base == 10 ? json(std::strtod(text.c_str(), nullptr)) : json(text);
        if (!negative) return value;
        // The lowest signed value has a magnitude one above INT64_MAX: -9223372036854775808 still
        // fits, while -9223372036854775809 becomes a double.
        if (value > static_cast<std::uint64_t>(INT64_MAX) + 1) return -static_cast<double>(value);
        return static_cast<std::int64_t>(0 - value);
    };
    std::string_view magnitude = text;
    if (!magnitude.empty() && (magnitude.front() == '-' || magnitude.front() == '+')) magnitude.remove_prefix(1);
    // The sign is left off for the test only; integer() gets it with `text`. "010" is decimal 10,
    // as octal needs the prefix "0o".
    if (AllOf(magnitude, "0123456789")) return integer(text, 10);
    if (text.starts_with("0o") && AllOf(std::string_view(text).substr(2), "01234567"))
        return integer(std::string_view(text).substr(2), 8);
    if (text.starts_with("0x") && AllOf(std::string_view(text).substr(2), "0123456789abcdefABCDEF"))
        return integer(std::string_view(text).substr(2), 16);
    // Comes after the integers because IsFloat also accepts plain digits: asked first, it would
    // turn "12" into 12.0.
    if (IsFloat(magnitude)) return std::strtod(text.c_str(), nullptr);
    // .inf and .nan are not numbers a document can hold: left as text, the checks say what is wrong.
    return text;
}

// A mapping or sequence whose end has not been read yet. In a mapping, `key` tells what the next
// scalar is: a key while it is empty, the value of that key once it is set.
struct Frame {
    json value;
    std::string path;
    bool mapping = false;
    std::set<std::string> keys;
    std::optional<std::string> key;  // a mapping's key waiting for its value
};

}  // namespace

YamlReading ReadYaml(const std::string& text, const std::string& source) {
    YamlReading reading;
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) {
        reading.error = "the YAML reader cannot start";
        return reading;
    }
    std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> owner(&parser, yaml_parser_delete);
    // The parser reads `text` in place, so the string must outlive the parser; both last until
    // this function returns.
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());

    std::vector<Frame> stack;
    // Optional, so that a document whose value is null ("---" alone) differs from an empty text,
    // which has no document.
    std::optional<json> root;
    int documents = 0;
    auto fail = [&](const yaml_mark_t& mark, const std::string& why) {
        reading.error = Where(source, mark) + ": " + why;
        reading.document.reset();
        return reading;
    };
    // Where the next value goes, and its path.
    auto childPath = [&]() -> std::string {
        // Called before the new frame is pushed, so the top is still the parent. In a sequence the
        // current size is the index of the next element: the first mapping under "teams" gets
        // "teams[0]", and its key "name" is reported as "teams[0].name".
        if (stack.empty()) return "";
        Frame& top = stack.back();
        if (top.mapping) return top.path.empty() ? *top.key : top.path + "." + *top.key;
        return top.path + "[" + std::to_string(top.value.size()) + "]";
    };
    auto place = [&](json value) {
        if (stack.empty()) {
            root = std::move(value);
            return;
        }
        Frame& top = stack.back();
        if (top.mapping) {
            // Assignment, not insertion: for a repeated key the later value replaces the earlier
            // one.
            top.value[*top.key] = std::move(value);
            top.key.reset();
        } else {
            top.value.push_back(std::move(value));
        }
    };

    for (;;) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) {
            std::string why = parser.problem ? parser.problem : "not YAML";
            if (parser.context) why = std::string(parser.context) + ", " + why;
            return fail(parser.problem_mark, why);
        }
        // Held per turn of the loop, so an event is freed before the next is parsed. Its strings
        // belong to it and are copied out while it lives.
        std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> held(&event, yaml_event_delete);
        const yaml_mark_t mark = event.start_mark;
        switch (event.type) {
            case YAML_STREAM_START_EVENT:
            case YAML_DOCUMENT_END_EVENT:
                break;
            case YAML_DOCUMENT_START_EVENT:
                if (++documents > 1) return fail(mark, "more than one document");
                break;
            case YAML_STREAM_END_EVENT:
                if (!root) return fail(mark, "no document");
                reading.document = std::move(*root);
                return reading;
            case YAML_ALIAS_EVENT:
                return fail(mark, "an alias (*name): write the value out");
            case YAML_SCALAR_EVENT: {
                if (event.data.scalar.anchor) return fail(mark, "an anchor (&name): write the value out");
                std::string value(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length);
                const char* tag = reinterpret_cast<const char*>(event.data.scalar.tag);
                bool plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
                // Both accepted tags force text: `!!str 5` gives "5", where a plain 5 gives the
                // number.
                if (tag != nullptr && std::string(tag) != YAML_STR_TAG && std::string(tag) != "!")
                    return fail(mark, std::string("the tag ") + tag + " (a document's values need none)");
                if (!stack.empty() && stack.back().mapping && !stack.back().key) {
                    Frame& top = stack.back();
                    if (!top.keys.insert(value).second)
                        reading.keysTwice.push_back(top.path.empty() ? value : top.path + "." + value);
                    // A key is kept as written, without Resolve, so `1:` gives the key "1" and
                    // `null:` the key "null".
                    top.key = value;
                    break;
                }
                json resolved = plain && tag == nullptr ? Resolve(value) : json(value);
                // strtod gives infinity for a number too large for a double, such as 1e999, and
                // JSON has no way to write that.
                if (resolved.is_number_float() && !std::isfinite(resolved.get<double>()))
                    return fail(mark, "number overflow: " + value);
                place(std::move(resolved));
                break;
            }
            case YAML_SEQUENCE_START_EVENT:
            case YAML_MAPPING_START_EVENT: {
                bool mapping = event.type == YAML_MAPPING_START_EVENT;
                const unsigned char* anchor =
                    mapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor;
                const unsigned char* tag = mapping ? event.data.mapping_start.tag : event.data.sequence_start.tag;
                if (anchor) return fail(mark, "an anchor (&name): write the value out");
                if (tag && std::string(reinterpret_cast<const char*>(tag)) != (mapping ? YAML_MAP_TAG : YAML_SEQ_TAG))
                    return fail(mark, std::string("the tag ") + reinterpret_cast<const char*>(tag) +
                                          " (a document's values need none)");
                // A mapping without a waiting key expects one, so a container that starts here
                // would be the key. The check also keeps childPath from reading an empty `key`.
                if (!stack.empty() && stack.back().mapping && !stack.back().key)
                    return fail(mark, "a key that is a mapping or a sequence; keys are names");
                // The stack does not hold the new container yet: the 64th open level is accepted
                // and the 65th refused.
                if (stack.size() >= kMaxDepth) return fail(mark, "nested deeper than " + std::to_string(kMaxDepth));
                std::string path = childPath();
                stack.push_back({mapping ? json::object() : json::array(), path, mapping, {}, {}});
                break;
            }
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT: {
                // The value is moved out before the pop destroys its frame, and placed after it,
                // when the parent is on top with its key still waiting.
                json done = std::move(stack.back().value);
                stack.pop_back();
                place(std::move(done));
                break;
            }
            case YAML_NO_EVENT:
                return fail(mark, "not YAML");
        }
    }
}

}  // namespace zvcli
