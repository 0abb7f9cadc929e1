// Finding teams, adapters and virtual adapters by their 16-byte ids; counts are bounded by the slots.
#pragma once

#include <string_view>

#include "platform/text.h"
#include "tvvtapi/records.h"

namespace tvvt {

template <class List>
auto* FindTeam(List& teams, const GUID& id) {
    decltype(&teams.teams[0]) found = nullptr;
    for (std::uint32_t i = 0; i < teams.count && i < kMaxTeams && !found; ++i)
        if (teams.teams[i].id == id) found = &teams.teams[i];
    return found;
}

template <class List>
auto* FindAdapter(List& adapters, const GUID& id, std::uint32_t slots = kMaxAdapters) {
    decltype(&adapters.adapters[0]) found = nullptr;
    for (std::uint32_t i = 0; i < adapters.count && i < slots && !found; ++i)
        if (adapters.adapters[i].id == id) found = &adapters.adapters[i];
    return found;
}

template <class Team>
auto* FindMember(Team& team, const GUID& id) {
    decltype(&team.members[0]) found = nullptr;
    for (std::uint32_t i = 0; i < team.memberCount && i < kMaxMembers && !found; ++i)
        if (team.members[i].id == id) found = &team.members[i];
    return found;
}

template <class Team>
auto* FindVirtual(Team& team, const GUID& id) {
    decltype(&team.virtuals[0]) found = nullptr;
    for (std::uint32_t i = 0; i < team.virtualCount && i < kMaxVirtuals && !found; ++i)
        if (team.virtuals[i].id == id) found = &team.virtuals[i];
    return found;
}

inline std::uint32_t MemberCount(const TeamRecord& team) {
    return team.memberCount < kMaxMembers ? team.memberCount : kMaxMembers;
}
inline std::uint32_t VirtualCount(const TeamRecord& team) {
    return team.virtualCount < kMaxVirtuals ? team.virtualCount : kMaxVirtuals;
}
inline std::uint32_t TeamCount(const TeamsList& teams) {
    return teams.count < kMaxTeams ? teams.count : kMaxTeams;
}

// The text of a zero-terminated field, never read past its end.
template <std::size_t N>
std::u16string_view FieldText(const char16_t (&field)[N]) {
    return {field, win::WideLengthBounded(field, N)};
}

// One physical adapter seen twice (in a file and on the machine): same hardware id and location.
inline bool SameAdapter(const AdapterRecord& a, const AdapterRecord& b) {
    return FieldText(a.hardwareId) == FieldText(b.hardwareId) && FieldText(a.location) == FieldText(b.location);
}

}  // namespace tvvt
