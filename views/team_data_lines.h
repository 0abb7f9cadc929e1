// The Team Data view's content as data: for a team, an adapter or a virtual adapter, the lines of
// its "Properties", "Information" and "Status" sections, nested as the tree shows them. The tree
// control and the command line both draw from this, so they show the same texts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tvvtapi/driver_records.h"
#include "tvvtapi/records.h"

namespace views {

struct DataLine {
    std::u16string text;
    // Team property lines carry the property's current value; no other line carries one.
    std::optional<std::uint32_t> value;
    std::vector<DataLine> children;
    // Property lines (team and adapter) carry their property's id.
    std::optional<std::uint32_t> propertyId;
};

struct TeamDataSections {
    std::vector<DataLine> properties;
    std::vector<DataLine> information;
    std::vector<DataLine> status;
};

inline constexpr char16_t kPropertiesRoot[] = u"Properties";
inline constexpr char16_t kInformationRoot[] = u"Information";
inline constexpr char16_t kStatusRoot[] = u"Status";

// The node kinds of the Teams and Adapters tree that have data to show.
enum class NodeKind : std::uint32_t { Team = 1, Adapter = 2, Virtual = 3 };

// The group box caption over the view for a node kind.
const char16_t* NodeDataCaption(NodeKind kind);

// What one fill reads. The records belong to the caller; everything else is owned here, and each
// driver answer is present only when its device opened.
struct TeamDataInputs {
    const tvvt::TeamRecord* team = nullptr;               // none for an adapter in no team
    const tvvt::AdapterRecord* adapter = nullptr;         // adapter nodes
    const tvvt::VirtualRecord* virtualAdapter = nullptr;  // virtual nodes
    std::optional<tvvt::AdapterStatus> adapterStatus;     // of the adapter or virtual adapter itself
    std::unique_ptr<tvvt::TeamStatus> teamStatus;         // of the node's team
    std::optional<tvvt::MemberBindInfo> bindInfo;         // the adapter's, with the team status
    // The device opened but the query failed: the answer is not the driver's, and its lines say
    // "Unknown" rather than a state the driver never reported.
    bool teamStatusFailed = false;
    bool bindInfoFailed = false;
    // The team's or adapter's values and the descriptors to name them; absent when not obtained.
    std::unique_ptr<tvvt::PropertyValues> propertyValues;
    std::unique_ptr<tvvt::PropertyTable> propertyTable;
    std::u16string ipAddress;  // empty when none was found
};

TeamDataSections BuildTeamData(const TeamDataInputs& in);
TeamDataSections BuildAdapterData(const TeamDataInputs& in);
TeamDataSections BuildVirtualData(const TeamDataInputs& in);
TeamDataSections BuildNodeData(NodeKind kind, const TeamDataInputs& in);

// Gather the inputs of a node from the library and the driver status queries: each device is
// opened, queried and closed before the next.
TeamDataInputs GatherTeamData(const tvvt::TeamRecord* team);
TeamDataInputs GatherAdapterData(const tvvt::TeamRecord* team, const tvvt::AdapterRecord* adapter);
TeamDataInputs GatherVirtualData(const tvvt::TeamRecord* team, const tvvt::VirtualRecord* virtualAdapter);

}  // namespace views
