// The machine's WMI: a locator whose ROOT\CIMV2 services deliver instance events of the class
// Win32_NetworkAdapter (the machine's adapters and the teams' virtual adapters), and the unsecured
// apartment whose object stubs carry them to a sink.
//
// A subscription polls the machine (and so sees what other processes wrote to its state directory)
// several times per WITHIN interval, and delivers each round of changes with one Indicate on its own
// delivery thread. After CancelAsyncCall returns, the sink is given no more events.
#pragma once

#include <functional>

#include "core/profile.h"
#include "platform/wmi.h"

namespace core {

// `machine` names the machine; `snapshot` reads its state, until the classes are revoked.
void RegisterWmiClasses(const void* machine, std::function<Profile()> snapshot);
// Cancels every subscription on the machine, then revokes its classes.
void RevokeWmiClasses(const void* machine);

enum class WmiEventKind { Creation, Deletion, Modification };

// What an event object tells about itself, for those who look (the module does not).
class ISimWmiEvent : public win::IUnknown {
public:
    virtual WmiEventKind Kind() = 0;
    virtual win::GUID Target() = 0;  // the adapter or virtual adapter
};

inline constexpr win::IID IID_ISimWmiEvent{
    0xeb85d8f7, 0xd640, 0x4899, {0x87, 0x2b, 0x97, 0x23, 0xc0, 0x38, 0x65, 0x65}};

}  // namespace core

template <>
struct win::InterfaceId<core::ISimWmiEvent> {
    static constexpr win::IID value = core::IID_ISimWmiEvent;
};
