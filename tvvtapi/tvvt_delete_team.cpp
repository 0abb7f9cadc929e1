/*
 * Deletes teams by id within one RunChange session. The team list is read once, each listed team
 * whose id was requested goes through tvvt_destroy_team_record, and the separate results are
 * merged into one code.
 */
#include "tvvtapi/heap_buffer.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

ResultCode tvvt_destroy_team_record(TeamingContext* context, TeamRecord* team) {
    win::HRESULT hr = context->notify->ZvUiDestroyTeam(team);
    if (hr == win::NETCFG_S_REBOOT) {
        tvvt_debug_print(u"%s:Reboot required \n", u"tvvt_delete_team");
        return TVVT_REBOOT_REQUIRED;
    }
    // Tested after the reboot code, which is a success that also differs from S_OK.
    if (hr != win::S_OK) {
        tvvt_debug_print(u"%s:%d Destroy team failed 0x%08x \n", u"tvvt_delete_team", 15, hr);
        return TVVT_E_DELETE_TEAM;
    }
    return TVVT_SUCCESS;
}

ResultCode tvvt_destroy_team(const GUID* teamIds, std::uint32_t count) {
    // A change note holds one id, so a request for several teams is recorded without any.
    return RunChange({"delete-team", count == 1 ? teamIds : nullptr}, TVVT_E_DELETE_TEAM, [&](TeamingContext& c) {
        HeapBuffer<TeamsList> teams;
        if (!teams) return TVVT_E_ALLOC_FAILED;
        if (tvvt_fetch_teams(&c, teams.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
        bool reboot = false, anyMatched = false, anyFailed = false;
        for (std::uint32_t t = 0; t < TeamCount(*teams); ++t) {
            TeamRecord& team = teams->teams[t];
            bool wanted = false;
            // Looping over teams on the outside means an id given twice still deletes its team
            // once.
            for (std::uint32_t i = 0; i < count && !wanted; ++i) wanted = teamIds[i] == team.id;
            if (!wanted) continue;
            anyMatched = true;
            ResultCode r = tvvt_destroy_team_record(&c, &team);
            reboot = reboot || r == TVVT_REBOOT_REQUIRED;
            anyFailed = anyFailed || r == TVVT_E_DELETE_TEAM;
        }
        // A team that is still there is reported, whichever deletion it was. Deliberate: a failed
        // deletion outranks a reboot answer of another, since the caller must learn what is left.
        if (anyFailed) return TVVT_E_DELETE_TEAM;
        if (reboot) return TVVT_REBOOT_REQUIRED;
        // Reported only when no id matched at all; an empty request succeeds.
        if (count > 0 && !anyMatched) return TVVT_E_TEAM_ID;
        return TVVT_SUCCESS;
    });
}

}  // namespace tvvt
