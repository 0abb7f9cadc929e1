/*
 * Takes back an apply by walking its undo records from last to first, reading the machine's teams
 * again for each record and running plan steps for what differs. A failing record does not stop
 * the walk; the first failure code is kept. A team made again gets a new id, so later lookups go
 * through a map from old id to new. At the end one more read compares each team with its earliest
 * record, which decides what is reported as not restored.
 */
#include "cli/apply_rollback.h"

#include <algorithm>
#include <map>

#include "tvvtapi/tvvtapi.h"

namespace zvcli::desired {

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Takes `a` by value so its id can be overwritten before the whole comparison; a team made again
// under a new id still counts as the same.
bool SameTeam(Team a, const Team& b) {
    a.id = b.id;
    return a == b;
}

// Good for one Run, which moves the result out; `start` is held by reference and must outlive the
// object.
class Undoer {
public:
    explicit Undoer(const MachineState& start) : start_(start) {}

    RollbackResult Run(const std::vector<Undo>& undo) {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            tvvt::ResultCode r = One(*it);
            if (r != tvvt::TVVT_SUCCESS && r != tvvt::TVVT_REBOOT_REQUIRED && result_.code == tvvt::TVVT_SUCCESS)
                result_.code = r;
        }
        Verify(undo);
        return std::move(result_);
    }

private:
    // The map is keyed by the id in the undo record, so a team made twice overwrites its entry and
    // one lookup is enough.
    win::GUID Now(const win::GUID& id) const {
        auto it = renamed_.find(id);
        return it == renamed_.end() ? id : it->second;
    }

    tvvt::ResultCode One(const Undo& u) {
        std::map<win::GUID, Team> teams;
        if (!ReadTeams(start_, teams)) return tvvt::TVVT_E_TEAMS_LIST;
        win::GUID id = Now(u.team);
        auto found = teams.find(id);
        switch (u.kind) {
            case Undo::Kind::Delete: {
                // Already gone is success, but nothing is added to `undone`.
                if (found == teams.end()) return tvvt::TVVT_SUCCESS;
                tvvt::ResultCode r = tvvt::tvvt_destroy_team(&id, 1);
                if (r == tvvt::TVVT_SUCCESS || r == tvvt::TVVT_REBOOT_REQUIRED)
                    result_.undone.push_back("deleted team " + Quoted(u.name));
                return r;
            }
            case Undo::Kind::Recreate: {
                // The team is still there, so making it again would give a second one; its
                // settings are put back instead.
                if (found != teams.end()) return Restore(u, found->second);
                // Planned against an empty configuration, so the steps build the whole team from
                // nothing.
                Plan plan = ComputePlan({}, Config{{u.before}}, start_.adapters, false);
                if (!plan.problems.empty()) return plan.problems[0].code;
                std::optional<win::GUID> made;
                for (const Step& step : plan.steps) {
                    std::string why;
                    std::optional<win::GUID> own;
                    tvvt::ResultCode r =
                        RunStep(step, step.action == Action::CreateTeam ? std::nullopt : made, start_, own, why);
                    if (own) made = own;
                    // Noted before the code is checked: if a later step fails, earlier records and
                    // Verify still find the partly built team.
                    if (made) renamed_[u.team] = *made;
                    if (r != tvvt::TVVT_SUCCESS && r != tvvt::TVVT_REBOOT_REQUIRED) return r;
                }
                result_.undone.push_back("made team " + Quoted(u.name) + " again");
                result_.recreated.push_back(u.name);
                return tvvt::TVVT_SUCCESS;
            }
            case Undo::Kind::Restore:
                if (found == teams.end()) {
                    Undo again = u;
                    again.kind = Undo::Kind::Recreate;
                    return One(again);
                }
                return Restore(u, found->second);
        }
        return tvvt::TVVT_SUCCESS;
    }

    tvvt::ResultCode Restore(const Undo& u, const Team& now) {
        // No steps and no line in `undone` when the team already matches.
        if (SameTeam(now, u.before)) return tvvt::TVVT_SUCCESS;
        Plan plan = ComputeTeamChange(now, u.before, start_.adapters);
        if (!plan.problems.empty()) return plan.problems[0].code;
        for (const Step& step : plan.steps) {
            std::string why;
            std::optional<win::GUID> made;
            // `now.id` must be set. A failure here leaves the earlier steps in place, and Verify
            // then reports the difference.
            tvvt::ResultCode r = RunStep(step, *now.id, start_, made, why);
            if (r != tvvt::TVVT_SUCCESS && r != tvvt::TVVT_REBOOT_REQUIRED) return r;
        }
        result_.undone.push_back("put team " + Quoted(u.before.name) + " back as it was");
        return tvvt::TVVT_SUCCESS;
    }

    // What the machine has now says which teams are not as they were, whatever the codes.
    void Verify(const std::vector<Undo>& undo) {
        std::map<win::GUID, Team> teams;
        bool read = ReadTeams(start_, teams);
        std::vector<win::GUID> seen;
        for (auto it = undo.begin(); it != undo.end(); ++it) {
            // The first record of a team holds it as it was before the apply.
            if (std::find(seen.begin(), seen.end(), it->team) != seen.end()) continue;
            seen.push_back(it->team);
            auto found = read ? teams.find(Now(it->team)) : teams.end();
            // A first record of kind Delete means the team did not exist before, so absence is the
            // right state. If the teams could not be read, each recorded team counts as not
            // restored.
            bool back =
                read && (it->kind == Undo::Kind::Delete ? found == teams.end()
                                                        : found != teams.end() && SameTeam(found->second, it->before));
            if (!back) result_.notRestored.push_back(it->kind == Undo::Kind::Delete ? it->name : it->before.name);
        }
        if (!result_.notRestored.empty() && result_.code == tvvt::TVVT_SUCCESS)
            result_.code = tvvt::TVVT_E_RESTORE_CONFIG;
    }

    const MachineState& start_;
    std::map<win::GUID, win::GUID> renamed_;  // a team made again: its old id to its new one
    RollbackResult result_;
};

}  // namespace

RollbackResult RollBack(const std::vector<Undo>& undo, const MachineState& start) {
    return Undoer(start).Run(undo);
}

}  // namespace zvcli::desired
