/*
 * Keeps one constant table of team properties and answers lookups by id or keyword from it. The
 * lookups return pointers into the table, which stay valid for the whole run, or null when no row
 * matches. Default settings are built from the same rows, so a new row reaches every function
 * here.
 */
#include "core/properties.h"

namespace core {

namespace {

// Value classes: 0/1 switches, 0..3 TX/RX offloads, the jumbo frame size in bytes.
constexpr PropertyInfo kTable[] = {
    {0, u"*RSS", u"Receive Side Scaling", 1, 0, 1},
    {5, u"*JumboPacket", u"Jumbo Packet", 1514, 1514, 9014},
    {6, u"*IPChecksumOffloadIPv4", u"IPv4 Checksum Offload", 3, 0, 3},
    {7, u"*TCPChecksumOffloadIPv4", u"TCP Checksum Offload (IPv4)", 3, 0, 3},
    {8, u"*UDPChecksumOffloadIPv4", u"UDP Checksum Offload (IPv4)", 3, 0, 3},
    {9, u"*TCPConnectionOffloadIPv4", u"TCP Connection Offload (IPv4)", 0, 0, 1},
    {10, u"*LsoV2IPv4", u"Large Send Offload V2 (IPv4)", 1, 0, 1},
    {11, u"*LsoV2IPv6", u"Large Send Offload V2 (IPv6)", 1, 0, 1},
    {12, u"*TCPChecksumOffloadIPv6", u"TCP Checksum Offload (IPv6)", 3, 0, 3},
    {13, u"*UDPChecksumOffloadIPv6", u"UDP Checksum Offload (IPv6)", 3, 0, 3},
    {26, u"*InterruptModeration", u"Interrupt Moderation", 1, 0, 1},
    {34, u"*WakeOnMagicPacket", u"Wake on Magic Packet", 0, 0, 1},
};

}  // namespace

std::span<const PropertyInfo> TeamPropertyTable() {
    return kTable;
}

// Ids have gaps (id 5 is the second row), so an id can't serve as an index.
const PropertyInfo* FindProperty(std::uint32_t id) {
    for (const auto& p : kTable)
        if (p.id == id) return &p;
    return nullptr;
}

// The match is exact, asterisk and case included: "*RSS" finds id 0, "RSS" finds nothing.
const PropertyInfo* FindPropertyByKeyword(std::u16string_view keyword) {
    for (const auto& p : kTable)
        if (keyword == p.keyword) return &p;
    return nullptr;
}

PropertySettings DefaultPropertySettings() {
    PropertySettings settings;
    for (const auto& p : kTable) settings[p.id] = p.defaultValue;
    return settings;
}

}  // namespace core
