#include "sim/profile.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/text.h"

namespace sim {

using nlohmann::json;

namespace {

[[noreturn]] void Bad(const std::string& field, const std::string& why) { throw ProfileError(field + ": " + why); }

void CheckKeys(const json& object, const std::string& where, const std::set<std::string>& known) {
    if (!object.is_object()) Bad(where.empty() ? "profile" : where, "must be an object");
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.count(it.key())) Bad(where.empty() ? it.key() : where + "." + it.key(), "unknown field");
    }
}

template <class T>
T Get(const json& object, const std::string& key, const std::string& field, T fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        Bad(field, "has the wrong type");
    }
}

std::u16string Text(const json& object, const std::string& key, const std::string& field, std::size_t maxUnits,
                    bool required) {
    auto it = object.find(key);
    if (it == object.end()) {
        if (required) Bad(field, "is missing");
        return {};
    }
    if (!it->is_string()) Bad(field, "must be a string");
    std::u16string text = win::Utf8ToUtf16(it->get<std::string>());
    if (text.size() > maxUnits) Bad(field, "is longer than " + std::to_string(maxUnits) + " characters");
    return text;
}

std::string MacText(const std::uint8_t mac[6]) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

void ParseMac(const std::string& text, std::uint8_t mac[6], const std::string& field) {
    unsigned b[6];
    char tail;
    if (std::sscanf(text.c_str(), "%2x-%2x-%2x-%2x-%2x-%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
        Bad(field, "must be a MAC address like 00-0E-1E-AA-BB-CC");
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<std::uint8_t>(b[i]);
}

AdapterProfile AdapterFromJson(const json& j, const std::string& where) {
    CheckKeys(j, where,
              {"id", "name", "hardwareId", "location", "maker", "cable", "enabled", "present", "connection", "mac"});
    AdapterProfile a;
    auto idIt = j.find("id");
    if (idIt == j.end()) Bad(where + ".id", "is missing");
    if (!idIt->is_string()) Bad(where + ".id", "must be a string");
    auto id = win::GuidFromUtf8(idIt->get<std::string>());
    if (!id) Bad(where + ".id", "must be a braced GUID like {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    a.id = *id;
    // Field widths of the adapter record, less the terminator.
    a.name = Text(j, "name", where + ".name", 79, true);
    if (a.name.empty()) Bad(where + ".name", "must not be empty");
    a.hardwareId = Text(j, "hardwareId", where + ".hardwareId", 260, true);
    a.location = Text(j, "location", where + ".location", 260, false);
    a.maker = Get<bool>(j, "maker", where + ".maker", false);
    std::string cable = Get<std::string>(j, "cable", where + ".cable", "connected");
    if (cable == "connected") {
        a.cable = Cable::Connected;
    } else if (cable == "unplugged") {
        a.cable = Cable::Unplugged;
    } else {
        Bad(where + ".cable", "must be \"connected\" or \"unplugged\"");
    }
    a.enabled = Get<bool>(j, "enabled", where + ".enabled", true);
    a.present = Get<bool>(j, "present", where + ".present", true);
    a.hasConnection = Get<bool>(j, "connection", where + ".connection", true);
    if (j.contains("mac")) ParseMac(Get<std::string>(j, "mac", where + ".mac", ""), a.permanentMac, where + ".mac");
    return a;
}

}  // namespace

Profile ProfileFromJson(const json& j) {
    CheckKeys(j, "", {"os", "netshell", "components", "adapters"});
    Profile p;
    if (j.contains("os")) {
        const json& os = j["os"];
        CheckKeys(os, "os", {"major", "minor", "build"});
        p.os.major = Get<std::uint32_t>(os, "major", "os.major", p.os.major);
        p.os.minor = Get<std::uint32_t>(os, "minor", "os.minor", p.os.minor);
        p.os.build = Get<std::uint32_t>(os, "build", "os.build", p.os.build);
    }
    p.netshell = Get<bool>(j, "netshell", "netshell", true);
    if (j.contains("components")) {
        const json& c = j["components"];
        if (!c.is_array()) Bad("components", "must be an array of strings");
        p.components.clear();
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (!c[i].is_string()) Bad("components[" + std::to_string(i) + "]", "must be a string");
            p.components.push_back(win::Utf8ToUtf16(c[i].get<std::string>()));
        }
    }
    if (j.contains("adapters")) {
        const json& list = j["adapters"];
        if (!list.is_array()) Bad("adapters", "must be an array");
        std::set<win::GUID> seen;
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::string where = "adapters[" + std::to_string(i) + "]";
            AdapterProfile a = AdapterFromJson(list[i], where);
            if (!seen.insert(a.id).second) Bad(where + ".id", "is used by another adapter");
            p.adapters.push_back(std::move(a));
        }
    }
    return p;
}

Profile ParseProfile(const std::string& jsonText) {
    json j;
    try {
        j = json::parse(jsonText);
    } catch (const json::parse_error& e) {
        throw ProfileError(std::string("profile: not valid JSON (") + e.what() + ")");
    }
    return ProfileFromJson(j);
}

Profile LoadProfileFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ProfileError(path + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    return ParseProfile(text.str());
}

json ProfileToJson(const Profile& p) {
    json j;
    j["os"] = {{"major", p.os.major}, {"minor", p.os.minor}, {"build", p.os.build}};
    j["netshell"] = p.netshell;
    j["components"] = json::array();
    for (auto& c : p.components) j["components"].push_back(win::Utf16ToUtf8(c));
    j["adapters"] = json::array();
    for (auto& a : p.adapters) {
        j["adapters"].push_back({
            {"id", win::GuidToUtf8(a.id)},
            {"name", win::Utf16ToUtf8(a.name)},
            {"hardwareId", win::Utf16ToUtf8(a.hardwareId)},
            {"location", win::Utf16ToUtf8(a.location)},
            {"maker", a.maker},
            {"cable", a.cable == Cable::Connected ? "connected" : "unplugged"},
            {"enabled", a.enabled},
            {"present", a.present},
            {"connection", a.hasConnection},
            {"mac", MacText(a.permanentMac)},
        });
    }
    return j;
}

}  // namespace sim
