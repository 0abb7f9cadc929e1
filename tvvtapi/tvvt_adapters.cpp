/*
 * Reads the team and adapter lists through the notify object of a teaming context. The combined
 * read takes the teams first, then the adapters, and overwrites two capability words of the team
 * members and adapters with the driver's answer. The first list that fails ends the read, but the
 * context is still closed. The fetch on an already open context leaves closing to its caller and
 * passes the records on as the service gave them.
 */
#include <cstring>

#include "tvvtapi/driver_device.h"
#include "tvvtapi/teaming_context.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

// Only the driver knows these two words; the service's values are not trusted.
void CompleteFromDriver(AdapterRecord& adapter) {
    // Starts at zero because the query's result is not examined: a word the query leaves alone is
    // stored as 0.
    AdapterCapabilities caps{};
    tvvt_query_adapter_caps(adapter, &caps);
    adapter.cnaEnabled = caps.cnaEnabled;
    adapter.nicPartition = caps.nparEnabled;
}

}  // namespace

ResultCode tvvt_get_teams_and_adapters(TeamsList* teams, AdaptersList* adapters) {
    TeamingContext context;
    if (ResultCode open = tvvt_open_context(&context, false); open != TVVT_SUCCESS) return open;
    ResultCode result = TVVT_SUCCESS;
    std::memset(teams, 0, sizeof *teams);
    win::HRESULT hr = context.notify->ZvUiGetTeamsList(teams);
    if (hr != win::S_OK) {
        tvvt_debug_print(u"ZvUiGetTeamsList failed 0x%08x \n", hr);
        result = TVVT_E_TEAMS_LIST;
    } else {
        for (std::uint32_t t = 0; t < teams->count && t < kMaxTeams; ++t) {
            TeamRecord& team = teams->teams[t];
            for (std::uint32_t m = 0; m < team.memberCount && m < kMaxMembers; ++m) CompleteFromDriver(team.members[m]);
        }
        std::memset(adapters, 0, kShortAdaptersListBytes);
        if (context.notify->ZvUiGetAdaptersList(adapters, kMaxAdapters) != win::S_OK) {
            result = TVVT_E_ADAPTERS_LIST;
        } else {
            for (std::uint32_t a = 0; a < adapters->count && a < kMaxAdapters; ++a)
                CompleteFromDriver(adapters->adapters[a]);
        }
    }
    tvvt_close_context(&context);
    return result;
}

ResultCode tvvt_get_all_adapters(AdaptersList* adapters) {
    TeamingContext context;
    if (ResultCode open = tvvt_open_context(&context, false); open != TVVT_SUCCESS) return open;
    std::memset(adapters, 0, sizeof *adapters);
    ResultCode result =
        context.notify->ZvUiGetAllAdapters(adapters, kMaxAdapters) == win::S_OK ? TVVT_SUCCESS : TVVT_E_ADAPTERS_LIST;
    tvvt_close_context(&context);
    return result;
}

ResultCode tvvt_fetch_teams(TeamingContext* context, TeamsList* teams) {
    win::HRESULT hr = context->notify->ZvUiGetTeamsList(teams);
    if (hr == win::S_OK) {
        // Noted only after a good read, so that a later change record can name a team it knows by
        // id alone.
        tvvt_note_team_names(*teams);
        return TVVT_SUCCESS;
    }
    tvvt_debug_print(u"%s:%d ZvUiGetTeamsList failed 0x%08x \n", u"tvvt_adapters", __LINE__, hr);
    return TVVT_E_TEAMS_LIST;
}

}  // namespace tvvt
