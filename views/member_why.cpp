/*
 * Decides whether a team member carries traffic and words the reason when it does not.
 * MemberFactsOf reduces the driver's team status, the member's bind information and its own media
 * state to plain facts; JudgeMember applies its rules to those facts in a fixed order, and the
 * first that fits gives the verdict. No device is opened here and no state is kept.
 */
#include "views/member_why.h"

#include <algorithm>

#include "platform/guid.h"
#include "platform/text.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

namespace views {

namespace {

// Codes from the base through the last, both counted; a bind error below this has a text at base +
// error.
constexpr std::uint32_t kBindErrorTexts = tvvt::TVVT_LAST_CODE - tvvt::TVVT_BIND_STATE_BASE + 1;

std::u16string IdOf(const tvvt::MemberBindInfo& entry) {
    return std::u16string(entry.memberId, win::WideLengthBounded(entry.memberId, tvvt::kMemberIdUnits));
}

// A bind error of 0 means the member is merely not listed, so no cause is added.
std::u16string NotBound(std::uint32_t bindError) {
    std::u16string why = u"the driver does not bind it";
    if (bindError == 0) return why;
    if (bindError < kBindErrorTexts)
        return why + u": " + tvvt::tvvt_get_result_text(tvvt::TVVT_BIND_STATE_BASE + bindError);
    return why + win::FormatWide(u": bind error %u", bindError);
}

}  // namespace

const char* MemberStateName(MemberState state) {
    switch (state) {
        case MemberState::Active:
            return "active";
        case MemberState::Standby:
            return "standby";
        case MemberState::Down:
            return "down";
        case MemberState::NotInAggregator:
            return "notInAggregator";
        case MemberState::Unbound:
            return "unbound";
    }
    return "";
}

// Link comes before binding, so an unplugged member that is also unbound is called Down. An
// unknown link passes the first test: it is not taken as down.
MemberVerdict JudgeMember(const MemberFacts& f) {
    if (f.link && !*f.link) return {MemberState::Down, u"no link"};
    if (!f.listed || f.bindError != 0) return {MemberState::Unbound, NotBound(f.bindError)};
    switch (f.teamType) {
        case tvvt::kTeamFailsafe:
            if (f.isActive) return {};
            if (f.activeName.empty()) return {MemberState::Standby, u"standby"};
            return {MemberState::Standby,
                    win::FormatWide(u"standby: the team is Failsafe and %s is active", f.activeName.c_str())};
        case tvvt::kTeam8023adDynamic: {
            const tvvt::LacpPortInfo& l = f.lacp;
            if (l.valid == 0) return {};
            // The Defaulted bit means the partner values are the port's own defaults rather than
            // received ones, so this is settled before group and sync are looked at.
            const bool partnerSilent = (l.actorOperState & tvvt::kLacpDefaulted) != 0 || l.partnerOperState == 0;
            // A port whose partner is silent still carries alone when it is the team's only one up.
            if (partnerSilent)
                return f.isActive ? MemberVerdict{}
                                  : MemberVerdict{MemberState::NotInAggregator,
                                                  u"not aggregating: the partner does not answer LACP"};
            if (f.activeAggregator && l.aggregatorId != *f.activeAggregator)
                return {MemberState::NotInAggregator, u"in another aggregation group than the active one"};
            if ((l.partnerOperState & tvvt::kLacpSynchronization) == 0)
                return {MemberState::NotInAggregator, u"the partner's port is not in sync"};
            return {};
        }
        default:
            // Static and load-balancing teams send on every member that is up; a Vlan team has one.
            return {};
    }
}

// With "Port #2" and "Port #3" in the team the first becomes "#2"; beside a plain "Port" it stays
// whole, as no other name has the same text up to a '#'.
std::u16string ShortMemberName(const std::u16string& name, const std::vector<std::u16string>& teamMembers) {
    std::size_t hash = name.rfind(u'#');
    if (hash == std::u16string::npos || hash + 1 == name.size()) return name;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(hash) + 1, name.end(),
                     [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return name;
    std::u16string_view stem(name.data(), hash);
    for (const std::u16string& other : teamMembers)
        if (other != name && other.size() > hash && std::u16string_view(other).substr(0, hash) == stem &&
            other[hash] == u'#')
            return name.substr(hash);
    return name;
}

MemberFacts MemberFactsOf(const tvvt::TeamRecord& team, std::uint32_t member, const tvvt::TeamStatus& status,
                          const tvvt::MemberBindInfo* bindInfo, std::optional<std::uint32_t> mediaState) {
    MemberFacts f;
    f.teamType = team.type;
    const std::u16string id = win::GuidToString(team.members[member].id);
    const std::uint32_t count = std::min(status.memberCount, tvvt::kMaxStatusMembers);
    const tvvt::MemberBindInfo* entry = nullptr;
    for (std::uint32_t i = 0; i < count && entry == nullptr; ++i)
        if (IdOf(status.members[i]) == id) entry = &status.members[i];
    f.listed = entry != nullptr;
    // Bind information is preferred, the status entry is the fallback, and 0 stands when neither
    // exists. The LACP block below is taken in the opposite order.
    f.bindError = bindInfo != nullptr ? bindInfo->bindErrorCode : entry != nullptr ? entry->bindErrorCode : 0;
    // The two sources count in opposite senses: a media state of 0 is up, a linkState of 0 is
    // down.
    if (mediaState && *mediaState != ~std::uint32_t{0})
        f.link = *mediaState == 0;
    else if (entry != nullptr)
        f.link = entry->linkState != 0;
    if (entry != nullptr)
        f.lacp = entry->lacp;
    else if (bindInfo != nullptr)
        f.lacp = bindInfo->lacp;

    // The index alone proves nothing: its entry must lie within the count and have link, or no
    // member is active.
    const tvvt::MemberBindInfo* active = status.activeIndex < count && status.members[status.activeIndex].linkState != 0
                                             ? &status.members[status.activeIndex]
                                             : nullptr;
    if (active == nullptr) return f;
    f.isActive = active == entry;
    if (active->lacp.valid != 0) f.activeAggregator = active->lacp.aggregatorId;
    // Names are gathered first because ShortMemberName compares the active one with its teammates.
    std::vector<std::u16string> names;
    for (std::uint32_t m = 0; m < tvvt::MemberCount(team); ++m)
        names.emplace_back(tvvt::FieldText(team.members[m].name));
    const std::u16string activeId = IdOf(*active);
    for (std::uint32_t m = 0; m < tvvt::MemberCount(team); ++m)
        if (win::GuidToString(team.members[m].id) == activeId) f.activeName = ShortMemberName(names[m], names);
    return f;
}

}  // namespace views
