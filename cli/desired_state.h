// The teaming configuration as a readable document (what `zvteam export` writes and `zvteam apply`
// reads) and the machine's teams in the same form, so that the two compare field by field.
// Window-free and machine-free: the machine's side is read in desired_machine.*.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/guid.h"
#include "tvvtapi/records.h"
#include "tvvtapi/result_codes.h"

namespace zvcli::desired {

inline constexpr int kDocumentVersion = 1;
// The deepest nesting of lists and objects a document may have; a teaming document needs 5.
inline constexpr std::size_t kMaxDocumentDepth = 64;

// A present adapter: what a document names it by, and what the checks need to know of it.
struct AdapterInfo {
    win::GUID id{};
    std::string name, hardwareId, location;
    bool maker = false;  // a maker adapter (may be a primary, carry VLANs on its own)
    bool enabled = true;
    bool unsupported = false;  // of the maker's family, but its driver is too old to team
    bool present = true;       // its device is in the machine: only then can it join a team
};

struct Vlan {
    std::string name;
    std::uint32_t vlanId = 0;
    bool tagged = true;
    bool operator==(const Vlan&) const = default;
};

// One team. Fields that do not apply to its type hold one fixed value (see Normalize), so that
// equal teams compare equal whatever the machine kept in those fields.
struct Team {
    std::string name;
    std::uint32_t type = tvvt::kTeamFailsafe;
    std::vector<win::GUID> members;
    std::optional<win::GUID> primary;
    std::uint32_t failback = tvvt::kFailbackNone;
    std::uint32_t failbackDelay = 0;
    std::uint32_t distribution = tvvt::kDistributionNone;
    std::uint32_t lacp = tvvt::kLacpActive;
    std::optional<std::string> staticMac;  // "xx-xx-xx-xx-xx-xx", lower case
    std::vector<Vlan> vlans;
    // Advanced properties whose value differs from the default, by keyword.
    std::map<std::string, std::uint32_t> properties;
    std::optional<win::GUID> id;  // a present team's id; none in a document
    bool operator==(const Team&) const = default;
};

struct Config {
    std::vector<Team> teams;
};

// A refusal of the document, with the library's code for the rule it breaks.
struct Problem {
    std::string where;  // `teams[1] "Uplink".vlans[0]`, or empty for the whole document
    tvvt::ResultCode code = tvvt::TVVT_E_CONFIG_PARAMETERS;
    std::string text;
    std::string Line() const;  // "where: text"
};

// The document words of team types: failsafe, static, dynamic, slb, vlan.
std::string TypeWord(std::uint32_t type);

// Sets the fields that do not apply to the team's type to their fixed values.
void Normalize(Team& team);

// A team as read from a document, before its adapters are found on this machine.
struct AdapterRef {
    std::string name;
    std::optional<std::string> hardwareId, location;
    std::string Describe() const;
};
struct ParsedTeam {
    Team team;  // members and primary still empty
    std::vector<AdapterRef> members;
    std::optional<AdapterRef> primary;
    // Property values as written: a number or a value text, by keyword as written.
    std::vector<std::pair<std::string, std::string>> properties;
    std::string where;
};

// Parses a document's text: JSON, or YAML when it does not open as JSON does ({ or [), and no key
// given twice in an object (each such key is a problem with its path). Numbers JSON cannot hold are
// problems too. nullopt when it is neither.
// `source` names the text in a reading error ("office.json line 3, column 7: expected a string").
std::optional<nlohmann::json> ParseDocumentText(const std::string& text, std::vector<Problem>& problems,
                                                const std::string& source = "");

// Reads and checks a document: its shape, names, ranges, choices and the VLAN rules. Every
// problem found is added to `problems`; teams with problems are still returned.
std::vector<ParsedTeam> ParseDocument(const nlohmann::json& document, std::vector<Problem>& problems);

// Finds each team's adapters among the present ones: by name, else by hardware id and location;
// checks one team per adapter, the member count, the maker adapter a team needs and the preferred
// primary.
void ResolveAdapters(std::vector<ParsedTeam>& teams, const std::vector<AdapterInfo>& adapters,
                     std::vector<Problem>& problems);

// Turns each team's property values into numbers with the table's keywords, checked as the tab
// checks them (known keyword, range, TCP Connection Offload on Failsafe teams only); keeps those
// that differ from the default.
void ResolveProperties(std::vector<ParsedTeam>& teams, const tvvt::PropertyTable& table,
                       std::vector<Problem>& problems);

// The advanced properties of a record that differ from the table's defaults, by keyword.
std::map<std::string, std::uint32_t> ChangedProperties(const tvvt::PropertyValues& values,
                                                       const tvvt::PropertyTable& table);

// The document of a configuration. `properties` keeps the table's keyword order.
nlohmann::ordered_json ToDocument(const Config& config, const std::vector<AdapterInfo>& adapters,
                                  const std::vector<std::string>& keywordOrder);

const AdapterInfo* FindAdapter(const std::vector<AdapterInfo>& adapters, const win::GUID& id);
// The adapter's name, or its id when it is not known.
std::string AdapterName(const std::vector<AdapterInfo>& adapters, const win::GUID& id);

}  // namespace zvcli::desired
