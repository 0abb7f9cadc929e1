/*
 * Turns a result code into a fixed English text by using the code's distance from TVVT_SUCCESS as
 * an index into one table. The position of an entry is the only link between code and text: the
 * number behind each line is a comment that the compiler does not check. A text inserted or
 * removed in the middle therefore shifts the meaning of all codes after it, and new ones belong at
 * the end. The lookup tests the range before it indexes, and a compile-time check ties the table's
 * length to that same range.
 */
#include <cstdint>
#include <iterator>

#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

// Indexed by code - 50000. The texts are shown as they stand.
constexpr const char16_t* kMessages[] = {
    u"Success",                                                                                                 // 50000
    u"Memory Allocation Failed",                                                                                // 50001
    u"Memory Free Failed",                                                                                      // 50002
    u"Failed to obtain list of adapters",                                                                       // 50003
    u"Invalid team type",                                                                                       // 50004
    u"Invalid failback type",                                                                                   // 50005
    u"Invalid distribution type",                                                                               // 50006
    u"No Trevik Adapters in the list",                                                                          // 50007
    u"Invalid Primary adapter",                                                                                 // 50008
    u"Failed to obtain list of teams",                                                                          // 50009
    u"Team name exists",                                                                                        // 50010
    u"Invalid MAC address",                                                                                     // 50011
    u"Query team properties failed",                                                                            // 50012
    u"Error while creating team",                                                                               // 50013
    u"COM Initialization failed",                                                                               // 50014
    u"Invalid team id provided",                                                                                // 50015
    u"Add or remove adapter operation failed",                                                                  // 50016
    u"Adapter already exists in the team",                                                                      // 50017
    u"Adapter not present in the team",                                                                         // 50018
    u"OID query failed",                                                                                        // 50019
    u"Virtual not present in the team",                                                                         // 50020
    u"Add or remove virtual operation failed",                                                                  // 50021
    u"Invalid VLAN id provided",                                                                                // 50022
    u"VLAN is not supported on this adapter",                                                                   // 50023
    u"VLAN id provided is already present",                                                                     // 50024
    u"VLAN name provided is already present",                                                                   // 50025
    u"untagged VLAN is already present",                                                                        // 50026
    u"Modify Team properties failed",                                                                           // 50027
    u"Error while modifying team",                                                                              // 50028
    u"Error while enumerating devices",                                                                         // 50029
    u"Error while enabling or disabling team",                                                                  // 50030
    u"Maximum number of Vlans reached",                                                                         // 50031
    u"Error while saving team configuration",                                                                   // 50032
    u"Error while restoring team configuration",                                                                // 50033
    u"Error while performing file operation",                                                                   // 50034
    u"Provided file is corrupted",                                                                              // 50035
    u"Error while deleting team",                                                                               // 50036
    u"Invalid property id provided",                                                                            // 50037
    u"Brisko not supported for this version",                                                                   // 50038
    u"Network configuration lock is not available",                                                             // 50039
    u"Library is busy on other operation",                                                                      // 50040
    u"Library is not initialized",                                                                              // 50041
    u"Library is already initialized",                                                                          // 50042
    u"Teaming component is not installed or corrupted",                                                         // 50043
    u"System reboot is required to complete the operation",                                                     // 50044
    u"Invalid LACP mode",                                                                                       // 50045
    u"One of the adapter is CNA enabled. LACP team type is not supported for CNA",                              // 50046
    u"NIC partitions from same physical NIC found. LACP team type is not supported for NIC partitions.",        // 50047
    u"Invalid failback delay",                                                                                  // 50048
    u"NIC is in management mode",                                                                               // 50049
    u"Adapter is a NIC partition",                                                                              // 50050
    u"NPAR is not supported on this adapter",                                                                   // 50051
    u"Error reading from flash",                                                                                // 50052
    u"Error writing to flash",                                                                                  // 50053
    u"Error querying eswitch stats",                                                                            // 50054
    u"Adapter is privileged",                                                                                   // 50055
    u"Opening device handle failed",                                                                            // 50056
    u"Maximum possible adapters in a team is reached",                                                          // 50057
    u"Invalid configuration prameters provided",                                                                // 50058
    u"Invalid character in a MAC address",                                                                      // 50059
    u"Invalid MAC: Multicast address not allowed",                                                              // 50060
    u"Invalid MAC: Broadcast address not allowed",                                                              // 50061
    u"Error while getting or setting custom settings",                                                          // 50062
    u"802.3ad team already exists. Global setting cannot be changed",                                           // 50063
    u"Adapter is operational",                                                                                  // 50064
    u"Adapter failed to join team",                                                                             // 50065
    u"Adapter failed to join team due to low resources",                                                        // 50066
    u"Adapter failed to join team due to registry configuration error",                                         // 50067
    u"Adapter failed to join team due to MTU mismatch",                                                         // 50068
    u"Adapter failed to join team due to MAC options mismatch",                                                 // 50069
    u"Adapter failed to join team due to packet filter mismatch",                                               // 50070
    u"Adapter failed to join team due to multicast support mismatch",                                           // 50071
    u"Adapter failed to join team due to offload support mismatch",                                             // 50072
    u"Adapter failed to join team due to RSS support mismatch",                                                 // 50073
    u"Adapter failed to join team due to TOE support mismatch",                                                 // 50074
    u"Adapter failed to join team as sync with team failed",                                                    // 50075
    u"Adapter failed to join team as adding MMA failed",                                                        // 50076
    u"Adapter failed to join team as adding to lacp team failed",                                               // 50077
    u"Adapter is in failed state",                                                                              // 50078
    u"Adapter failed to join team due to Ndis version mismatch",                                                // 50079
    u"Adapter failed to join team. IPv4 transmit checksum encapsultaion is disabled on adapter",                // 50080
    u"Adapter failed to join team. IPv4 receive checksum encapsultaion is disabled on adapter",                 // 50081
    u"Adapter failed to join team. IPv6 transmit checksum encapsultaion is disabled on adapter",                // 50082
    u"Adapter failed to join team. IPv6 receive checksum encapsultaion is disabled on adapter",                 // 50083
    u"Adapter failed to join team. LsoV1 IPv4 encapsultaion is disabled on adapter",                            // 50084
    u"Adapter failed to join team. LsoV2 IPv6 encapsultaion is disabled on adapter",                            // 50085
    u"Adapter failed to join team. IP Options for IPv4 transmit checksum offload is not supported on adapter",  // 50086
    u"Adapter failed to join team. TCP Options for IPv4 transmit checksum offload is not supported on adapter",  // 50087
    u"Adapter failed to join team. TCP checksum for IPv4 transmit checksum offload is not supported on adapter",  // 50088
    u"Adapter failed to join team. UDP checksum for IPv4 transmit checksum offload is not supported on adapter",  // 50089
    u"Adapter failed to join team. IP checksum for IPv4 transmit checksum offload is not supported on adapter",  // 50090
    u"Adapter failed to join team. IP Options for IPv4 receive checksum offload is not supported on adapter",   // 50091
    u"Adapter failed to join team. TCP Options for IPv4 receive checksum offload is not supported on adapter",  // 50092
    u"Adapter failed to join team. TCP checksum for IPv4 receive checksum offload is not supported on adapter",  // 50093
    u"Adapter failed to join team. UDP checksum for IPv4 receive checksum offload is not supported on adapter",  // 50094
    u"Adapter failed to join team. IP checksum for IPv4 receive checksum offload is not supported on adapter",  // 50095
    u"Adapter failed to join team. IP Options for IPv6 transmit checksum offload is not supported on adapter",  // 50096
    u"Adapter failed to join team. TCP Options for IPv6 transmit checksum offload is not supported on adapter",  // 50097
    u"Adapter failed to join team. TCP checksum for IPv6 transmit checksum offload is not supported on adapter",  // 50098
    u"Adapter failed to join team. UDP checksum for IPv6 transmit checksum offload is not supported on adapter",  // 50099
    u"Adapter failed to join team. IP Options for IPv6 receive checksum offload is not supported on adapter",   // 50100
    u"Adapter failed to join team. TCP Options for IPv6 receive checksum offload is not supported on adapter",  // 50101
    u"Adapter failed to join team. TCP checksum for IPv6 receive checksum offload is not supported on adapter",  // 50102
    u"Adapter failed to join team. UDP checksum for IPv6 receive checksum offload is not supported on adapter",  // 50103
    u"Adapter failed to join team. LSOv1 IPv4 maximum offload size of adapter mismatched with team settings",  // 50104
    u"Adapter failed to join team. LSOv1 IPv4 minimum segment size of adapter mismatched with team settings",  // 50105
    u"Adapter failed to join team. TCP Options for LSOv1 IPv4 of adapter mismatched with team settings",       // 50106
    u"Adapter failed to join team. IP Options for LSOv1 IPv4 of adapter mismatched with team settings",        // 50107
    u"Adapter failed to join team. LSOv2 IPv6 maximum offload size of adapter mismatched with team settings",  // 50108
    u"Adapter failed to join team. LSOv2 IPv6 minimum segment size of adapter mismatched with team settings",  // 50109
    u"Adapter failed to join team. TCP Options for LSOv2 IPv6 of adapter mismatched with team settings",       // 50110
    u"Adapter failed to join team. IP Options for LSOv2 IPv6 of adapter mismatched with team settings",        // 50111
    u"Adapter failed to join team. TOE capacity of adapter mismatched with team TOE capacity",                 // 50112
    u"Adapter failed to join team. Failed to apply TCP offload parameters on adapter",                         // 50113
    u"Adapter failed to join team. Failed to apply RSS parameters on adapter",                                 // 50114
    u"Adapter failed to join team. Failed to apply offload encapsulation on adapter",                          // 50115
};
// Stops the build when the number of texts and the range of codes differ. For codes 50000 to 50115
// the right side is 115 + 1, or 116 entries. Moving TVVT_LAST_CODE without adding a text fails
// here, and so does a text added without moving it. A comma lost between two lines is caught as
// well, because the neighbouring literals would merge and leave one entry too few. The order is
// not checked: two swapped texts would still compile and be shown for each other's codes.
static_assert(std::size(kMessages) == TVVT_LAST_CODE - TVVT_SUCCESS + 1);

}  // namespace

// Returns a pointer to a string literal, or to the fallback text, and never null, so the result
// can be displayed without a test. The text lives as long as the module that holds it; the caller
// must neither free nor change it. Nothing is allocated and no shared state is written, so the
// function can also report an allocation failure and may be called from several threads at once.
const char16_t* tvvt_get_result_text(ResultCode code) {
    // Both ends are tested before the subtraction, so the index cannot fall outside the table:
    // 49999 would give -1 and 50116 would give 116, one past the last entry, and both get the
    // fallback text. A raw HRESULT does not belong here either. S_OK is 0, below the first code,
    // and would be shown as an unknown error, so HRESULTs have to be mapped to result codes first.
    if (code < TVVT_SUCCESS || code > TVVT_LAST_CODE) return u"Unknown Error";
    // Code 50015 gives index 15, "Invalid team id provided", and the last code, 50115, gives index
    // 115, the final entry. Subtracting the named first code uses the same base as the range test
    // and the length check, so the three stay in agreement.
    return kMessages[code - TVVT_SUCCESS];
}

}  // namespace tvvt
