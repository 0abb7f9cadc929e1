/*
 * Collects one team's live state through the single status device of views/driver_status. Each
 * member's own device is opened, queried and closed first; then the team's device answers for the
 * team status and the members' bind information; last, JudgeMember turns these into verdicts. The
 * result points into the team record, which must outlive it.
 */
#include "views/member_status.h"

#include "platform/guid.h"
#include "tvvtapi/record_lookup.h"
#include "views/driver_status.h"

namespace views {

// The member's own media state wins, 0 being connected; the verdict is used when that is missing,
// and then only Down says something about the link.
std::string MemberLive::Link() const {
    if (status && status->mediaState != kNotAvailable32) return status->mediaState == 0 ? "up" : "down";
    if (verdict && verdict->state == MemberState::Down) return "down";
    return "";
}

std::vector<const tvvt::AdapterRecord*> TeamLive::Active() const {
    std::vector<const tvvt::AdapterRecord*> active;
    for (const MemberLive& m : members)
        if (m.verdict && m.verdict->state == MemberState::Active) active.push_back(m.adapter);
    return active;
}

TeamLive GatherTeamLive(const tvvt::TeamRecord& team) {
    TeamLive live;
    live.team = &team;
    const std::uint32_t count = tvvt::MemberCount(team);
    live.members.resize(count);
    for (std::uint32_t m = 0; m < count; ++m) {
        MemberLive& member = live.members[m];
        member.adapter = &team.members[m];
        if (OpenAdapterDevice(team.members[m]) != 0) continue;
        tvvt::AdapterStatus s{};
        QueryAdapterStatus(&s);
        member.status = s;
        CloseStatusDevice();
    }
    // Without the team's device the members keep their own figures but get no bind information and
    // no verdict, so Active() is empty.
    if (OpenTeamDevice(team) != 0) return live;
    auto request = std::make_unique<tvvt::TeamStatusRequest>();
    const bool answered = QueryTeamStatus(request.get());
    auto bind = std::make_unique<tvvt::BindInfoRequest>();
    for (std::uint32_t m = 0; answered && m < count; ++m) {
        std::u16string id = win::GuidToString(team.members[m].id);
        if (QueryBindInfo(id.c_str(), bind.get())) live.members[m].bind = bind->info;
    }
    CloseStatusDevice();
    // A team status the driver did not give is no ground for a verdict.
    if (!answered) return live;
    live.status = std::make_unique<tvvt::TeamStatus>(request->status);
    for (std::uint32_t m = 0; m < count; ++m) {
        MemberLive& member = live.members[m];
        std::optional<std::uint32_t> media;
        if (member.status) media = member.status->mediaState;
        member.verdict =
            JudgeMember(MemberFactsOf(team, m, *live.status, member.bind ? &*member.bind : nullptr, media));
    }
    return live;
}

}  // namespace views
