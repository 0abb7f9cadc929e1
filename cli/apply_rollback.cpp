#include "cli/apply_rollback.h"

#include <memory>

#include "tvvtapi/config_apply.h"
#include "tvvtapi/config_file_check.h"
#include "tvvtapi/teaming_context.h"

namespace zvcli::desired {

namespace {

// As restore makes a file's configuration the machine's: one context under the write lock, so
// that the replacement is the library's all or nothing, and its Apply makes it the machine's.
tvvt::ResultCode Replace(tvvt::TeamsList& wanted) {
    if (tvvt::ResultCode r = tvvt::tvvt_check_config_teams(&wanted); r != tvvt::TVVT_SUCCESS) return r;
    return tvvt::RunChange(tvvt::TVVT_E_RESTORE_CONFIG, [&](tvvt::TeamingContext& context) {
        if (tvvt::ResultCode r = tvvt::tvvt_prepare_config_teams(&context, &wanted); r != tvvt::TVVT_SUCCESS)
            return r;
        return tvvt::tvvt_replace_teams_on_context(&context, &wanted);
    });
}

}  // namespace

RollbackResult RollBack(const MachineState& start) {
    RollbackResult result;
    auto wanted = std::make_unique<tvvt::TeamsList>(*start.teams);
    result.code = Replace(*wanted);
    // What the machine has now says which teams are not as they were, whatever the code.
    MachineState now;
    if (ReadMachine(now) != tvvt::TVVT_SUCCESS) {
        for (const Team& team : start.config.teams) result.notRestored.push_back(team.name);
        return result;
    }
    for (const Team& before : start.config.teams) {
        bool back = false;
        for (Team after : now.config.teams) {
            after.id = before.id;  // made again: a new id
            back = back || after == before;
        }
        if (!back) result.notRestored.push_back(before.name);
    }
    if (!result.notRestored.empty() && (result.code == tvvt::TVVT_SUCCESS || result.code == tvvt::TVVT_REBOOT_REQUIRED))
        result.code = tvvt::TVVT_E_RESTORE_CONFIG;
    return result;
}

}  // namespace zvcli::desired
