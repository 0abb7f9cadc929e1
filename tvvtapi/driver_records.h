// The teaming driver's wire formats: the vendor request header, the capability answer, and the
// status records of adapters and teams. Layouts only; the driver and its callers share them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvvt {

// The device type 0x17 sits in the upper 16 bits and the transfer method in the low two. Method 2
// is direct output: the I/O manager locks the caller's output buffer for the driver, so the buffer
// must stay valid until the call completes.
inline constexpr std::uint32_t IOCTL_NDIS_QUERY_GLOBAL_STATS = 0x00170002;

// Standard OIDs.
inline constexpr std::uint32_t OID_GEN_LINK_SPEED = 0x00010107;
// The answer is 0 for connected, so a zero-filled result that was never written looks like a live
// link. Check the query's return value before using it.
inline constexpr std::uint32_t OID_GEN_MEDIA_CONNECT_STATUS = 0x00010114;
inline constexpr std::uint32_t OID_GEN_BYTES_RCV = 0x00020219;
inline constexpr std::uint32_t OID_GEN_BYTES_XMIT = 0x0002021A;
inline constexpr std::uint32_t OID_802_3_PERMANENT_ADDRESS = 0x01010101;
// This is the address in use, which can be overridden by configuration. The permanent one above
// stays the same and suits identification better.
inline constexpr std::uint32_t OID_802_3_CURRENT_ADDRESS = 0x01010102;
// The maker's OIDs.
inline constexpr std::uint32_t OID_VENDOR_REQUEST = 0xFF010103;
// NDIS leaves OIDs with a top byte of 0xFF to the driver's maker, so another maker's adapter may
// reject these numbers or give them another meaning.
inline constexpr std::uint32_t OID_VENDOR_DUPLEX = 0xFF01010D;
inline constexpr std::uint32_t OID_VENDOR_PCI_GENERATION = 0xFF010119;
inline constexpr std::uint32_t OID_VENDOR_PCI_LANES = 0xFF01011A;

inline constexpr std::uint32_t kDriverRequestSignature = 0x00554E4D;
// Each command belongs with one payload type: this one with CapabilityPayload, the next with
// TeamStatus and the last with MemberBindInfo. A mismatched pair would make the lengths in the
// header wrong.
inline constexpr std::uint32_t kCommandAdapterCapabilities = 0x81;
inline constexpr std::uint32_t kCommandTeamStatus = 0x80000012;
inline constexpr std::uint32_t kCommandMemberBindInfo = 0x80000013;

// The header of every vendor request, completed in place by the driver.
struct DriverRequestHeader {
    std::uint32_t command;
    // Fills the gap that 64-bit alignment would leave before zero2, so that zeroing the block by
    // member covers these bytes too.
    std::uint8_t zero1[4];
    std::uint64_t zero2;
    std::uint32_t totalLength;  // header included
    std::uint8_t zero3[12];
    std::uint32_t signature;
    // Counts only the bytes after the header. A capability request has 48 here and 40 + 48 = 88 in
    // totalLength.
    std::uint32_t payloadLength;
};
// 40 is a multiple of 8, so a payload placed directly behind the header keeps its 64-bit fields
// aligned without padding.
static_assert(sizeof(DriverRequestHeader) == 40);
static_assert(offsetof(DriverRequestHeader, command) == 0);
static_assert(offsetof(DriverRequestHeader, zero1) == 4);
static_assert(offsetof(DriverRequestHeader, zero2) == 8);
static_assert(offsetof(DriverRequestHeader, totalLength) == 16);
static_assert(offsetof(DriverRequestHeader, zero3) == 20);
static_assert(offsetof(DriverRequestHeader, signature) == 32);
static_assert(offsetof(DriverRequestHeader, payloadLength) == 36);

// The capability answer (command 0x81).
struct CapabilityPayload {
    // The flags are single bytes here but 32-bit values in AdapterCapabilities, so they must be
    // copied one by one, not as a block.
    std::uint8_t cnaEnabled;
    std::uint8_t nparEnabled;
    std::uint8_t zero1[2];
    std::uint32_t physicalFunctionKey;
    std::uint8_t zero2[8];
    std::uint64_t physicalDeviceKey;
    std::uint8_t zero3[24];
};
static_assert(sizeof(CapabilityPayload) == 48);
static_assert(offsetof(CapabilityPayload, physicalFunctionKey) == 4);
static_assert(offsetof(CapabilityPayload, zero2) == 8);
static_assert(offsetof(CapabilityPayload, physicalDeviceKey) == 16);
static_assert(offsetof(CapabilityPayload, zero3) == 24);

// One buffer serves as question and answer, because the driver completes it in place. It therefore
// needs the full 88 bytes from the start, even though the payload is empty when sent.
struct CapabilityRequest {
    DriverRequestHeader header;
    CapabilityPayload payload;
};
static_assert(sizeof(CapabilityRequest) == 88);
// These offsets count from the start of the request: the payload offset plus 40. For example,
// physicalDeviceKey is at 16 in the payload and at 40 + 16 = 56 here.
static_assert(offsetof(CapabilityRequest, payload.cnaEnabled) == 40);
static_assert(offsetof(CapabilityRequest, payload.nparEnabled) == 41);
static_assert(offsetof(CapabilityRequest, payload.physicalFunctionKey) == 44);
static_assert(offsetof(CapabilityRequest, payload.physicalDeviceKey) == 56);

// An adapter's link, PCI and traffic status, one OID per field.
#pragma pack(push, 4)
struct AdapterStatus {
    // A 1 Gbit/s link reads 10,000,000. TeamStatus::linkSpeed is in bit/s, so multiply this by 100
    // before comparing the two. OID_GEN_LINK_SPEED returns 32 bits, so the upper half must be zero
    // beforehand.
    std::uint64_t linkSpeed;  // 100 bit/s units
    std::uint32_t duplex;
    std::uint32_t pciGeneration;
    std::uint32_t pciLanes;
    std::uint8_t permanentAddress[6];
    // Brings the 6-byte address up to offset 28, where the next 32-bit field starts.
    std::uint8_t reserved[2];
    std::uint32_t mediaState;  // 0 connected
    // Sent comes before received, while the OID numbers run the other way (0x20219 received,
    // 0x2021A sent). Filling the fields in OID order would swap the counters.
    std::uint64_t bytesSent;
    std::uint64_t bytesReceived;
};
#pragma pack(pop)
// Each field already lies at its natural offset, so the packing moves nothing. It only lowers the
// alignment of the whole record from 8 to 4.
static_assert(sizeof(AdapterStatus) == 48);
static_assert(offsetof(AdapterStatus, duplex) == 8);
static_assert(offsetof(AdapterStatus, pciGeneration) == 12);
static_assert(offsetof(AdapterStatus, pciLanes) == 16);
static_assert(offsetof(AdapterStatus, permanentAddress) == 20);
static_assert(offsetof(AdapterStatus, reserved) == 26);
static_assert(offsetof(AdapterStatus, mediaState) == 28);
static_assert(offsetof(AdapterStatus, bytesSent) == 32);
static_assert(offsetof(AdapterStatus, bytesReceived) == 40);

// LACP actor and partner information of one port.
#pragma pack(push, 1)
struct LacpPortInfo {
    std::uint8_t valid;
    std::uint8_t lacpEnabled;
    std::uint8_t actorAdminState;
    // The state bytes combine the kLacp bits below. 0x3D, for instance, is activity, aggregation,
    // synchronization, collecting and distributing (0x01 + 0x04 + 0x08 + 0x10 + 0x20), with the
    // timeout, defaulted and expired bits clear.
    std::uint8_t actorOperState;
    std::uint16_t actorPortNumber;
    std::uint16_t actorPortPriority;
    std::uint16_t actorAdminKey;
    // In 802.3ad, ports of one system can be aggregated only when their operational keys are
    // equal. The administrative key is the configured value.
    std::uint16_t actorOperKey;
    std::uint32_t aggregatorId;
    std::uint8_t reserved1[6];
    std::uint8_t partnerAdminState;
    std::uint8_t partnerOperState;
    std::uint16_t partnerPortNumber;
    std::uint16_t partnerPortPriority;
    std::uint16_t partnerAdminKey;
    std::uint16_t partnerOperKey;
    std::uint8_t partnerSystem[6];
    std::uint8_t ntt;
    std::uint8_t readyN;
    std::uint8_t selected;
    std::uint8_t reserved2[3];
};
#pragma pack(pop)
// A multiple of 4, so in MemberBindInfo the next 32-bit field follows directly at 124 + 44 = 168.
static_assert(sizeof(LacpPortInfo) == 44);
static_assert(offsetof(LacpPortInfo, actorPortNumber) == 4);
static_assert(offsetof(LacpPortInfo, actorPortPriority) == 6);
static_assert(offsetof(LacpPortInfo, actorAdminKey) == 8);
static_assert(offsetof(LacpPortInfo, actorOperKey) == 10);
static_assert(offsetof(LacpPortInfo, aggregatorId) == 12);
static_assert(offsetof(LacpPortInfo, reserved1) == 16);
static_assert(offsetof(LacpPortInfo, partnerAdminState) == 22);
static_assert(offsetof(LacpPortInfo, partnerOperState) == 23);
static_assert(offsetof(LacpPortInfo, partnerPortNumber) == 24);
static_assert(offsetof(LacpPortInfo, partnerPortPriority) == 26);
static_assert(offsetof(LacpPortInfo, partnerAdminKey) == 28);
static_assert(offsetof(LacpPortInfo, partnerOperKey) == 30);
static_assert(offsetof(LacpPortInfo, partnerSystem) == 32);
static_assert(offsetof(LacpPortInfo, ntt) == 38);
static_assert(offsetof(LacpPortInfo, readyN) == 39);
static_assert(offsetof(LacpPortInfo, selected) == 40);

// IEEE 802.3ad port-state bits.
inline constexpr std::uint8_t kLacpActivity = 0x01;
// Set means the short timeout and clear the long one.
inline constexpr std::uint8_t kLacpTimeout = 0x02;
inline constexpr std::uint8_t kLacpAggregation = 0x04;
inline constexpr std::uint8_t kLacpSynchronization = 0x08;
inline constexpr std::uint8_t kLacpCollecting = 0x10;
// A port passes traffic in both directions only with this bit and the collecting bit set. Either
// one alone is a half-open state.
inline constexpr std::uint8_t kLacpDistributing = 0x20;
// Set when the partner values come from the port's defaults and not from a received LACP PDU, so
// the partner fields then do not describe a real neighbour.
inline constexpr std::uint8_t kLacpDefaulted = 0x40;
inline constexpr std::uint8_t kLacpExpired = 0x80;

// Counted in UTF-16 units: 256 units take 512 bytes, from offset 172 to 684 in MemberBindInfo.
inline constexpr std::size_t kMemberIdUnits = 256;
// Has the same value as kMaxMembers in records.h but is defined apart, as this header does not
// include that one. Changing it alters the wire size of TeamStatus.
inline constexpr std::uint32_t kMaxStatusMembers = 16;
inline constexpr std::uint32_t kMaxAggregationGroups = 16;
inline constexpr std::uint32_t kMaxGroupPorts = 16;

#pragma pack(push, 4)
// Used in two places: alone as the answer in BindInfoRequest, and as the array element in
// TeamStatus. A change of size would shift the groups behind that array.
struct MemberBindInfo {
    std::uint32_t bindingIndex;
    std::uint32_t ndisState;
    std::uint32_t reserved1;
    std::uint32_t status;
    std::uint32_t isDirect;
    std::uint32_t transmitOpen;
    std::uint32_t receiveOpen;
    std::uint32_t receivingLacpPdus;
    std::uint32_t receivedLacpPduCount;
    std::uint32_t transmitNblsPending;
    std::uint32_t receiveNblsPending;
    std::uint32_t oidCount;
    // The opposite sense of AdapterStatus::mediaState, where 0 means connected. The two cannot be
    // compared or copied directly.
    std::uint32_t linkState;  // non-zero connected
    std::uint8_t reserved2[4];
    std::uint64_t linkSpeed;
    std::uint8_t reserved3[8];
    std::uint64_t transmittedPackets;
    std::uint64_t receivedPackets;
    std::uint8_t reserved4[24];
    std::uint8_t currentAddress[6];
    std::uint8_t permanentAddress[6];
    LacpPortInfo lacp;
    // Error 3 maps to 50064 + 3 = 50067. A value above 51 would give a number past TVVT_LAST_CODE,
    // so check the range before adding.
    std::uint32_t bindErrorCode;  // 0..51: the texts of 50064..50115
    // The layout does not guarantee a terminator within the 256 units, so read it with a bounded
    // length.
    char16_t memberId[kMemberIdUnits];
    std::uint8_t reserved5[4];
};
#pragma pack(pop)
static_assert(sizeof(MemberBindInfo) == 688);
static_assert(offsetof(MemberBindInfo, ndisState) == 4);
static_assert(offsetof(MemberBindInfo, status) == 12);
static_assert(offsetof(MemberBindInfo, isDirect) == 16);
static_assert(offsetof(MemberBindInfo, transmitOpen) == 20);
static_assert(offsetof(MemberBindInfo, receiveOpen) == 24);
static_assert(offsetof(MemberBindInfo, receivingLacpPdus) == 28);
static_assert(offsetof(MemberBindInfo, receivedLacpPduCount) == 32);
static_assert(offsetof(MemberBindInfo, transmitNblsPending) == 36);
static_assert(offsetof(MemberBindInfo, receiveNblsPending) == 40);
static_assert(offsetof(MemberBindInfo, oidCount) == 44);
static_assert(offsetof(MemberBindInfo, linkState) == 48);
static_assert(offsetof(MemberBindInfo, linkSpeed) == 56);
static_assert(offsetof(MemberBindInfo, transmittedPackets) == 72);
static_assert(offsetof(MemberBindInfo, receivedPackets) == 80);
static_assert(offsetof(MemberBindInfo, currentAddress) == 112);
static_assert(offsetof(MemberBindInfo, permanentAddress) == 118);
static_assert(offsetof(MemberBindInfo, lacp) == 124);
static_assert(offsetof(MemberBindInfo, bindErrorCode) == 168);
static_assert(offsetof(MemberBindInfo, memberId) == 172);
static_assert(offsetof(MemberBindInfo, reserved5) == 684);

struct AggregationGroup {
    std::uint32_t groupId;
    // Limit this to kMaxGroupPorts before using it as a loop bound, since both arrays have just 16
    // slots.
    std::uint32_t portCount;
    std::uint32_t localPorts[kMaxGroupPorts];
    std::uint32_t remotePorts[kMaxGroupPorts];
};
static_assert(sizeof(AggregationGroup) == 136);
static_assert(offsetof(AggregationGroup, portCount) == 4);
static_assert(offsetof(AggregationGroup, localPorts) == 8);
static_assert(offsetof(AggregationGroup, remotePorts) == 72);

#pragma pack(push, 4)
struct TeamStatus {
    std::uint32_t reserved1;
    // Only a number: the status has no array of virtual adapters to go with it.
    std::uint32_t virtualCount;
    // Limit this and groupCount to 16 before indexing. A larger member count would walk on into
    // the groups.
    std::uint32_t memberCount;
    std::uint32_t groupCount;
    std::uint8_t reserved2[24];
    std::uint32_t linkState;
    std::uint32_t primaryIndex;
    std::uint32_t activeIndex;
    std::uint8_t reserved3[4];
    std::uint64_t linkSpeed;  // bit/s; all bits set: not available
    std::uint8_t reserved4[32];
    std::uint8_t teamMac[6];
    std::uint8_t reserved5[10];
    MemberBindInfo members[kMaxStatusMembers];
    AggregationGroup groups[kMaxAggregationGroups];
};
#pragma pack(pop)
// 112 bytes of fixed fields, 16 members of 688 bytes and 16 groups of 136 bytes: 112 + 11008 +
// 2176 = 13296.
static_assert(sizeof(TeamStatus) == 13296);
static_assert(offsetof(TeamStatus, virtualCount) == 4);
static_assert(offsetof(TeamStatus, memberCount) == 8);
static_assert(offsetof(TeamStatus, groupCount) == 12);
static_assert(offsetof(TeamStatus, linkState) == 40);
static_assert(offsetof(TeamStatus, primaryIndex) == 44);
static_assert(offsetof(TeamStatus, activeIndex) == 48);
static_assert(offsetof(TeamStatus, linkSpeed) == 56);
static_assert(offsetof(TeamStatus, teamMac) == 96);
static_assert(offsetof(TeamStatus, members) == 112);
static_assert(offsetof(TeamStatus, groups) == 11120);

struct TeamStatusRequest {
    DriverRequestHeader header;
    TeamStatus status;
};
static_assert(sizeof(TeamStatusRequest) == 13336);

struct BindInfoRequest {
    DriverRequestHeader header;
    MemberBindInfo info;
};
static_assert(sizeof(BindInfoRequest) == 728);

}  // namespace tvvt
