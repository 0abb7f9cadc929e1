// The teaming service's private interface (the notify object, CLSID_CZvNotify).
//
// Lists carry no capacity of their own, so every list-filling call is told how many slots the
// caller's list has; the service never writes more.
#pragma once

#include "platform/netcfg.h"
#include "tvvtapi/records.h"

namespace tvvt {

using win::HRESULT;

// A list that carries virtual adapters to the service: a count and 64 slots.
struct VirtualsList {
    std::uint32_t count;
    VirtualRecord virtuals[kMaxVirtuals];
};
static_assert(offsetof(VirtualsList, virtuals) == 4);
static_assert(sizeof(VirtualsList) == 35076);

class NotifyObject : public win::IUnknown {
public:
    virtual HRESULT ZvUiInitialize(win::INetCfg* netCfg, win::INetCfgComponent* component) = 0;  // slot 3
    virtual HRESULT ZvUiUninitialize() = 0;                                                      // 4
    virtual HRESULT ZvUiGetAllAdapters(AdaptersList* list, std::uint32_t capacity) = 0;          // 5
    virtual HRESULT ZvUiGetAdaptersList(AdaptersList* list, std::uint32_t capacity) = 0;         // 6
    virtual HRESULT ZvUiGetTeamsList(TeamsList* list) = 0;                                       // 7
    virtual HRESULT ZvUiCreateTeam(TeamRecord* team) = 0;                                        // 8
    virtual HRESULT ZvUiModifyTeam(TeamRecord* team) = 0;                                        // 9
    virtual HRESULT ZvUiDestroyTeam(TeamRecord* team) = 0;                                       // 10
    // Both halves of a reload get a team's member list (MemberList below).
    virtual HRESULT ZvUiReloadAdaptersEnd(AdaptersList* members) = 0;                              // 11
    virtual HRESULT ZvUiReloadAdaptersBegin(AdaptersList* members) = 0;                            // 12
    virtual HRESULT ZvUiAddAdapters(const GUID* teamId, AdaptersList* list) = 0;                   // 13
    virtual HRESULT ZvUiRemoveAdapters(const GUID* teamId, AdaptersList* list) = 0;                // 14
    virtual HRESULT ZvUiAddVirtual(TeamRecord* team, VirtualsList* list) = 0;                      // 15
    virtual HRESULT ZvUiModifyVirtual(const GUID* teamId, VirtualsList* list) = 0;                 // 16
    virtual HRESULT ZvUiRemoveVirtuals(const GUID* teamId, VirtualsList* list) = 0;                // 17
    virtual HRESULT ZvUiGetPropertyTable(PropertyTable* table) = 0;                                // 20
    virtual HRESULT ZvUiSetTeamProperties(TeamRecord* team, PropertyValues* values) = 0;           // 21
    virtual HRESULT ZvUiGetTeamProperties(TeamRecord* team, PropertyValues* values) = 0;           // 22
    virtual HRESULT ZvUiGetAdapterProperties(AdapterRecord* adapter, PropertyValues* values) = 0;  // 23
};

// A team's member list: the part of its record that begins with the member count, laid out as an
// adapters list of 16 slots. The service reads no more than those 16 slots.
static_assert(offsetof(TeamRecord, members) - offsetof(TeamRecord, memberCount) == offsetof(AdaptersList, adapters));
inline AdaptersList* MemberList(TeamRecord& team) {
    return reinterpret_cast<AdaptersList*>(&team.memberCount);
}

inline constexpr win::CLSID CLSID_CZvNotify{
    0x00cdbe77, 0x6092, 0x49b1, {0x97, 0x2d, 0x54, 0xf2, 0x30, 0x0c, 0xc0, 0xa3}};
inline constexpr win::IID IID_IZvNotify{0x7339359a, 0x7ff0, 0x4c6b, {0x9e, 0x71, 0x9c, 0xae, 0xdc, 0xc1, 0xec, 0x1d}};

}  // namespace tvvt

template <>
struct win::InterfaceId<tvvt::NotifyObject> {
    static constexpr win::IID value = tvvt::IID_IZvNotify;
};
