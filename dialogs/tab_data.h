// What the page hands its dialogs of the state every window of the tab shares (g_TheApp).
#pragma once

#include "platform/guid.h"
#include "platform/types.h"
#include "tvvtapi/records.h"
#include "views/connection_state.h"

namespace dlg {

struct TabData {
    // The global lists as the last refresh left them.
    const tvvt::TeamsList* teams = nullptr;
    const tvvt::AdaptersList* adapters = nullptr;
    // The network-connections module the adapters' connection states come from.
    win::HMODULE netshell = nullptr;
    // Where the advanced values chosen before a team exists live (pTeamProperties): the dialogs
    // make and release the block, so they get the pointer's place.
    tvvt::PropertyValues** advanced = nullptr;

    bool IsAdapterEnabled(const win::GUID& id) const { return views::IsAdapterEnabled(netshell, id); }
};

}  // namespace dlg
