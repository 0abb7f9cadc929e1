// A teaming document written in YAML, read into the same JSON value the JSON reader gives, so
// that every check after reading is the one JSON documents get.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace zvcli {

struct YamlReading {
    std::optional<nlohmann::json> document;  // none when the text is not YAML we read
    std::vector<std::string> keysTwice;      // path of each key given twice in one mapping ("teams[0].name")
    std::string error;                       // why there is no document: "FILE line L, column C: ..."
};

// One YAML document of mappings, sequences and scalars. Plain scalars are resolved as YAML 1.2's
// core schema says (null, true/false, integers, floats, else text); quoted ones are text.
// Anchors, aliases, tags other than the core ones, keys that are not scalars and more than one
// document are refused: a teaming document needs none of them.
YamlReading ReadYaml(const std::string& text, const std::string& source);

}  // namespace zvcli
