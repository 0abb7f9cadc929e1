// The COM classes the machine registers: network configuration, connections, the teaming service.
#pragma once

#include "platform/com.h"

namespace core {

class Machine;

win::HRESULT CreateNetCfg(Machine& machine, win::REFIID iid, void** object);
win::HRESULT CreateConnectionManager(Machine& machine, win::REFIID iid, void** object);
win::HRESULT CreateNotifyService(Machine& machine, win::REFIID iid, void** object);

}  // namespace core
