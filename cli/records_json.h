// What zvteam shows of the library's records: the words of its options and the JSON of teams,
// adapters and Team Data lines.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tvvtapi/records.h"
#include "views/team_data_lines.h"

namespace zvcli {

template <class T>
using Words = std::vector<std::pair<std::string, T>>;

// The option words, also used in the JSON.
const Words<std::uint32_t>& TeamTypeWords();      // failsafe static dynamic slb
const Words<std::uint32_t>& FailbackWords();      // none primary auto
const Words<std::uint32_t>& DistributionWords();  // none auto mac
const Words<std::uint32_t>& LacpWords();          // active passive
// The word of a value, or "unknown".
std::string WordOf(const Words<std::uint32_t>& words, std::uint32_t value);

// The type as JSON writes it: its word ("failsafe"), or the number of a type without one.
nlohmann::ordered_json TeamTypeJson(std::uint32_t type);
// "Failsafe", "802.3ad Static", ... as the tab names the types.
std::string TeamTypeName(std::uint32_t type);
// connected, media-disconnected, not-usable, not-present (and the tree's not-bound).
std::string ConnectionName(int state);

std::string MacText(const std::uint8_t (&mac)[6]);

// What the record alone does not say about an adapter.
struct AdapterFacts {
    bool maker = false;
    std::optional<int> connection;         // none: not asked (a file's adapters)
    std::optional<std::string> interface;  // the kernel's name, on the kernel machine
};
using AdapterFactsFn = std::function<AdapterFacts(const tvvt::AdapterRecord&)>;

nlohmann::ordered_json AdapterJson(const tvvt::AdapterRecord& adapter, const AdapterFacts& facts);
nlohmann::ordered_json VlanJson(const tvvt::VirtualRecord& vlan);
nlohmann::ordered_json TeamJson(const tvvt::TeamRecord& team, const AdapterFactsFn& facts);
nlohmann::ordered_json LinesJson(const std::vector<views::DataLine>& lines);

}  // namespace zvcli
