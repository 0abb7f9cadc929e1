// The teaming service's rules over a machine state: what it reports in the records and which
// changes it accepts. Changes are all or nothing: a refused request leaves the state as it was.
#pragma once

#include <set>

#include "core/profile.h"
#include "platform/com.h"
#include "tvvtapi/notify_object.h"

namespace core::service {

using win::HRESULT;

// Refusals, as the service answers them.
inline constexpr win::DWORD kErrorNotFound = 1168;
inline constexpr HRESULT kNotFound = win::HRESULT_FROM_WIN32(kErrorNotFound);                  // unknown id
inline constexpr HRESULT kAlreadyExists = win::HRESULT_FROM_WIN32(win::ERROR_ALREADY_EXISTS);  // taken
inline constexpr HRESULT kNoRoom = win::HRESULT_FROM_WIN32(win::ERROR_INSUFFICIENT_BUFFER);    // limit reached

// Adapter lists: at most `capacity` records are written (1 to 64); slots up to the capacity are
// cleared. The teams list comes zero-filled from the caller: only the count and the teams' own
// records are written.
HRESULT GetAllAdapters(const Profile& state, tvvt::AdaptersList* list, std::uint32_t capacity);
HRESULT GetFreeAdapters(const Profile& state, tvvt::AdaptersList* list, std::uint32_t capacity);
HRESULT GetTeams(const Profile& state, tvvt::TeamsList* list);

HRESULT CreateTeam(Profile& state, tvvt::TeamRecord* team);
HRESULT ModifyTeam(Profile& state, const tvvt::TeamRecord* team);
HRESULT DestroyTeam(Profile& state, const tvvt::TeamRecord* team);
// A reload is given a team's member list (count and 16 slots), not the team: the team is the one
// all the listed adapters are members of.
HRESULT ReloadBegin(const Profile& state, std::set<win::GUID>& reloading, const tvvt::AdaptersList* members);
HRESULT ReloadEnd(const Profile& state, std::set<win::GUID>& reloading, const tvvt::AdaptersList* members);
HRESULT AddAdapters(Profile& state, const win::GUID* teamId, const tvvt::AdaptersList* list);
HRESULT RemoveAdapters(Profile& state, const win::GUID* teamId, const tvvt::AdaptersList* list);
HRESULT AddVirtual(Profile& state, const tvvt::TeamRecord* team, tvvt::VirtualsList* list);
HRESULT ModifyVirtual(Profile& state, const win::GUID* teamId, const tvvt::VirtualsList* list);
HRESULT RemoveVirtuals(Profile& state, const win::GUID* teamId, const tvvt::VirtualsList* list);

HRESULT GetPropertyTable(tvvt::PropertyTable* table);
HRESULT SetTeamProperties(Profile& state, const tvvt::TeamRecord* team, const tvvt::PropertyValues* values);
HRESULT GetTeamProperties(const Profile& state, const tvvt::TeamRecord* team, tvvt::PropertyValues* values);
HRESULT GetAdapterProperties(const Profile& state, const tvvt::AdapterRecord* adapter, tvvt::PropertyValues* values);

// The records as the service fills them.
void FillAdapterRecord(tvvt::AdapterRecord& record, const AdapterProfile& adapter);
void FillTeamRecord(tvvt::TeamRecord& record, const TeamProfile& team, const Profile& state);

}  // namespace core::service
