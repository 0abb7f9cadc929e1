// The fixed-size records in which the teaming service reports and receives teams, adapters and
// virtual adapters. They are a wire format (and the body of a configuration file): every size and
// offset below is fixed, integers are little-endian, texts are zero-terminated UTF-16 inside their
// fields, and buffers are zero-filled before use. No record holds a pointer, except the property
// descriptors, whose texts belong to the service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/guid.h"

namespace tvvt {

using win::GUID;

// The slot limits are part of the wire format: raising one changes the size of the records and so
// breaks the exchange with the service and the reading of saved files. The size assertions below
// stop such a build.
inline constexpr std::uint32_t kMaxTeams = 16;
inline constexpr std::uint32_t kMaxAdapters = 64;
// Must stay equal to kShortAdaptersListSlots, because a team's members are handed to the service
// as a 16-slot adapters list.
inline constexpr std::uint32_t kMaxMembers = 16;
inline constexpr std::uint32_t kMaxVirtuals = 64;
inline constexpr std::uint32_t kMaxProperties = 64;
// Lists that carry adapters to the service for an add or remove hold 16 slots.
inline constexpr std::uint32_t kShortAdaptersListSlots = 16;

// Lengths are in UTF-16 units with the terminator included, so a team name has at most 259 units
// of text and takes 520 bytes.
inline constexpr std::size_t kTeamNameUnits = 260;
inline constexpr std::size_t kAdapterNameUnits = 80;
inline constexpr std::size_t kHardwareIdUnits = 261;
inline constexpr std::size_t kLocationUnits = 261;
inline constexpr std::size_t kVirtualNameUnits = 260;
inline constexpr std::size_t kPropertyKeywordUnits = 40;

// Hardware-id prefixes (21 characters, compared without regard to case): the maker's adapter
// family, and its converged-adapter family, the only one that reports CNA and partition flags.
inline constexpr char16_t MakerHardwareIdPrefix[] = u"PCI\\VEN_F00D&DEV_C0DE";
inline constexpr char16_t ConvergedAdapterHardwareId[] = u"PCI\\VEN_F00D&DEV_CAFE";
// The doubled backslash in the literals is one character: 4 for the bus part, 8 for the vendor, 1
// for the ampersand and 8 for the device make 21.
inline constexpr std::size_t kHardwareIdPrefixLength = 21;
// std::size also counts the terminator, hence the + 1. A prefix of another length fails here
// instead of being compared only in part.
static_assert(std::size(MakerHardwareIdPrefix) == kHardwareIdPrefixLength + 1);
static_assert(std::size(ConvergedAdapterHardwareId) == kHardwareIdPrefixLength + 1);

// Team types.
inline constexpr std::uint32_t kTeamFailsafe = 1;
// Types 2 and 3 both count as 802.3ad teams in the check for LACP over CNA, so testing for the
// dynamic type alone would miss static teams. No type is 0, so a zero-filled record has no valid
// type.
inline constexpr std::uint32_t kTeam8023adStatic = 2;
inline constexpr std::uint32_t kTeam8023adDynamic = 3;
inline constexpr std::uint32_t kTeamVlan = 4;
inline constexpr std::uint32_t kTeamSwitchIndependent = 5;

// Failback types.
inline constexpr std::uint32_t kFailbackNone = 0;
inline constexpr std::uint32_t kFailbackPreferredPrimary = 1;
inline constexpr std::uint32_t kFailbackAutoSelect = 2;

// Distribution types (the load-balancing mode for Switch Independent teams).
inline constexpr std::uint32_t kDistributionNone = 0;
inline constexpr std::uint32_t kDistributionAutoSelect = 1;
inline constexpr std::uint32_t kDistributionMacBased = 2;

// LACP modes.
inline constexpr std::uint32_t kLacpActive = 0;
// Active is 0, so a zero-filled record already asks for active mode and passive must be set
// explicitly. These values are not the kLacp port-state bits of the driver records.
inline constexpr std::uint32_t kLacpPassive = 1;

// Adapters are copied whole into lists, team members and the preferred primary, so a change to one
// copy does not reach the others. Use id to find an adapter on one machine; SameAdapter matches
// hardware id and location instead, for records from a file.
struct AdapterRecord {
    GUID id;
    char16_t name[kAdapterNameUnits];
    char16_t hardwareId[kHardwareIdUnits];
    // Starts at 698, which is even but not a multiple of 4. The two 261-unit texts together take
    // 1044 bytes, so makerFlag lands on 1220 with no padding.
    char16_t location[kLocationUnits];
    std::uint32_t makerFlag;
    std::uint8_t reserved[8];
    std::uint32_t enabled;
    std::uint32_t disabled;
    std::uint32_t disabled2;
    // The LACP over CNA check depends on this flag. The driver's answer carries it as one byte,
    // here it takes 32 bits.
    std::uint32_t cnaEnabled;
    std::uint32_t nicPartition;
};
// The size is a multiple of the 4-byte alignment, so array elements follow each other without
// gaps: slot n of a list starts at 4 + n * 1252.
static_assert(sizeof(AdapterRecord) == 1252);
static_assert(offsetof(AdapterRecord, id) == 0);
static_assert(offsetof(AdapterRecord, name) == 16);
static_assert(offsetof(AdapterRecord, hardwareId) == 176);
static_assert(offsetof(AdapterRecord, location) == 698);
static_assert(offsetof(AdapterRecord, makerFlag) == 1220);
static_assert(offsetof(AdapterRecord, reserved) == 1224);
static_assert(offsetof(AdapterRecord, enabled) == 1232);
static_assert(offsetof(AdapterRecord, disabled) == 1236);
static_assert(offsetof(AdapterRecord, disabled2) == 1240);
static_assert(offsetof(AdapterRecord, cnaEnabled) == 1244);
static_assert(offsetof(AdapterRecord, nicPartition) == 1248);

struct VirtualRecord {
    GUID id;
    char16_t name[kVirtualNameUnits];
    std::uint32_t reserved;
    std::uint32_t tagged;  // 1: tagged; anything else: untagged
    std::uint32_t vlanId;
};
static_assert(sizeof(VirtualRecord) == 548);
static_assert(offsetof(VirtualRecord, id) == 0);
static_assert(offsetof(VirtualRecord, name) == 16);
static_assert(offsetof(VirtualRecord, reserved) == 536);
static_assert(offsetof(VirtualRecord, tagged) == 540);
static_assert(offsetof(VirtualRecord, vlanId) == 544);

struct PropertyValue {
    std::uint32_t id;
    // The text is held in the record itself, unlike the pointer in PropertyDescriptor, so a value
    // can be saved in a file and read back.
    char16_t keyword[kPropertyKeywordUnits];
    std::uint32_t value;
    std::uint32_t reserved;
};
static_assert(sizeof(PropertyValue) == 92);
static_assert(offsetof(PropertyValue, id) == 0);
static_assert(offsetof(PropertyValue, keyword) == 4);
static_assert(offsetof(PropertyValue, value) == 84);
static_assert(offsetof(PropertyValue, reserved) == 88);

struct PropertyValues {
    std::uint32_t count;
    PropertyValue values[kMaxProperties];
};
static_assert(sizeof(PropertyValues) == 5892);
static_assert(offsetof(PropertyValues, count) == 0);
static_assert(offsetof(PropertyValues, values) == 4);

struct PropertyDescriptor {
    std::uint32_t id;
    // Names the gap before the 8-byte pointer, so that it is zeroed with the rest.
    std::uint8_t padding[4];
    const char16_t* keyword;
    const char16_t* displayName;
    std::uint32_t defaultValue;
    std::uint32_t minimum;
    std::uint32_t maximum;
    std::uint32_t unused;
};
// Holds only with 8-byte pointers. In a 32-bit build the record would be 32 bytes and this line
// would stop the compilation.
static_assert(sizeof(PropertyDescriptor) == 40);
static_assert(offsetof(PropertyDescriptor, id) == 0);
static_assert(offsetof(PropertyDescriptor, keyword) == 8);
static_assert(offsetof(PropertyDescriptor, displayName) == 16);
static_assert(offsetof(PropertyDescriptor, defaultValue) == 24);
static_assert(offsetof(PropertyDescriptor, minimum) == 28);
static_assert(offsetof(PropertyDescriptor, maximum) == 32);
static_assert(offsetof(PropertyDescriptor, unused) == 36);

// Contains pointers, so unlike the other records it means nothing outside the running process and
// must not be written to a file.
struct PropertyTable {
    std::uint32_t count;
    std::uint8_t padding[4];
    PropertyDescriptor descriptors[kMaxProperties];
};
static_assert(sizeof(PropertyTable) == 2568);
static_assert(offsetof(PropertyTable, count) == 0);
static_assert(offsetof(PropertyTable, descriptors) == 8);

// About 61 KiB each, so copies and local variables are costly; prefer references or a heap block.
struct TeamRecord {
    GUID id;
    std::uint32_t type;
    char16_t name[kTeamNameUnits];
    std::uint32_t reserved1;
    std::uint32_t failbackType;
    std::uint32_t distributionType;
    std::uint32_t lacpMode;
    std::uint32_t failbackDelay;
    std::uint32_t hasPreferredPrimary;
    std::uint32_t hasStaticMac;
    std::uint32_t reserved2;
    std::uint8_t staticMac[6];
    // Moves the next record from 578 to 580, as its 32-bit fields need.
    std::uint8_t padding[2];
    AdapterRecord preferredPrimary;
    // Must stay directly before members: MemberList casts the address of this field to an
    // AdaptersList, whose count and slots have the same spacing. That type declares 64 slots but
    // only 16 exist here, so writing slot 16 would overwrite virtualCount and the virtual
    // adapters.
    std::uint32_t memberCount;
    AdapterRecord members[kMaxMembers];
    std::uint32_t virtualCount;
    VirtualRecord virtuals[kMaxVirtuals];
    PropertyValues properties;
};
// The last part starts at 21872 + 64 * 548 = 56944, and its 5892 bytes bring the record to 62836.
static_assert(sizeof(TeamRecord) == 62836);
static_assert(offsetof(TeamRecord, id) == 0);
static_assert(offsetof(TeamRecord, type) == 16);
static_assert(offsetof(TeamRecord, name) == 20);
static_assert(offsetof(TeamRecord, reserved1) == 540);
static_assert(offsetof(TeamRecord, failbackType) == 544);
static_assert(offsetof(TeamRecord, distributionType) == 548);
static_assert(offsetof(TeamRecord, lacpMode) == 552);
static_assert(offsetof(TeamRecord, failbackDelay) == 556);
static_assert(offsetof(TeamRecord, hasPreferredPrimary) == 560);
static_assert(offsetof(TeamRecord, hasStaticMac) == 564);
static_assert(offsetof(TeamRecord, reserved2) == 568);
static_assert(offsetof(TeamRecord, staticMac) == 572);
static_assert(offsetof(TeamRecord, padding) == 578);
static_assert(offsetof(TeamRecord, preferredPrimary) == 580);
static_assert(offsetof(TeamRecord, memberCount) == 1832);
static_assert(offsetof(TeamRecord, members) == 1836);
static_assert(offsetof(TeamRecord, virtualCount) == 21868);
static_assert(offsetof(TeamRecord, virtuals) == 21872);
static_assert(offsetof(TeamRecord, properties) == 56944);

// Nearly 1 MiB, which is the usual stack size of a Windows thread, so allocate it on the heap. The
// count can exceed the slots in a damaged record; TeamCount limits it to 16.
struct TeamsList {
    std::uint32_t count;
    TeamRecord teams[kMaxTeams];
};

struct AdaptersList {
    std::uint32_t count;
    AdapterRecord adapters[kMaxAdapters];
};
static_assert(sizeof(TeamsList) == 1005380);
static_assert(offsetof(TeamsList, teams) == 4);
static_assert(offsetof(TeamsList, teams[1]) == 4 + 62836);
static_assert(offsetof(TeamsList, teams[0].memberCount) == 1836);
static_assert(offsetof(TeamsList, teams[0].members) == 1840);
static_assert(sizeof(AdaptersList) == 80132);
static_assert(offsetof(AdaptersList, adapters) == 4);
static_assert(offsetof(AdaptersList, adapters[1]) == 4 + 1252);

// The size of a list that carries up to 16 adapters (count and 16 slots of an AdaptersList).
inline constexpr std::size_t kShortAdaptersListBytes = 4 + kShortAdaptersListSlots * sizeof(AdapterRecord);
// A block of this size is used through the AdaptersList type, so the compiler accepts slots 16 to
// 63 although they lie outside it. Pass a capacity of 16 with it.
static_assert(kShortAdaptersListBytes == 20036);

}  // namespace tvvt
