#include "cli/apply_rollback.h"

#include <algorithm>
#include <memory>
#include <set>

#include "cli/lookup.h"
#include "cli/records_json.h"
#include "platform/text.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/team_params.h"
#include "tvvtapi/tvvtapi.h"

namespace zvcli::desired {

namespace {

using tvvt::FieldText;

bool Done(tvvt::ResultCode r) {
    return r == tvvt::TVVT_SUCCESS || r == tvvt::TVVT_REBOOT_REQUIRED;
}

bool SameVlanIds(const tvvt::TeamRecord& a, const tvvt::TeamRecord& b) {
    if (tvvt::VirtualCount(a) != tvvt::VirtualCount(b)) return false;
    for (std::uint32_t v = 0; v < tvvt::VirtualCount(a); ++v)
        if (!(a.virtuals[v].id == b.virtuals[v].id)) return false;
    return true;
}

class Recreator {
  public:
    explicit Recreator(const MachineState& start) : start_(start) {}

    RollbackResult Run() {
        MachineState now;
        if (tvvt::ResultCode r = ReadMachine(now); r != tvvt::TVVT_SUCCESS) return Fail(r);
        // What the apply did not touch stays, ids and all.
        std::vector<win::GUID> doomed;
        for (std::uint32_t t = 0; t < tvvt::TeamCount(*now.teams); ++t) {
            const tvvt::TeamRecord& team = now.teams->teams[t];
            bool intact = false;
            for (std::uint32_t s = 0; s < tvvt::TeamCount(*start_.teams) && !intact; ++s)
                intact = start_.config.teams[s] == now.config.teams[t] &&
                         SameVlanIds(start_.teams->teams[s], team);
            if (intact)
                intact_.insert(team.id);
            else
                doomed.push_back(team.id);
        }
        if (!doomed.empty()) {
            tvvt::ResultCode r = tvvt::tvvt_destroy_team(doomed.data(), static_cast<std::uint32_t>(doomed.size()));
            if (!Done(r)) return Fail(r);
            Note(r);
        }
        for (std::uint32_t s = 0; s < tvvt::TeamCount(*start_.teams); ++s) {
            const tvvt::TeamRecord& team = start_.teams->teams[s];
            if (intact_.contains(team.id)) continue;
            tvvt::ResultCode r = Recreate(team);
            if (!Done(r)) {
                result_.notRestored.push_back(Utf8(FieldText(team.name)));
                if (Done(result_.code)) result_.code = r;
            } else {
                Note(r);
            }
        }
        return result_;
    }

  private:
    RollbackResult Fail(tvvt::ResultCode r) {
        result_.code = r;
        for (std::uint32_t s = 0; s < tvvt::TeamCount(*start_.teams); ++s)
            if (!intact_.contains(start_.teams->teams[s].id))
                result_.notRestored.push_back(Utf8(FieldText(start_.teams->teams[s].name)));
        return result_;
    }
    void Note(tvvt::ResultCode r) {
        if (r == tvvt::TVVT_REBOOT_REQUIRED && result_.code == tvvt::TVVT_SUCCESS) result_.code = r;
    }

    // The team just made for `record`: a Vlan team by its adapter, another by name.
    const tvvt::TeamRecord* Find(const tvvt::TeamRecord& record) {
        *teams_ = {};
        *adapters_ = {};
        if (tvvt::tvvt_get_teams_and_adapters(teams_.get(), adapters_.get()) != tvvt::TVVT_SUCCESS) return nullptr;
        for (std::uint32_t t = 0; t < tvvt::TeamCount(*teams_); ++t) {
            const tvvt::TeamRecord& team = teams_->teams[t];
            if (intact_.contains(team.id)) continue;
            bool ours = record.type == tvvt::kTeamVlan
                            ? team.type == tvvt::kTeamVlan && team.memberCount > 0 && record.memberCount > 0 &&
                                  team.members[0].id == record.members[0].id
                            : FieldText(team.name) == FieldText(record.name);
            if (ours) return &team;
        }
        return nullptr;
    }

    tvvt::ResultCode Recreate(const tvvt::TeamRecord& record) {
        return record.type == tvvt::kTeamVlan ? RecreateVlanTeam(record) : RecreateTeam(record);
    }

    // As configuration restore makes a file's team again.
    tvvt::ResultCode RecreateTeam(const tvvt::TeamRecord& record) {
        auto params = std::make_unique<tvvt::TeamCreateParams>();
        win::WideCopyToField(params->name, tvvt::kTeamNameUnits, FieldText(record.name));
        params->type = record.type;
        params->failbackType = record.failbackType;
        params->distributionType = record.distributionType;
        params->lacpMode = record.lacpMode;
        params->failbackDelay = record.failbackDelay;
        if (record.hasPreferredPrimary) params->preferredPrimary = record.preferredPrimary.id;
        if (record.hasStaticMac)
            win::WideCopyToField(params->staticMac, tvvt::kMacTextUnits, win::Utf8ToUtf16(MacText(record.staticMac)));
        params->memberCount = tvvt::MemberCount(record);
        for (std::uint32_t m = 0; m < params->memberCount; ++m) params->members[m] = record.members[m].id;
        params->properties = record.properties;
        tvvt::ResultCode created = tvvt::tvvt_create_team(params.get());
        if (!Done(created)) return created;
        const tvvt::TeamRecord* team = Find(record);
        if (team == nullptr) return tvvt::TVVT_E_CREATE_TEAM;
        win::GUID id = team->id;
        std::vector<win::GUID> ownUntagged;
        for (std::uint32_t v = 0; v < tvvt::VirtualCount(*team); ++v)
            if (team->virtuals[v].tagged != 1) ownUntagged.push_back(team->virtuals[v].id);
        bool hadUntagged = false;
        for (std::uint32_t v = 0; v < tvvt::VirtualCount(record); ++v) {
            const tvvt::VirtualRecord& vlan = record.virtuals[v];
            std::u16string name(FieldText(vlan.name));
            tvvt::ResultCode r;
            if (vlan.tagged == 1) {
                r = tvvt::tvvt_add_vlan(&id, 0, vlan.vlanId, name.c_str(), 0);
            } else if (!ownUntagged.empty() && !hadUntagged) {
                r = tvvt::tvvt_modify_vlan(&id, &ownUntagged[0], name.c_str(), 0, vlan.vlanId);
                ownUntagged.erase(ownUntagged.begin());
            } else {
                r = tvvt::tvvt_add_vlan(&id, 0, vlan.vlanId, name.c_str(), 1);
            }
            hadUntagged = hadUntagged || vlan.tagged != 1;
            if (r != tvvt::TVVT_SUCCESS) return r;
        }
        for (const win::GUID& extra : ownUntagged)
            if (tvvt::ResultCode r = tvvt::tvvt_remove_virtual(&id, &extra); r != tvvt::TVVT_SUCCESS) return r;
        return created;
    }

    tvvt::ResultCode RecreateVlanTeam(const tvvt::TeamRecord& record) {
        if (record.memberCount == 0 || tvvt::VirtualCount(record) == 0) return tvvt::TVVT_E_CREATE_TEAM;
        win::GUID adapter = record.members[0].id;
        std::optional<win::GUID> id;
        for (std::uint32_t v = 0; v < tvvt::VirtualCount(record); ++v) {
            const tvvt::VirtualRecord& vlan = record.virtuals[v];
            std::u16string name(FieldText(vlan.name));
            tvvt::ResultCode r = id ? tvvt::tvvt_add_vlan(&*id, 0, vlan.vlanId, name.c_str(), 0)
                                    : tvvt::tvvt_add_vlan(&adapter, 1, vlan.vlanId, name.c_str(), 0);
            if (r != tvvt::TVVT_SUCCESS) return r;
            if (!id) {
                const tvvt::TeamRecord* team = Find(record);
                if (team == nullptr) return tvvt::TVVT_E_CREATE_TEAM;
                id = team->id;
            }
        }
        if (ChangedProperties(record.properties, *start_.table).empty()) return tvvt::TVVT_SUCCESS;
        const tvvt::TeamRecord* team = Find(record);
        if (team == nullptr) return tvvt::TVVT_E_TEAM_ID;
        return tvvt::tvvt_set_team_properties(team, &record.properties);
    }

    const MachineState& start_;
    std::set<win::GUID> intact_;
    RollbackResult result_;
    std::unique_ptr<tvvt::TeamsList> teams_ = std::make_unique<tvvt::TeamsList>();
    std::unique_ptr<tvvt::AdaptersList> adapters_ = std::make_unique<tvvt::AdaptersList>();
};

}  // namespace

RollbackResult RollBack(const MachineState& start) {
    return Recreator(start).Run();
}

}  // namespace zvcli::desired
