/*
 * Turns JSON into a Profile, the description of a machine, and writes a Profile back as JSON.
 * LoadProfileFile reads a bounded regular file and hands its text to ParseProfile, which parses it
 * and passes the tree to ProfileFromJson and its readers for each kind of item. The readers carry
 * the path of the field they are at, such as teams[0].id, and report a refused value through Bad,
 * which throws ProfileError. Adapters are read before teams, because team members are checked
 * against them. Reading and writing share their name tables, so a name added for one serves both.
 */
#include "core/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "options/json_text.h"
#include "options/team_types.h"
#include "platform/com.h"
#include "platform/netcfg.h"
#include "platform/netcon.h"
#include "platform/registry.h"
#include "platform/safe_open.h"
#include "platform/text.h"
#include "tvvtapi/driver_records.h"
#include "tvvtapi/mac_text.h"

namespace core {

using nlohmann::json;

namespace {

// The messages in TeamFromJson and ProfileFromJson spell out 16 and 64 as text, so a change to
// these limits needs those messages changed too.
constexpr std::size_t kMaxTeams = 16;
constexpr std::size_t kMaxMembers = 16;
constexpr std::size_t kMaxVirtuals = 64;
// The VLAN field of a frame has 12 bits, and 4095 is reserved, which leaves 4094 as the highest
// usable id. Zero is accepted as well.
constexpr std::uint32_t kMaxVlanId = 4094;

// Does not return, and callers rely on it: Guid dereferences its optional right after the test,
// and Number ends in a call to Bad instead of a return.
[[noreturn]] void Bad(const std::string& field, const std::string& why) {
    throw ProfileError(field + ": " + why);
}

// The top level has an empty path, so Field("", "os") is "os" without a leading dot, while
// Field("os", "major") is "os.major".
std::string Field(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
}
std::string Item(const std::string& where, std::size_t i) {
    return where + "[" + std::to_string(i) + "]";
}

// Refuses unknown keys, so that a misspelt optional field is an error instead of quietly taking
// its default. It also proves that the value is an object, which the lookups after it depend on. A
// key that is known but absent is not reported here.
void CheckKeys(const json& object, const std::string& where, const std::set<std::string>& known) {
    if (!object.is_object()) Bad(where.empty() ? "profile" : where, "must be an object");
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.count(it.key())) Bad(Field(where, it.key()), "unknown field");
    }
}

// Only a missing key gives the fallback; a null is present and not a boolean, so it is refused.
bool Bool(const json& object, const std::string& key, const std::string& field, bool fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_boolean()) Bad(field, "must be true or false");
    return it->get<bool>();
}

// A value above the maximum falls out of the if chain to the last message: 70000 with a maximum of
// 65535 is reported as "must be a whole number from 0 to 65535". Negative and fractional numbers
// end there too, while a string or null gets "must be a number". The default maximum is 32 bits,
// which is what lets many callers narrow the result without losing anything; wider or narrower
// fields pass their own.
std::uint64_t Number(const json& object, const std::string& key, const std::string& field, std::uint64_t fallback,
                     std::uint64_t maximum = std::numeric_limits<std::uint32_t>::max()) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    // The JSON library keeps non-negative parsed integers as unsigned, but a tree built in code
    // from an int holds a signed one, so both kinds are handled.
    if (it->is_number_unsigned()) {
        auto v = it->get<std::uint64_t>();
        if (v <= maximum) return v;
    } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
        auto v = static_cast<std::uint64_t>(it->get<std::int64_t>());
        if (v <= maximum) return v;
    } else if (!it->is_number()) {
        Bad(field, "must be a number");
    }
    Bad(field, "must be a whole number from 0 to " + std::to_string(maximum));
}

std::string String(const json& value, const std::string& field) {
    if (!value.is_string()) Bad(field, "must be a string");
    return value.get<std::string>();
}

// The limit counts UTF-16 units, not characters, so a character outside the basic plane uses two.
// Being required means only that the key is present: an empty string passes, and callers that need
// some text test for that themselves.
std::u16string Text(const json& object, const std::string& key, const std::string& field, std::size_t maxUnits,
                    bool required) {
    auto it = object.find(key);
    if (it == object.end()) {
        if (required) Bad(field, "is missing");
        return {};
    }
    std::u16string text = win::Utf8ToUtf16(String(*it, field));
    if (text.size() > maxUnits) Bad(field, "is longer than " + std::to_string(maxUnits) + " characters");
    return text;
}

win::GUID Guid(const json& value, const std::string& field) {
    auto id = win::GuidFromUtf8(String(value, field));
    if (!id) Bad(field, "must be a braced GUID like {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    return *id;
}

// The pointer must lead to six readable bytes. The text has the form that ParseMac reads.
std::string MacText(const std::uint8_t* mac) {
    std::uint8_t bytes[6];
    std::copy(mac, mac + 6, bytes);
    return win::Utf16ToUtf8(tvvt::MacText(bytes));
}

// Exactly "xx-xx-xx-xx-xx-xx".
void ParseMac(const std::string& text, std::uint8_t* mac, const std::string& field) {
    // The length is tested first so that the dash positions 2, 5, 8, 11 and 14 are inside the
    // text. ReadMacDigits is then asked only for texts of the right shape, and mac is written only
    // when all six bytes were read.
    bool dashes = text.size() == 17;
    for (std::size_t at = 2; dashes && at < 17; at += 3) dashes = text[at] == '-';
    std::optional<std::array<std::uint8_t, 6>> bytes;
    if (dashes) bytes = tvvt::ReadMacDigits(win::Utf8ToUtf16(text));
    if (!bytes) Bad(field, "must be a MAC address like 00-0E-1E-AA-BB-CC");
    std::copy(bytes->begin(), bytes->end(), mac);
}

// A dotted IPv4 address, four numbers up to 255.
std::string Ipv4(const json& value, const std::string& field) {
    std::string text = String(value, field);
    unsigned b[4];
    char tail;
    bool ok = text.size() <= 15 &&
              std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &b[0], &b[1], &b[2], &b[3], &tail) == 4 &&
              text.find_first_not_of("0123456789.") == std::string::npos;
    for (unsigned x : b) ok = ok && x <= 255;
    if (!ok) Bad(field, "must be an IPv4 address like 192.168.1.20");
    return text;
}

// "ipAddress" and "ipMask" of an adapter or virtual adapter; the mask defaults to a /24.
void IpFromJson(const json& j, const std::string& where, std::string& address, std::string& mask) {
    // The address is stored before the mask is looked at, because the mask is accepted only when
    // there is an address for it. With neither key given, both strings stay as they were.
    if (j.contains("ipAddress")) address = Ipv4(j["ipAddress"], where + ".ipAddress");
    if (j.contains("ipMask")) {
        if (address.empty()) Bad(where + ".ipMask", "needs an ipAddress");
        mask = Ipv4(j["ipMask"], where + ".ipMask");
    } else if (!address.empty()) {
        mask = "255.255.255.0";
    }
}

// Writes both fields or neither, which matches IpFromJson: a mask without an address would be
// refused when read back.
void IpToJson(json& j, const std::string& address, const std::string& mask) {
    if (address.empty()) return;
    j["ipAddress"] = address;
    j["ipMask"] = mask;
}

// Searched by name in OidFromName and by value in OidName, and listed in the error text for
// unansweredOids. The first match wins, so names and values should each stay unique.
const std::pair<const char*, std::uint32_t> kOidNames[] = {
    {"linkSpeed", tvvt::OID_GEN_LINK_SPEED},
    {"mediaConnectStatus", tvvt::OID_GEN_MEDIA_CONNECT_STATUS},
    {"bytesReceived", tvvt::OID_GEN_BYTES_RCV},
    {"bytesSent", tvvt::OID_GEN_BYTES_XMIT},
    {"permanentAddress", tvvt::OID_802_3_PERMANENT_ADDRESS},
    {"currentAddress", tvvt::OID_802_3_CURRENT_ADDRESS},
    {"vendorRequest", tvvt::OID_VENDOR_REQUEST},
    {"duplex", tvvt::OID_VENDOR_DUPLEX},
    {"pciGeneration", tvvt::OID_VENDOR_PCI_GENERATION},
    {"pciLanes", tvvt::OID_VENDOR_PCI_LANES},
};

const std::pair<const char*, SwitchLacp> kSwitchLacpNames[] = {
    {"active", SwitchLacp::Active},
    {"passive", SwitchLacp::Passive},
    {"off", SwitchLacp::Off},
};

// Only "system" and "port" have to be given; the other fields keep the defaults of
// SwitchPortProfile.
SwitchPortProfile SwitchFromJson(const json& j, const std::string& where) {
    CheckKeys(j, where, {"system", "key", "port", "priority", "lacp"});
    SwitchPortProfile s;
    if (!j.contains("system")) Bad(where + ".system", "is missing");
    ParseMac(String(j["system"], where + ".system"), s.system.data(), where + ".system");
    // The present value is passed as the fallback, so a missing key changes nothing. The maximum
    // of 0xFFFF makes the cast to 16 bits lossless.
    s.key = static_cast<std::uint16_t>(Number(j, "key", where + ".key", s.key, 0xFFFF));
    // Tested separately because Number would turn a missing port into 0 and the user would be told
    // about a range instead of a missing field.
    if (!j.contains("port")) Bad(where + ".port", "is missing");
    s.port = static_cast<std::uint16_t>(Number(j, "port", where + ".port", 0, 0xFFFF));
    if (s.port == 0) Bad(where + ".port", "must be from 1 to 65535");
    s.priority = static_cast<std::uint16_t>(Number(j, "priority", where + ".priority", s.priority, 0xFFFF));
    if (j.contains("lacp")) {
        std::string mode = String(j["lacp"], where + ".lacp");
        // Without this flag an unknown word would silently leave the default mode in place.
        bool known = false;
        for (auto& [name, value] : kSwitchLacpNames) {
            if (mode == name) {
                s.lacp = value;
                known = true;
            }
        }
        if (!known) Bad(where + ".lacp", "must be \"active\", \"passive\" or \"off\"");
    }
    return s;
}

// The inverse of SwitchFromJson. All five fields are written, those at their defaults too.
json SwitchToJson(const SwitchPortProfile& s) {
    const char* mode = "active";
    for (auto& [name, value] : kSwitchLacpNames)
        if (value == s.lacp) mode = name;
    return {{"system", MacText(s.system.data())},
            {"key", s.key},
            {"port", s.port},
            {"priority", s.priority},
            {"lacp", mode}};
}

const std::pair<const char*, std::uint32_t> kStatusNames[] = {
    {"disconnected", win::NCS_DISCONNECTED},
    {"connecting", win::NCS_CONNECTING},
    {"connected", win::NCS_CONNECTED},
    {"disconnecting", win::NCS_DISCONNECTING},
    {"hardware-not-present", win::NCS_HARDWARE_NOT_PRESENT},
    {"hardware-disabled", win::NCS_HARDWARE_DISABLED},
    {"hardware-malfunction", win::NCS_HARDWARE_MALFUNCTION},
    {"media-disconnected", win::NCS_MEDIA_DISCONNECTED},
    {"authenticating", win::NCS_AUTHENTICATING},
    {"authentication-succeeded", win::NCS_AUTHENTICATION_SUCCEEDED},
    {"authentication-failed", win::NCS_AUTHENTICATION_FAILED},
    {"invalid-address", win::NCS_INVALID_ADDRESS},
    {"credentials-required", win::NCS_CREDENTIALS_REQUIRED},
};

// Older spellings of team types read from a profile file, for the note LoadProfileFile gives.
thread_local std::vector<std::pair<std::string, std::string>>* t_olderTypes = nullptr;

// A type added here can be given as "hex" at once; to take "data" it also needs a case in the
// switch of RegistryValueFromJson.
const std::pair<const char*, std::uint32_t> kRegistryTypes[] = {
    {"REG_NONE", win::REG_NONE},     {"REG_SZ", win::REG_SZ},       {"REG_EXPAND_SZ", win::REG_EXPAND_SZ},
    {"REG_BINARY", win::REG_BINARY}, {"REG_DWORD", win::REG_DWORD}, {"REG_MULTI_SZ", win::REG_MULTI_SZ},
    {"REG_QWORD", win::REG_QWORD},
};

// Builds the list of choices for an error message, such as "REG_NONE, REG_SZ, REG_EXPAND_SZ", so
// the message follows its table by itself.
std::string AllNames(const auto& table) {
    std::string all;
    for (auto& [name, value] : table) all += std::string(all.empty() ? "" : ", ") + name;
    return all;
}

// With fillDefaults the result is the full default set with the given values laid over it, as a
// team needs; without it only the properties named in the JSON are present, as for an adapter.
// Keywords are looked up in the property table, and each value must lie within the minimum and
// maximum given there.
PropertySettings PropertiesFromJson(const json& j, const std::string& where, bool fillDefaults) {
    PropertySettings settings = fillDefaults ? DefaultPropertySettings() : PropertySettings{};
    if (!j.is_object()) Bad(where, "must be an object of keyword: value");
    for (auto it = j.begin(); it != j.end(); ++it) {
        std::string field = where + "." + it.key();
        const PropertyInfo* p = FindPropertyByKeyword(win::Utf8ToUtf16(it.key()));
        if (p == nullptr) Bad(field, "is not a property of the teaming service");
        if (!it->is_number_integer() && !it->is_number_unsigned()) Bad(field, "must be a number");
        auto v = it->get<std::int64_t>();
        if (v < p->minimum || v > p->maximum)
            Bad(field, "must be from " + std::to_string(p->minimum) + " to " + std::to_string(p->maximum));
        settings[p->id] = static_cast<std::uint32_t>(v);
    }
    return settings;
}

// Starts from an object so that an empty set is written as {} and not null, which
// PropertiesFromJson would refuse. An id that is not in the property table has no keyword to be
// written under and is left out.
json PropertiesToJson(const PropertySettings& settings) {
    json j = json::object();
    for (auto& [id, value] : settings) {
        const PropertyInfo* p = FindProperty(id);
        if (p) j[win::Utf16ToUtf8(p->keyword)] = value;
    }
    return j;
}

// "id", "name" and "hardwareId" must be given; everything else has a default. A new field has to
// be added to the key list as well as read below, or CheckKeys refuses profiles that use it.
AdapterProfile AdapterFromJson(const json& j, const std::string& where) {
    CheckKeys(j, where,
              {"id",
               "name",
               "hardwareId",
               "location",
               "maker",
               "cable",
               "enabled",
               "present",
               "connection",
               "mac",
               "connectionStatus",
               "connectionName",
               "cna",
               "npar",
               "physicalFunctionKey",
               "physicalDeviceKey",
               "deviceOpenError",
               "properties",
               "linkSpeedMbps",
               "duplex",
               "pciGeneration",
               "pciLanes",
               "bytesSent",
               "bytesReceived",
               "trafficRate",
               "unansweredOids",
               "bindError",
               "ipAddress",
               "ipMask",
               "switch"});
    AdapterProfile a;
    if (!j.contains("id")) Bad(where + ".id", "is missing");
    a.id = Guid(j["id"], where + ".id");
    // Field widths of the adapter record, less the terminator.
    a.name = Text(j, "name", where + ".name", 79, true);
    // Text has already refused a missing name but lets an empty one through. The hardwareId has no
    // such test: it must be given but may be empty.
    if (a.name.empty()) Bad(where + ".name", "must not be empty");
    a.hardwareId = Text(j, "hardwareId", where + ".hardwareId", 260, true);
    a.location = Text(j, "location", where + ".location", 260, false);
    a.maker = Bool(j, "maker", where + ".maker", false);
    // When the key is absent, the cable state stays at the default of AdapterProfile.
    if (j.contains("cable")) {
        std::string cable = String(j["cable"], where + ".cable");
        if (cable == "connected") {
            a.cable = Cable::Connected;
        } else if (cable == "unplugged") {
            a.cable = Cable::Unplugged;
        } else {
            Bad(where + ".cable", "must be \"connected\" or \"unplugged\"");
        }
    }
    a.enabled = Bool(j, "enabled", where + ".enabled", true);
    a.present = Bool(j, "present", where + ".present", true);
    a.hasConnection = Bool(j, "connection", where + ".connection", true);
    if (j.contains("mac")) ParseMac(String(j["mac"], where + ".mac"), a.permanentMac, where + ".mac");
    // A null counts as not given, so the optional stays as AdapterProfile made it and
    // ProfileToJson can tell a fixed status from none.
    if (j.contains("connectionStatus") && !j["connectionStatus"].is_null()) {
        std::string field = where + ".connectionStatus";
        auto status = ConnectionStatusFromName(String(j["connectionStatus"], field));
        if (!status) Bad(field, "must be one of " + AllNames(kStatusNames));
        a.connectionStatus = *status;
    }
    a.connectionName = Text(j, "connectionName", where + ".connectionName", 255, false);
    a.cna = Bool(j, "cna", where + ".cna", false);
    a.npar = Bool(j, "npar", where + ".npar", false);
    a.physicalFunctionKey =
        static_cast<std::uint32_t>(Number(j, "physicalFunctionKey", where + ".physicalFunctionKey", 0));
    // This key is 64 bits wide, so the 32-bit default maximum of Number has to be raised.
    a.physicalDeviceKey =
        Number(j, "physicalDeviceKey", where + ".physicalDeviceKey", 0, std::numeric_limits<std::uint64_t>::max());
    a.deviceOpenError = static_cast<std::uint32_t>(Number(j, "deviceOpenError", where + ".deviceOpenError", 0));
    if (j.contains("properties")) a.properties = PropertiesFromJson(j["properties"], where + ".properties", false);
    // The fields below pass the current value as the fallback, so the defaults are those of
    // DriverAnswers and are not repeated here.
    DriverAnswers& d = a.driver;
    d.linkSpeedMbps = static_cast<std::uint32_t>(Number(j, "linkSpeedMbps", where + ".linkSpeedMbps", d.linkSpeedMbps));
    if (j.contains("duplex")) {
        std::string duplex = String(j["duplex"], where + ".duplex");
        if (duplex != "full" && duplex != "half") Bad(where + ".duplex", "must be \"full\" or \"half\"");
        d.fullDuplex = duplex == "full";
    }
    d.pciGeneration = static_cast<std::uint32_t>(Number(j, "pciGeneration", where + ".pciGeneration", d.pciGeneration));
    d.pciLanes = static_cast<std::uint32_t>(Number(j, "pciLanes", where + ".pciLanes", d.pciLanes));
    // The two byte counters are 64-bit; without this maximum a count above 4294967295 would be
    // refused.
    constexpr auto kMax64 = std::numeric_limits<std::uint64_t>::max();
    d.bytesSent = Number(j, "bytesSent", where + ".bytesSent", d.bytesSent, kMax64);
    d.bytesReceived = Number(j, "bytesReceived", where + ".bytesReceived", d.bytesReceived, kMax64);
    // A rate past 1 Tbyte/s would let the counters wrap within a run.
    d.trafficRate = Number(j, "trafficRate", where + ".trafficRate", d.trafficRate, 1000000000000ull);
    if (j.contains("unansweredOids")) {
        const json& list = j["unansweredOids"];
        std::string field = where + ".unansweredOids";
        if (!list.is_array()) Bad(field, "must be an array of OID names or numbers");
        // Every entry is a string, numbers too: JSON has no hexadecimal numbers, so an OID outside
        // the table is written as "0xFF010119". The index in the path tells the user which entry
        // was refused.
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto oid = OidFromName(String(list[i], Item(field, i)));
            if (!oid) Bad(Item(field, i), "must be one of " + AllNames(kOidNames) + ", or a number like 0xFF010119");
            d.unansweredOids.push_back(*oid);
        }
    }
    a.bindError = static_cast<std::uint32_t>(Number(j, "bindError", where + ".bindError", 0));
    IpFromJson(j, where, a.ipAddress, a.ipMask);
    if (j.contains("switch") && !j["switch"].is_null()) a.switchPort = SwitchFromJson(j["switch"], where + ".switch");
    return a;
}

std::array<std::uint16_t, 4> ParseVersion(const std::string& text, const std::string& field) {
    unsigned v[4];
    char tail;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4 || v[0] > 0xFFFF ||
        v[1] > 0xFFFF || v[2] > 0xFFFF || v[3] > 0xFFFF)
        Bad(field, "must be a version like 1.0.1.0 (four numbers up to 65535)");
    return {static_cast<std::uint16_t>(v[0]), static_cast<std::uint16_t>(v[1]), static_cast<std::uint16_t>(v[2]),
            static_cast<std::uint16_t>(v[3])};
}

// Used to find names that differ only in case. The result serves as a key for comparing; the file
// path, registry path and value name keep the spelling that was read.
std::u16string UpperCase(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = win::ToUpper(c);
    return out;
}

// "HKEY_LOCAL_MACHINE\x" and "hklm\x" are both "HKLM\x".
std::u16string RegistryPathFromText(const std::string& text, const std::string& field) {
    std::u16string path = win::Utf8ToUtf16(text);
    // For "hklm\Software" the cut is at 4, giving the hive "HKLM" and the rest "\Software" with
    // its backslash. Without a backslash the cut is npos, the whole text becomes the hive and the
    // rest is empty.
    std::size_t cut = path.find(u'\\');
    std::u16string hive = UpperCase(path.substr(0, cut));
    std::u16string rest = cut == std::u16string::npos ? u"" : path.substr(cut);
    if (hive == u"HKEY_LOCAL_MACHINE") hive = u"HKLM";
    if (hive == u"HKEY_CURRENT_USER") hive = u"HKCU";
    if (hive == u"HKEY_CLASSES_ROOT") hive = u"HKCR";
    // A rest shorter than two units means a bare hive or a lone backslash after it. Trailing and
    // doubled backslashes are refused too, so that one key has one spelling apart from case, which
    // the search for duplicates relies on.
    if ((hive != u"HKLM" && hive != u"HKCU" && hive != u"HKCR") || rest.size() < 2 || rest.back() == u'\\' ||
        rest.find(u"\\\\") != std::u16string::npos)
        Bad(field, "must be a key path like HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tolvex\\Parameters");
    return hive + rest;
}

// One unit more than the text is allocated and zero-filled, and that is the terminator: "ab"
// becomes six bytes. Empty text still gives two.
std::vector<std::uint8_t> TextBytes(const std::u16string& text) {
    std::vector<std::uint8_t> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

// The even length is what keeps text[i + 1] inside the text. "0aff" gives the bytes 0x0a and 0xff,
// and an empty text gives no bytes.
std::vector<std::uint8_t> HexBytes(const std::string& text, const std::string& field) {
    if (text.size() % 2) Bad(field, "must be an even number of hex digits");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned b;
        // Both characters are tested before sscanf, since %2x alone would also accept a space or a
        // sign in front of a digit. The casts are needed because isxdigit is undefined for
        // negative char values.
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])) || std::sscanf(text.c_str() + i, "%2x", &b) != 1)
            Bad(field, "must be hex digits");
        bytes.push_back(static_cast<std::uint8_t>(b));
    }
    return bytes;
}

// The inverse of HexBytes, in lower case. The buffer holds two digits and the terminator.
std::string BytesHex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char two[3];
    for (auto b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// Accepts three forms: a plain number is a REG_DWORD, a plain string is a REG_SZ, and an object
// names its type and gives either "data" or "hex". The name is not checked here; ProfileFromJson
// looks for duplicates once the value has been read.
RegistryValueProfile RegistryValueFromJson(const std::string& name, const json& j, const std::string& field) {
    RegistryValueProfile v;
    v.name = win::Utf8ToUtf16(name);
    if (j.is_number()) {
        // Negative and fractional numbers are refused here, before the unsigned conversion below
        // could change their value.
        if (!j.is_number_unsigned() && !(j.is_number_integer() && j.get<std::int64_t>() >= 0))
            Bad(field, "must be a whole number from 0 to 4294967295");
        auto n = j.get<std::uint64_t>();
        if (n > 0xFFFFFFFFu) Bad(field, "must be a whole number from 0 to 4294967295");
        v.type = win::REG_DWORD;
        v.data.resize(4);
        auto d = static_cast<std::uint32_t>(n);
        std::memcpy(v.data.data(), &d, 4);
        return v;
    }
    if (j.is_string()) {
        v.type = win::REG_SZ;
        v.data = TextBytes(win::Utf8ToUtf16(j.get<std::string>()));
        return v;
    }
    CheckKeys(j, field, {"type", "data", "hex"});
    if (!j.contains("type")) Bad(field + ".type", "is missing");
    std::string type = String(j["type"], field + ".type");
    bool known = false;
    for (auto& [n, t] : kRegistryTypes) {
        if (type == n) {
            v.type = t;
            known = true;
        }
    }
    if (!known) Bad(field + ".type", "must be one of " + AllNames(kRegistryTypes));
    // The comparison is true both when the two keys are present and when neither is, so one test
    // covers both mistakes.
    if (j.contains("hex") == j.contains("data")) Bad(field, "needs exactly one of \"data\" and \"hex\"");
    // Raw bytes are taken for any type and their length is not compared with it, so a REG_DWORD of
    // three bytes can be described. RegistryValueToJson writes such a value as hex again.
    if (j.contains("hex")) {
        v.data = HexBytes(String(j["hex"], field + ".hex"), field + ".hex");
        return v;
    }
    const json& data = j["data"];
    std::string dataField = field + ".data";
    switch (v.type) {
        case win::REG_SZ:
        case win::REG_EXPAND_SZ:
            v.data = TextBytes(win::Utf8ToUtf16(String(data, dataField)));
            break;
        case win::REG_MULTI_SZ: {
            if (!data.is_array()) Bad(dataField, "must be an array of strings");
            // Each string gets its own terminator and TextBytes adds the one that ends the list:
            // ["a", "b"] becomes a, 0, b, 0, 0, which is ten bytes. An empty array gives a single
            // zero unit.
            std::u16string all;
            for (std::size_t i = 0; i < data.size(); ++i) {
                all += win::Utf8ToUtf16(String(data[i], Item(dataField, i)));
                all.push_back(0);
            }
            v.data = TextBytes(all);
            break;
        }
        case win::REG_DWORD:
        case win::REG_QWORD: {
            // Number looks up a key in an object, so the bare value is wrapped in one to reuse its
            // checks. The key is there by construction and the fallback of 0 is not used.
            json holder = {{"n", data}};
            std::uint64_t max = v.type == win::REG_DWORD ? 0xFFFFFFFFull : std::numeric_limits<std::uint64_t>::max();
            std::uint64_t n = Number(holder, "n", dataField, 0, max);
            v.data.resize(v.type == win::REG_DWORD ? 4 : 8);
            // For a REG_DWORD this copies the first four bytes of the 64-bit number, which on a
            // little-endian machine are its low half; the maximum above has made sure that the
            // high half is zero.
            std::memcpy(v.data.data(), &n, v.data.size());
            break;
        }
        // Reached by REG_NONE and REG_BINARY, which have no form other than their bytes.
        default:
            Bad(dataField, "this type takes \"hex\"");
    }
    return v;
}

// Returns null for a type that is not in the table, which the caller has to test.
const char* RegistryTypeName(std::uint32_t type) {
    for (auto& [n, t] : kRegistryTypes)
        if (t == type) return n;
    return nullptr;
}

// Picks the plainest form that reads back to the same bytes. The length is tested along with the
// type, because a REG_DWORD given as hex may have another size. REG_QWORD and REG_MULTI_SZ are
// written as hex, even when they were read from "data".
json RegistryValueToJson(const RegistryValueProfile& v) {
    if (v.type == win::REG_DWORD && v.data.size() == 4) {
        std::uint32_t d;
        std::memcpy(&d, v.data.data(), 4);
        return d;
    }
    // A clean zero-terminated text round-trips as a string; anything else as its bytes.
    if ((v.type == win::REG_SZ || v.type == win::REG_EXPAND_SZ) && v.data.size() >= 2 && v.data.size() % 2 == 0) {
        std::u16string text(v.data.size() / 2, 0);
        std::memcpy(text.data(), v.data.data(), v.data.size());
        // The first zero must also be the last unit. The units a, 0, b, 0 have their first zero at
        // 1 and not at 3, so they go out as hex; as a string, reading them back could not be
        // relied on to give the same bytes.
        if (text.back() == 0 && text.find(char16_t{0}) == text.size() - 1) {
            text.pop_back();
            if (v.type == win::REG_SZ) return win::Utf16ToUtf8(text);
            return {{"type", "REG_EXPAND_SZ"}, {"data", win::Utf16ToUtf8(text)}};
        }
    }
    const char* name = RegistryTypeName(v.type);
    json j = {{"hex", BytesHex(v.data)}};
    // A type without a name cannot be expressed in a profile, so its bytes are kept under
    // REG_BINARY.
    j["type"] = name ? name : "REG_BINARY";
    return j;
}

// Both words and plain numbers are accepted; a number is turned into its text, 4 into "4", so that
// ReadTeamType handles both. An older spelling is accepted too, and is noted only while
// LoadProfileFile has a list waiting for it.
std::uint32_t TeamType(const json& value, const std::string& field) {
    std::string text = value.is_string() ? value.get<std::string>() : value.is_number_unsigned() ? value.dump() : "";
    std::optional<zvopt::TeamTypeReading> reading = zvopt::ReadTeamType(text, true);
    if (!reading) Bad(field, "must be one of " + zvopt::TeamTypeChoices(true));
    if (reading->older && t_olderTypes != nullptr) t_olderTypes->push_back({field, text});
    return reading->type;
}

// The order of reading matters: the type comes before the members, whose number depends on it, and
// the members before the preferred primary, which must be one of them. Checks that need the rest
// of the profile, such as whether a member exists as an adapter, are left to ProfileFromJson.
TeamProfile TeamFromJson(const json& j, const std::string& where) {
    CheckKeys(j, where,
              {"id", "type", "name", "failback", "distribution", "lacpMode", "failbackDelay", "preferredPrimary",
               "staticMac", "members", "virtuals", "properties"});
    TeamProfile t;
    if (!j.contains("id")) Bad(where + ".id", "is missing");
    t.id = Guid(j["id"], where + ".id");
    if (!j.contains("type")) Bad(where + ".type", "is missing");
    t.type = TeamType(j["type"], where + ".type");
    t.name = Text(j, "name", where + ".name", 259, true);
    if (t.name.empty()) Bad(where + ".name", "must not be empty");
    t.failbackType = static_cast<std::uint32_t>(Number(j, "failback", where + ".failback", 0));
    t.distributionType = static_cast<std::uint32_t>(Number(j, "distribution", where + ".distribution", 0));
    t.lacpMode = static_cast<std::uint32_t>(Number(j, "lacpMode", where + ".lacpMode", 0));
    t.failbackDelay = static_cast<std::uint32_t>(Number(j, "failbackDelay", where + ".failbackDelay", 0));
    // A null counts as not given. The optional is set only after ParseMac has accepted the text.
    if (j.contains("staticMac") && !j["staticMac"].is_null()) {
        std::array<std::uint8_t, 6> mac{};
        ParseMac(String(j["staticMac"], where + ".staticMac"), mac.data(), where + ".staticMac");
        t.staticMac = mac;
    }
    if (j.contains("members")) {
        const json& m = j["members"];
        std::string field = where + ".members";
        if (!m.is_array()) Bad(field, "must be an array of adapter ids");
        if (m.size() > kMaxMembers) Bad(field, "holds more than 16 adapters");
        // Type 4 is the Vlan team, which may have one member or none; other types may have up to
        // 16.
        if (t.type == 4 && m.size() > 1) Bad(field, "a Vlan team carries one adapter");
        for (std::size_t i = 0; i < m.size(); ++i) t.members.push_back(Guid(m[i], Item(field, i)));
    }
    if (j.contains("preferredPrimary") && !j["preferredPrimary"].is_null()) {
        std::string field = where + ".preferredPrimary";
        win::GUID primary = Guid(j["preferredPrimary"], field);
        // A team without members cannot have a preferred primary, since any id fails this search.
        if (std::find(t.members.begin(), t.members.end(), primary) == t.members.end())
            Bad(field, "is not one of the team's members");
        t.preferredPrimary = primary;
    }
    if (j.contains("virtuals")) {
        const json& v = j["virtuals"];
        std::string field = where + ".virtuals";
        if (!v.is_array()) Bad(field, "must be an array");
        if (v.size() > kMaxVirtuals) Bad(field, "holds more than 64 virtual adapters");
        // Covers this team only: the same virtual adapter id in two teams is not compared.
        std::set<win::GUID> ids;
        for (std::size_t i = 0; i < v.size(); ++i) {
            std::string at = Item(field, i);
            CheckKeys(v[i], at, {"id", "name", "tagged", "vlanId", "enabled", "ipAddress", "ipMask"});
            VirtualProfile vp;
            if (!v[i].contains("id")) Bad(at + ".id", "is missing");
            vp.id = Guid(v[i]["id"], at + ".id");
            if (!ids.insert(vp.id).second) Bad(at + ".id", "is used by another virtual adapter");
            vp.name = Text(v[i], "name", at + ".name", 259, true);
            if (vp.name.empty()) Bad(at + ".name", "must not be empty");
            // Takes true and false as 1 and 0, or a number that is kept as given, so 2 stays 2.
            // TeamToJson makes the same split when writing. Text that is neither goes to Number,
            // which refuses it.
            if (v[i].contains("tagged") && v[i]["tagged"].is_boolean()) {
                vp.tagged = v[i]["tagged"].get<bool>() ? 1 : 0;
            } else {
                vp.tagged = static_cast<std::uint32_t>(Number(v[i], "tagged", at + ".tagged", 0));
            }
            vp.vlanId = static_cast<std::uint32_t>(Number(v[i], "vlanId", at + ".vlanId", 0, kMaxVlanId));
            vp.enabled = Bool(v[i], "enabled", at + ".enabled", true);
            IpFromJson(v[i], at, vp.ipAddress, vp.ipMask);
            t.virtuals.push_back(std::move(vp));
        }
    }
    // A team has the full set of properties either way: leaving the key out means the same as
    // giving an empty object.
    t.properties = j.contains("properties") ? PropertiesFromJson(j["properties"], where + ".properties", true)
                                            : DefaultPropertySettings();
    return t;
}

// A fault names a call and what it is to answer, given in one of three ways: an HRESULT, a Windows
// error, or a reboot request. The kind is stored with the code, so a small number given as "error"
// is not confused with an HRESULT of the same value.
FaultProfile FaultFromJson(const json& j, const std::string& where) {
    CheckKeys(j, where, {"call", "hresult", "error", "reboot", "times", "after"});
    FaultProfile f;
    if (!j.contains("call")) Bad(where + ".call", "is missing");
    f.call = String(j["call"], where + ".call");
    if (f.call.empty()) Bad(where + ".call", "must not be empty");
    // Each contains gives 0 or 1, so the sum counts the keys that are present: 0 means no answer
    // was given and 2 or 3 that they compete.
    int given = j.contains("hresult") + j.contains("error") + j.contains("reboot");
    if (given != 1) Bad(where, "needs exactly one of \"hresult\", \"error\" and \"reboot\"");
    if (j.contains("hresult")) {
        const json& h = j["hresult"];
        // A string goes through the code names and hex; a number may also be the signed form that
        // Windows tools print, so -2147467259 becomes 0x80004005. A code of 0 is refused below,
        // because it is S_OK and would be no fault.
        std::optional<std::uint32_t> code;
        if (h.is_string())
            code = ParseFaultCode(h.get<std::string>());
        else if (h.is_number_integer() || h.is_number_unsigned())
            code = static_cast<std::uint32_t>(h.get<std::int64_t>());
        if (!code || *code == 0) Bad(where + ".hresult", "must be an HRESULT like \"0x80004005\" or \"E_FAIL\"");
        f.code = *code;
        f.kind = win::FaultKind::HResult;
    } else if (j.contains("error")) {
        f.code = static_cast<std::uint32_t>(Number(j, "error", where + ".error", 0));
        if (f.code == 0) Bad(where + ".error", "must be a Windows error other than 0");
        f.kind = win::FaultKind::Win32;
    } else {
        // "reboot": false would say nothing, so it is refused instead of being read as no fault.
        // True is shorthand for NETCFG_S_REBOOT, a success code: the call does its work and
        // reports that a restart is needed.
        if (!Bool(j, "reboot", where + ".reboot", false)) Bad(where + ".reboot", "must be true when given");
        f.code = static_cast<std::uint32_t>(win::NETCFG_S_REBOOT);
        f.kind = win::FaultKind::HResult;
    }
    if (j.contains("times")) {
        const json& t = j["times"];
        // A count of -1 stands for "always". The words are tested before Number, which would
        // refuse any string. Without the key, the default of FaultProfile stays.
        if (t.is_string() && t.get<std::string>() == "always") {
            f.times = -1;
        } else if (t.is_string() && t.get<std::string>() == "once") {
            f.times = 1;
        } else {
            // The maximum of 1000000000 keeps the count within an int.
            f.times = static_cast<int>(Number(j, "times", where + ".times", 1, 1000000000));
            if (f.times == 0) Bad(where + ".times", "must be \"once\", \"always\" or a count above 0");
        }
    }
    f.after = static_cast<int>(Number(j, "after", where + ".after", 0, 1000000000));
    return f;
}

// The buffer is "0x", eight digits and the terminator, eleven in all.
std::string CodeText(std::uint32_t code) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

// Names that ParseFaultCode takes in place of a number. They are used for reading only;
// ProfileToJson writes codes in hex.
const std::pair<const char*, std::uint32_t> kCodeNames[] = {
    {"S_FALSE", 1},
    {"E_NOTIMPL", 0x80004001},
    {"E_NOINTERFACE", 0x80004002},
    {"E_POINTER", 0x80004003},
    {"E_ABORT", 0x80004004},
    {"E_FAIL", 0x80004005},
    {"E_UNEXPECTED", 0x8000FFFF},
    {"E_ACCESSDENIED", 0x80070005},
    {"E_OUTOFMEMORY", 0x8007000E},
    {"E_INVALIDARG", 0x80070057},
    {"CO_E_NOTINITIALIZED", 0x800401F0},
    {"REGDB_E_CLASSNOTREG", 0x80040154},
    {"NETCFG_S_REBOOT", 0x0004A020},
    {"NETCFG_E_IN_USE", 0x8004A022},
    {"NETCFG_E_NO_WRITE_LOCK", 0x8004A024},
};

}  // namespace

// Taken from the system clock and not a steady one, so that a moment written to a profile as
// "until" still means the same to another process.
double WallClockSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A type without a word is given as its number, so the result is not empty.
std::string TeamTypeName(std::uint32_t type) {
    std::string_view word = zvopt::TeamTypeWord(type);
    return word.empty() ? std::to_string(type) : std::string(word);
}

std::optional<std::uint32_t> ConnectionStatusFromName(std::string_view name) {
    for (auto& [n, value] : kStatusNames)
        if (name == n) return value;
    return std::nullopt;
}

// Falls back to the number in decimal for a status that is not in the table.
std::string ConnectionStatusName(std::uint32_t status) {
    for (auto& [n, value] : kStatusNames)
        if (value == status) return n;
    return std::to_string(status);
}

// The prefix is required because ParseFaultCode also knows error names and decimal numbers;
// without this test "E_FAIL" would be taken as an OID.
std::optional<std::uint32_t> OidFromName(std::string_view name) {
    for (auto& [n, value] : kOidNames)
        if (name == n) return value;
    if (name.rfind("0x", 0) != 0 && name.rfind("0X", 0) != 0) return std::nullopt;
    return ParseFaultCode(name);
}

// An OID outside the table comes out like "0xFF010119", which OidFromName reads back to the same
// number.
std::string OidName(std::uint32_t oid) {
    for (auto& [n, value] : kOidNames)
        if (value == oid) return n;
    return CodeText(oid);
}

// Tries the code names first, matching case exactly, and then a number in hex with a 0x prefix or
// in decimal. Returns nothing for empty text and for numbers that do not fit 32 bits.
std::optional<std::uint32_t> ParseFaultCode(std::string_view text) {
    for (auto& [n, value] : kCodeNames)
        if (text == n) return value;
    std::string s(text);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear it on success, so an older error
    // would otherwise look like one of its own.
    errno = 0;
    // The base is chosen here instead of passing 0, so a leading zero does not mean octal: "010"
    // is ten. Stopping before the end refuses "12ab" and a bare "0x", and the test for a minus is
    // needed because strtoull accepts one and wraps the value round.
    unsigned long long v = std::strtoull(s.c_str(), &end, s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0 ? 16 : 10);
    if (errno != 0 || end == nullptr || *end != 0 || v > 0xFFFFFFFFull || s[0] == '-') return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// Every section is optional, and one left out keeps the defaults of Profile. The first refused
// value ends the reading with an exception, so a caller gets a whole profile or none.
Profile ProfileFromJson(const json& j) {
    CheckKeys(j, "",
              {"os", "netshell", "components", "adapters", "systemDirectory", "files", "registry", "teams", "faults",
               "lockHolds"});
    Profile p;
    if (j.contains("os")) {
        const json& os = j["os"];
        CheckKeys(os, "os", {"major", "minor", "build"});
        p.os.major = static_cast<std::uint32_t>(Number(os, "major", "os.major", p.os.major));
        if (p.os.major < 5) Bad("os.major", "must be 5 or later");
        p.os.minor = static_cast<std::uint32_t>(Number(os, "minor", "os.minor", p.os.minor));
        p.os.build = static_cast<std::uint32_t>(Number(os, "build", "os.build", p.os.build));
    }
    if (j.contains("netshell")) {
        const json& n = j["netshell"];
        // The short form sets only whether netshell loads; whether it has NcFreeNetconProperties
        // then stays at the default. The object form sets both.
        if (n.is_boolean()) {
            p.netshell = n.get<bool>();
        } else {
            CheckKeys(n, "netshell", {"loadable", "NcFreeNetconProperties"});
            p.netshell = Bool(n, "loadable", "netshell.loadable", true);
            p.netshellFreeProperties = Bool(n, "NcFreeNetconProperties", "netshell.NcFreeNetconProperties", true);
        }
    }
    if (j.contains("systemDirectory")) {
        p.systemDirectory = Text(j, "systemDirectory", "systemDirectory", 200, true);
        // The length is tested first so that positions 1 and 2 exist. A trailing backslash is
        // refused, so the root "C:\" by itself is not accepted.
        if (p.systemDirectory.size() < 3 || p.systemDirectory[1] != u':' || p.systemDirectory[2] != u'\\' ||
            p.systemDirectory.back() == u'\\')
            Bad("systemDirectory", "must be a drive path like C:\\Windows\\system32");
    }
    if (j.contains("components")) {
        const json& c = j["components"];
        if (!c.is_array()) Bad("components", "must be an array of strings");
        // The given list replaces the default components instead of adding to them, so an empty
        // array means a machine with none.
        p.components.clear();
        for (std::size_t i = 0; i < c.size(); ++i)
            p.components.push_back(win::Utf8ToUtf16(String(c[i], Item("components", i))));
    }
    if (j.contains("adapters")) {
        const json& list = j["adapters"];
        if (!list.is_array()) Bad("adapters", "must be an array");
        std::set<win::GUID> seen;
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::string where = Item("adapters", i);
            AdapterProfile a = AdapterFromJson(list[i], where);
            if (!seen.insert(a.id).second) Bad(where + ".id", "is used by another adapter");
            p.adapters.push_back(std::move(a));
        }
    }
    if (j.contains("files")) {
        const json& list = j["files"];
        if (!list.is_array()) Bad("files", "must be an array");
        std::set<std::u16string> seen;
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::string where = Item("files", i);
            CheckKeys(list[i], where, {"path", "version"});
            FileProfile f;
            f.path = Text(list[i], "path", where + ".path", 259, true);
            if (f.path.empty()) Bad(where + ".path", "must not be empty");
            // Windows file names ignore case, so "C:\A.dll" and "c:\a.DLL" count as the same file.
            // The path stored in the profile keeps its spelling.
            if (!seen.insert(UpperCase(f.path)).second) Bad(where + ".path", "names a file listed before");
            // A missing or null version leaves the optional empty: the file exists but has no
            // version.
            if (list[i].contains("version") && !list[i]["version"].is_null())
                f.version = ParseVersion(String(list[i]["version"], where + ".version"), where + ".version");
            p.files.push_back(std::move(f));
        }
    }
    if (j.contains("registry")) {
        const json& keys = j["registry"];
        if (!keys.is_object()) Bad("registry", "must be an object of key path: key");
        std::set<std::u16string> seen;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            std::string where = "registry." + it.key();
            RegistryKeyProfile k;
            k.path = RegistryPathFromText(it.key(), where);
            // Compared after the hive has been brought to its short form, so
            // "HKEY_LOCAL_MACHINE\Software" and "hklm\SOFTWARE" are found to be the same key.
            if (!seen.insert(UpperCase(k.path)).second) Bad(where, "names a key listed before");
            CheckKeys(*it, where, {"values", "readOnly"});
            k.readOnly = Bool(*it, "readOnly", where + ".readOnly", false);
            if (it->contains("values")) {
                const json& values = (*it)["values"];
                if (!values.is_object()) Bad(where + ".values", "must be an object of name: value");
                std::set<std::u16string> names;
                for (auto v = values.begin(); v != values.end(); ++v) {
                    std::string field = where + ".values." + v.key();
                    k.values.push_back(RegistryValueFromJson(v.key(), *v, field));
                    // Value names ignore case as well. The set is made anew for each key, so
                    // different keys may use the same names.
                    if (!names.insert(UpperCase(k.values.back().name)).second)
                        Bad(field, "names a value listed before");
                }
            }
            p.registry.push_back(std::move(k));
        }
    }
    if (j.contains("teams")) {
        const json& list = j["teams"];
        if (!list.is_array()) Bad("teams", "must be an array");
        if (list.size() > kMaxTeams) Bad("teams", "holds more than 16 teams");
        std::set<win::GUID> ids, adapters;
        // Collected from the adapters already read into p, which is why that section has to be
        // handled before this one.
        for (auto& a : p.adapters) adapters.insert(a.id);
        // Shared by all the teams, so an adapter is refused when it is in two teams and also when
        // one team lists it twice.
        std::set<win::GUID> teamed;
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::string where = Item("teams", i);
            TeamProfile t = TeamFromJson(list[i], where);
            if (!ids.insert(t.id).second) Bad(where + ".id", "is used by another team");
            for (std::size_t m = 0; m < t.members.size(); ++m) {
                std::string field = Item(where + ".members", m);
                if (!adapters.count(t.members[m])) Bad(field, "no adapter has this id");
                if (!teamed.insert(t.members[m]).second) Bad(field, "this adapter is already in a team");
            }
            p.teams.push_back(std::move(t));
        }
    }
    if (j.contains("faults")) {
        const json& list = j["faults"];
        if (!list.is_array()) Bad("faults", "must be an array");
        for (std::size_t i = 0; i < list.size(); ++i) p.faults.push_back(FaultFromJson(list[i], Item("faults", i)));
    }
    if (j.contains("lockHolds")) {
        const json& list = j["lockHolds"];
        if (!list.is_array()) Bad("lockHolds", "must be an array");
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::string where = Item("lockHolds", i);
            CheckKeys(list[i], where, {"holder", "seconds", "until"});
            LockHoldProfile h;
            h.holder = Text(list[i], "holder", where + ".holder", 255, true);
            // Equal answers mean that both keys or neither were given. After this test one of them
            // is present, so the choice of key below is settled.
            if (list[i].contains("seconds") == list[i].contains("until"))
                Bad(where, "needs exactly one of \"seconds\" and \"until\"");
            const char* key = list[i].contains("seconds") ? "seconds" : "until";
            const json& n = list[i][key];
            // The kind is tested before the value is converted, since get<double> would throw on a
            // string. Fractions of a second are allowed.
            if (!n.is_number() || n.get<double>() < 0) Bad(where + "." + key, "must be a number of seconds, 0 or more");
            // A length of time is turned into a moment when the profile is read: with the clock at
            // 1000, "seconds": 30 is stored as 1030. "until" is already a moment and is stored as
            // it is.
            h.until = list[i].contains("seconds") ? WallClockSeconds() + n.get<double>() : n.get<double>();
            p.lockHolds.push_back(std::move(h));
        }
    }
    return p;
}

// Parsing and reading have separate try blocks so that bad JSON and a value of the wrong kind get
// different messages. A ProfileError thrown by Bad is not a json::exception and passes through
// with its field path intact.
Profile ParseProfile(const std::string& jsonText) {
    json j;
    try {
        j = json::parse(jsonText);
    } catch (const json::exception& e) {
        // A number too large for any field is refused here too (out_of_range, not parse_error).
        throw ProfileError("profile: " + zvopt::JsonErrorText(e.what()));
    }
    try {
        return ProfileFromJson(j);
    } catch (const json::exception& e) {
        throw ProfileError("profile: a value of the wrong kind: " + zvopt::JsonErrorText(e.what()));
    }
}

Profile LoadProfileFile(const std::string& path) {
    // Non-blocking, so that a FIFO is refused rather than waited on; only a regular file of a
    // bounded size is read, so that /dev/zero or a huge file cannot exhaust the memory.
    // Looked at before it is opened: opening a device can do something by itself.
    win::InputFile file = win::OpenInputFile(path);
    // This case comes first because only here is there an error number to put into words; the test
    // below then covers the file that was found but not accepted.
    if (file.problem == win::InputFile::Problem::Unreadable)
        throw ProfileError(win::EscapeControls(path) + ": cannot be read (" + std::strerror(file.error) + ")");
    if (file.fd < 0) throw ProfileError(win::EscapeControls(path) + ": is not a regular file");
    int fd = file.fd;
    // Zeroed, so that if fstat fails the size reads as 0 and the limit inside the loop decides.
    // The size test only saves reading a file already known to be too large.
    struct stat st {};
    ::fstat(fd, &st);
    std::string text;
    bool tooLarge = st.st_size > static_cast<off_t>(kMaxProfileBytes), failed = false;
    char buffer[65536];
    while (!tooLarge && !failed) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt a read before any data arrives; that is not an error, and the
        // read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        tooLarge = text.size() > kMaxProfileBytes;  // it grew while being read
    }
    ::close(fd);
    // Thrown only after the descriptor has been closed, since nothing else would close it.
    if (tooLarge) throw ProfileError(path + ": is larger than 16 MB, more than any profile needs");
    if (failed) throw ProfileError(path + ": cannot be read");
    // Declared before the guard below, so it is still alive when the guard clears the pointer to
    // it.
    std::vector<std::pair<std::string, std::string>> olderTypes;
    // Points TeamType at the list for the length of this call. The destructor clears the pointer
    // even when ParseProfile throws, so it does not stay aimed at a list that is gone.
    struct Collecting {
        explicit Collecting(std::vector<std::pair<std::string, std::string>>* into) { t_olderTypes = into; }
        ~Collecting() { t_olderTypes = nullptr; }
    } collecting(&olderTypes);
    try {
        Profile profile = ParseProfile(text);
        // Reached only when the whole profile was accepted, so a refused file gives its error
        // without notes. TeamType has already read each spelling here, so the second reading gives
        // a value and can be dereferenced.
        for (const auto& [field, spelling] : olderTypes)
            zvopt::NoteOlderTeamType(path + ": " + field, spelling, zvopt::ReadTeamType(spelling, true)->type);
        return profile;
    } catch (const ProfileError& e) {
        // Puts the file in front of the field, as in "lab.json: teams[0].id: is missing".
        throw ProfileError(path + ": " + e.what());
    }
}

// Reads one team by itself, under the same rules as in a profile but without the checks against
// adapters and other teams; those are up to the caller. Older type spellings are accepted here
// without a note.
TeamProfile ParseTeam(const nlohmann::json& j, const std::string& where) {
    if (!j.is_object()) Bad(where, "must be an object");
    return TeamFromJson(j, where);
}

// The inverse of TeamFromJson. The optional fields are written only when set, while members,
// virtuals and properties are written even when empty.
json TeamToJson(const TeamProfile& t) {
    json tj = {
        {"id", win::GuidToUtf8(t.id)},      {"type", TeamTypeName(t.type)},       {"name", win::Utf16ToUtf8(t.name)},
        {"failback", t.failbackType},       {"distribution", t.distributionType}, {"lacpMode", t.lacpMode},
        {"failbackDelay", t.failbackDelay},
    };
    if (t.preferredPrimary) tj["preferredPrimary"] = win::GuidToUtf8(*t.preferredPrimary);
    if (t.staticMac) tj["staticMac"] = MacText(t.staticMac->data());
    // Made an array explicitly, because an untouched json value is null and TeamFromJson refuses a
    // null list.
    tj["members"] = json::array();
    for (auto& m : t.members) tj["members"].push_back(win::GuidToUtf8(m));
    tj["virtuals"] = json::array();
    for (auto& v : t.virtuals) {
        json vj = {{"id", win::GuidToUtf8(v.id)}, {"name", win::Utf16ToUtf8(v.name)}, {"vlanId", v.vlanId}};
        // True is the default when reading, so only a disabled virtual adapter needs the key.
        if (!v.enabled) vj["enabled"] = false;
        IpToJson(vj, v.ipAddress, v.ipMask);
        // 0 and 1 go out as false and true; any other number is written as it is, so that it is
        // not flattened to a boolean.
        if (v.tagged <= 1) {
            vj["tagged"] = v.tagged == 1;
        } else {
            vj["tagged"] = v.tagged;
        }
        tj["virtuals"].push_back(std::move(vj));
    }
    tj["properties"] = PropertiesToJson(t.properties);
    return tj;
}

// Writes a profile that ProfileFromJson can read. Many fields are written even at their defaults,
// while unset optional values, empty texts and zero error codes are left out.
json ProfileToJson(const Profile& p) {
    json j;
    j["os"] = {{"major", p.os.major}, {"minor", p.os.minor}, {"build", p.os.build}};
    j["systemDirectory"] = win::Utf16ToUtf8(p.systemDirectory);
    // The object form is needed only for a netshell that loads but lacks NcFreeNetconProperties;
    // otherwise a plain boolean is enough.
    if (p.netshellFreeProperties || !p.netshell) {
        j["netshell"] = p.netshell;
    } else {
        j["netshell"] = {{"loadable", p.netshell}, {"NcFreeNetconProperties", p.netshellFreeProperties}};
    }
    j["components"] = json::array();
    for (auto& c : p.components) j["components"].push_back(win::Utf16ToUtf8(c));
    j["adapters"] = json::array();
    for (auto& a : p.adapters) {
        json aj = {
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
            {"cna", a.cna},
            {"npar", a.npar},
            {"physicalFunctionKey", a.physicalFunctionKey},
            {"physicalDeviceKey", a.physicalDeviceKey},
        };
        if (a.connectionStatus) aj["connectionStatus"] = ConnectionStatusName(*a.connectionStatus);
        if (!a.connectionName.empty()) aj["connectionName"] = win::Utf16ToUtf8(a.connectionName);
        if (a.deviceOpenError) aj["deviceOpenError"] = a.deviceOpenError;
        if (!a.properties.empty()) aj["properties"] = PropertiesToJson(a.properties);
        const DriverAnswers& d = a.driver;
        aj["linkSpeedMbps"] = d.linkSpeedMbps;
        aj["duplex"] = d.fullDuplex ? "full" : "half";
        aj["pciGeneration"] = d.pciGeneration;
        aj["pciLanes"] = d.pciLanes;
        aj["bytesSent"] = d.bytesSent;
        aj["bytesReceived"] = d.bytesReceived;
        aj["trafficRate"] = d.trafficRate;
        if (!d.unansweredOids.empty()) {
            // Created only when there is something to list, and made an array first so that
            // push_back has one to add to.
            aj["unansweredOids"] = json::array();
            for (auto oid : d.unansweredOids) aj["unansweredOids"].push_back(OidName(oid));
        }
        if (a.bindError) aj["bindError"] = a.bindError;
        IpToJson(aj, a.ipAddress, a.ipMask);
        if (a.switchPort) aj["switch"] = SwitchToJson(*a.switchPort);
        j["adapters"].push_back(std::move(aj));
    }
    j["files"] = json::array();
    for (auto& f : p.files) {
        json fj = {{"path", win::Utf16ToUtf8(f.path)}};
        if (f.version) {
            auto& v = *f.version;
            fj["version"] = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
                            std::to_string(v[3]);
        }
        j["files"].push_back(std::move(fj));
    }
    // Keys and values become JSON member names, so their order in the output is that of the JSON
    // object and not of the profile.
    j["registry"] = json::object();
    for (auto& k : p.registry) {
        json kj = {{"values", json::object()}};
        if (k.readOnly) kj["readOnly"] = true;
        for (auto& v : k.values) kj["values"][win::Utf16ToUtf8(v.name)] = RegistryValueToJson(v);
        j["registry"][win::Utf16ToUtf8(k.path)] = std::move(kj);
    }
    j["teams"] = json::array();
    for (auto& t : p.teams) j["teams"].push_back(TeamToJson(t));
    j["faults"] = json::array();
    for (auto& f : p.faults) {
        json fj = {{"call", f.call}};
        // A fault of kind Auto is sorted by its size: 5 fits 16 bits and is written as "error": 5,
        // while 0x80004005 goes out as "hresult". A reboot fault has the kind HResult and is
        // written as "0x0004A020", which reads back to the same code.
        if (f.kind == win::FaultKind::Win32 || (f.kind == win::FaultKind::Auto && f.code <= 0xFFFF)) {
            fj["error"] = f.code;
        } else {
            fj["hresult"] = CodeText(f.code);
        }
        if (f.times >= 0) fj["times"] = f.times;
        if (f.after > 0) fj["after"] = f.after;
        j["faults"].push_back(std::move(fj));
    }
    j["lockHolds"] = json::array();
    // Only the moment is written, even for a hold given in seconds, so reading the profile again
    // later does not start the time afresh.
    for (auto& h : p.lockHolds) j["lockHolds"].push_back({{"holder", win::Utf16ToUtf8(h.holder)}, {"until", h.until}});
    return j;
}

}  // namespace core
