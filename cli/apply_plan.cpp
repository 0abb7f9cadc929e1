/*
 * Works out how to turn the teams a machine has into the teams a document asks for, as an ordered
 * list of steps, or else as a list of problems with no steps. Nothing is carried out here. A
 * Planner first pairs desired teams with present ones, then checks the end state for clashes, and
 * then emits steps phase by phase. The phases share the pairing tables, so matching must come
 * first, and they rely on their order: deletions and removals free names and adapters that later
 * steps take. Steps refer to teams by index into the present and desired lists, with kNoTeam where
 * there is no counterpart.
 */
#include "cli/apply_plan.h"

#include <algorithm>
#include <set>

#include "cli/records_json.h"

namespace zvcli::desired {

namespace {

using ojson = nlohmann::ordered_json;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool Has(const std::vector<win::GUID>& ids, const win::GUID& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Counts the members of a that b also has. The matching only asks whether the result is above
// zero.
std::size_t Common(const Team& a, const Team& b) {
    std::size_t n = 0;
    for (const win::GUID& m : a.members) n += Has(b.members, m) ? 1 : 0;
    return n;
}

// The id is shown for a tagged VLAN alone: tagged with id 7 gives "tagged 7", while an untagged
// one gives "untagged" whatever its id.
std::string VlanText(const Vlan& v) {
    return v.tagged ? "tagged " + std::to_string(v.vlanId) : std::string("untagged");
}

ojson VlanJson(const Vlan& v) {
    return {{"name", v.name}, {"id", v.vlanId}, {"tagged", v.tagged}};
}

std::string PrimaryText(const std::optional<win::GUID>& primary, const std::vector<AdapterInfo>& adapters) {
    return primary ? AdapterName(adapters, *primary) : "none";
}

// The team fields a modification changes, as (field, from, to) in document words.
struct Change {
    std::string field;
    // Kept as JSON so that a number, a word and null (no static MAC) all fit, and so that text and
    // JSON output are made from the same values.
    ojson from, to;
};

// Compares the teams' own settings only. Members, VLANs and properties are left out because they
// have steps of their own; a team differing only in those gives an empty list and so no modify
// step.
std::vector<Change> FieldChanges(const Team& from, const Team& to, const std::vector<AdapterInfo>& adapters) {
    std::vector<Change> changes;
    // Takes both values already converted to document words, so equality is judged on what the
    // user would read. The order of the calls below is the order of the fields in the step's text.
    auto add = [&](const std::string& field, ojson a, ojson b) {
        if (a != b) changes.push_back({field, std::move(a), std::move(b)});
    };
    add("name", from.name, to.name);
    add("type", TypeWord(from.type), TypeWord(to.type));
    add("preferredPrimary", PrimaryText(from.primary, adapters), PrimaryText(to.primary, adapters));
    add("failback", WordOf(FailbackWords(), from.failback), WordOf(FailbackWords(), to.failback));
    add("failbackDelay", from.failbackDelay, to.failbackDelay);
    add("distribution", WordOf(DistributionWords(), from.distribution), WordOf(DistributionWords(), to.distribution));
    add("lacpMode", WordOf(LacpWords(), from.lacp), WordOf(LacpWords(), to.lacp));
    add("staticMac", from.staticMac ? ojson(*from.staticMac) : ojson(nullptr),
        to.staticMac ? ojson(*to.staticMac) : ojson(nullptr));
    return changes;
}

// Strings go in without JSON quotes and other values as dumped, so a renamed team with a new delay
// reads "name Old -> New, failbackDelay 0 -> 30", and a missing static MAC reads "null".
std::string ChangesText(const std::vector<Change>& changes) {
    std::string text;
    for (const Change& c : changes) {
        auto word = [](const ojson& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
        text += (text.empty() ? "" : ", ") + c.field + " " + word(c.from) + " -> " + word(c.to);
    }
    return text;
}

ojson ChangesJson(const std::vector<Change>& changes) {
    ojson j = ojson::object();
    for (const Change& c : changes) j[c.field] = {{"from", c.from}, {"to", c.to}};
    return j;
}

class Planner {
public:
    // Keeps references to the present teams and the adapters, which must outlive the planner, but
    // copies the desired teams because matching may rewrite their names. With paired set, teams
    // are matched by position instead of by name or members.
    Planner(const Config& present, const Config& desired, const std::vector<AdapterInfo>& adapters, bool prune,
            bool paired = false)
        : present_(present.teams),
          want_(desired.teams),
          adapters_(adapters),
          prune_(prune),
          paired_(paired),
          match_(want_.size(), kNoTeam),
          matchedBy_(present_.size(), kNoTeam),
          deleted_(present_.size(), false) {}

    // Runs the phases once and hands the plan over by move, so a planner serves for one call.
    // Removals precede creations and additions because an adapter moving from team A to team B
    // must leave A first. VLANs and properties come after the teams exist under their final names,
    // which is why their steps use the desired name.
    Plan Run() {
        Match();
        Check();
        // A clash in the end state stops the planning before any step is made.
        if (!plan_.problems.empty()) return std::move(plan_);
        Deletions();
        MemberRemovals();
        Modifications();
        Creations();
        MemberAdditions();
        for (std::size_t d = 0; d < want_.size(); ++d) Vlans(d);
        for (std::size_t d = 0; d < want_.size(); ++d) Properties(d);
        // A member whose device is gone cannot join again, so its removal cannot be undone: it
        // comes last, when nothing can fail after it.
        std::stable_partition(plan_.steps.begin(), plan_.steps.end(), [&](const Step& s) {
            // Keeps the other steps in their order and moves only these removals to the back. No
            // later step waits for such an adapter, since RefuseAbsent bars an absent one from
            // joining another team.
            return !(s.action == Action::RemoveMember && !Present(s.adapter));
        });
        // Creations, additions and VLAN changes can still find problems after steps were added.
        // Dropping the steps keeps the rule that a plan with problems has none, so half a change
        // is never offered.
        if (!plan_.problems.empty()) plan_.steps.clear();
        return std::move(plan_);
    }

private:
    // Both directions are set together; the phases read match_ from the desired side and
    // matchedBy_ from the present side, and the two must agree.
    void Link(std::size_t d, std::size_t p) {
        match_[d] = p;
        matchedBy_[p] = d;
    }

    // Fills match_, matchedBy_, deleted_ and replaced_, going from the surest sign of identity to
    // the weakest: name (or the adapter, for a Vlan team), then an identical set of members. A
    // present team serves at most one desired team.
    void Match() {
        if (paired_) {
            // A caller that pairs teams knows they are the same, so even a new name with entirely
            // different members is a modification here, not a deletion and a creation.
            for (std::size_t d = 0; d < want_.size() && d < present_.size(); ++d) Link(d, d);
            return;
        }
        for (std::size_t d = 0; d < want_.size(); ++d) {
            // Not const: the name of a matched Vlan team is replaced below.
            Team& w = want_[d];
            for (std::size_t p = 0; p < present_.size() && match_[d] == kNoTeam; ++p) {
                const Team& t = present_[p];
                // Vlan teams match only Vlan teams; an ordinary team of the same name is a
                // different thing and is left for Check to report or for pruning.
                if (matchedBy_[p] != kNoTeam || (w.type == tvvt::kTeamVlan) != (t.type == tvvt::kTeamVlan)) continue;
                // A Vlan team is recognised by its single adapter rather than its name, so a
                // document that names it differently still finds it.
                bool same = w.type == tvvt::kTeamVlan
                                ? !w.members.empty() && t.members.size() == 1 && t.members[0] == w.members[0]
                                : t.name == w.name;
                if (same) Link(d, p);
            }
            // A Vlan team keeps the name the library gave it.
            if (w.type == tvvt::kTeamVlan && match_[d] != kNoTeam) w.name = present_[match_[d]].name;
        }
        // A team of the document's name with none of its members gives way: it is deleted, and the
        // document's team is made anew or is another team renamed.
        for (std::size_t d = 0; d < want_.size(); ++d) {
            std::size_t p = match_[d];
            // Example: the document wants "Web" of C and D while the machine's "Web" has A and B.
            // They share nothing, so the link is undone and the present team is deleted, even
            // without prune. One shared member would keep the link and lead to member steps
            // instead.
            if (p == kNoTeam || want_[d].type == tvvt::kTeamVlan || Common(present_[p], want_[d]) > 0) continue;
            match_[d] = kNoTeam;
            matchedBy_[p] = kNoTeam;
            deleted_[p] = true;
            replaced_.insert(p);
        }
        // Built after the Vlan names were settled. It keeps a present team whose name the document
        // uses, including one that has just given way, from being taken as the old form of a
        // renamed team.
        std::set<std::string> named;
        for (const Team& w : want_) named.insert(w.name);
        // A team the document does not name, with exactly the members of a document team that is
        // not there: the same team under its new name. (A team that merely shares members is not
        // taken over: it stays, and the document is refused, unless --prune deletes it.)
        for (std::size_t d = 0; d < want_.size(); ++d) {
            if (match_[d] != kNoTeam || want_[d].type == tvvt::kTeamVlan) continue;
            std::size_t best = kNoTeam;
            for (std::size_t p = 0; p < present_.size(); ++p) {
                if (matchedBy_[p] != kNoTeam || present_[p].type == tvvt::kTeamVlan || named.contains(present_[p].name))
                    continue;
                std::set<win::GUID> a(present_[p].members.begin(), present_[p].members.end());
                std::set<win::GUID> b(want_[d].members.begin(), want_[d].members.end());
                // Compared as sets, so the order of members does not matter: a present "Old" of A
                // and B becomes a desired "New" of B and A, which later gives a change of name.
                // Teams without members are excluded, as two empty sets would otherwise count as
                // the same team.
                if (!a.empty() && a == b) {
                    best = p;
                    break;
                }
            }
            if (best != kNoTeam) Link(d, best);
        }
        // With prune, whatever is still unmatched goes. Without it such teams stay, and Check
        // compares them with the document.
        for (std::size_t p = 0; p < present_.size(); ++p)
            if (matchedBy_[p] == kNoTeam && !deleted_[p] && prune_) deleted_[p] = true;
    }

    bool Present(const win::GUID& adapter) const {
        // An adapter missing from the list counts as present; only one listed as not present is
        // treated as gone.
        const AdapterInfo* a = FindAdapter(adapters_, adapter);
        return a == nullptr || a->present;
    }

    // An adapter the team does not have yet must be in the machine to join it.
    void RefuseAbsent(const Team& w, const win::GUID& adapter) {
        if (!Present(adapter))
            Refuse(Where(w), tvvt::TVVT_E_ADAPTER_NOT_IN_TEAM,
                   Quoted(AdapterName(adapters_, adapter)) + " is not present on this machine: it cannot join a team");
    }

    // True for a present team that the plan leaves untouched. With prune there are none, so the
    // clashes with undocumented teams cannot arise.
    bool Kept(std::size_t p) const { return matchedBy_[p] == kNoTeam && !deleted_[p]; }

    void Refuse(const std::string& where, tvvt::ResultCode code, const std::string& text) {
        plan_.problems.push_back({where, code, text});
    }

    // The end state as a whole: what stays beside the document's teams must not clash with them.
    void Check() {
        // Counts the teams at the end, not those during the change: 3 desired teams beside 2 kept
        // ones make 5, whether the 3 are matched or new. Deleted teams are not counted.
        std::size_t teams = want_.size();
        for (std::size_t p = 0; p < present_.size(); ++p) {
            if (!Kept(p)) continue;
            ++teams;
            const Team& t = present_[p];
            for (const Team& w : want_) {
                for (const win::GUID& m : w.members)
                    if (Has(t.members, m))
                        Refuse(Where(w), tvvt::TVVT_E_ADAPTER_IN_TEAM,
                               Quoted(AdapterName(adapters_, m)) + " is a member of team " + Quoted(t.name) +
                                   ", which the document does not name: add that team to the document, or "
                                   "apply with --prune to delete it");
                if (w.name == t.name)
                    Refuse(Where(w), tvvt::TVVT_E_TEAM_NAME_EXISTS,
                           "team " + Quoted(t.name) + ", which the document does not name, has this name");
            }
        }
        if (teams > tvvt::kMaxTeams)
            Refuse("", tvvt::TVVT_E_CREATE_TEAM,
                   "the machine would have " + std::to_string(teams) + " teams; it holds at most 16");
        // Looks at each pair once, b staying below a, and reports the later team of the two.
        for (std::size_t a = 0; a < want_.size(); ++a)
            for (std::size_t b = 0; b < a; ++b)
                if (want_[a].name == want_[b].name &&
                    (want_[a].type == tvvt::kTeamVlan || want_[b].type == tvvt::kTeamVlan))
                    Refuse(Where(want_[a]), tvvt::TVVT_E_TEAM_NAME_EXISTS,
                           "the Vlan team of an adapter takes the adapter's name, which another team of the "
                           "document has");
    }

    std::string Where(const Team& w) const { return "team " + Quoted(w.name); }

    // Appends a step and returns a reference into the plan's vector so that the caller can fill in
    // the adapter, VLAN or target. The next call may move the elements, so the reference must be
    // used before then.
    Step& Add(Action action, std::size_t p, std::size_t d, const std::string& team, std::string text,
              ojson detail = ojson::object()) {
        Step step;
        step.action = action;
        step.present = p;
        step.desired = d;
        step.team = team;
        step.text = std::move(text);
        step.json = {{"action", ActionWord(action)}, {"team", team}};
        // The JSON keeps insertion order: action and team first, then the details of this kind of
        // step, and the text last.
        step.json.update(detail);
        step.json["text"] = step.text;
        plan_.steps.push_back(std::move(step));
        return plan_.steps.back();
    }

    void Deletions() {
        for (std::size_t p = 0; p < present_.size(); ++p) {
            if (!deleted_[p]) continue;
            const std::string& name = present_[p].name;
            // Tells a team that gave way to the document's team of the same name from one that was
            // pruned.
            std::string why = replaced_.contains(p) ? " (the document's team of this name has none of its members)"
                                                    : " (not in the document)";
            Add(Action::DeleteTeam, p, kNoTeam, name, "delete team " + Quoted(name) + why);
        }
    }

    // Steps carry the present name here, because a rename comes only in the next phase.
    void MemberRemovals() {
        for (std::size_t d = 0; d < want_.size(); ++d) {
            std::size_t p = match_[d];
            if (p == kNoTeam) continue;
            for (const win::GUID& m : present_[p].members) {
                if (Has(want_[d].members, m)) continue;
                std::string adapter = AdapterName(adapters_, m);
                Step& s =
                    Add(Action::RemoveMember, p, d, present_[p].name,
                        "remove " + Quoted(adapter) + " from team " + Quoted(present_[p].name), {{"adapter", adapter}});
                s.adapter = m;
            }
        }
    }

    // The team after its removals: a preferred primary that left is no longer preferred.
    Team AfterRemovals(std::size_t d) const {
        // A copy of the present team, so desired team d must be matched. Used as the starting
        // point for comparison, it keeps the loss of a removed primary from showing up as a
        // separate change.
        Team t = present_[match_[d]];
        std::erase_if(t.members, [&](const win::GUID& m) { return !Has(want_[d].members, m); });
        if (t.primary && !Has(t.members, *t.primary)) t.primary.reset();
        return t;
    }

    // Renames never wait for one another: a document name held by a present team belongs to the
    // team matched by it, or to one that gives way and is deleted first.
    void Modifications() {
        for (std::size_t d = 0; d < want_.size(); ++d) {
            if (match_[d] == kNoTeam || want_[d].type == tvvt::kTeamVlan) continue;
            std::size_t p = match_[d];
            Team to = FirstTarget(d);
            // If primary A is being removed and the document wants none, both sides read "none"
            // and no step results from it.
            std::vector<Change> changes = FieldChanges(AfterRemovals(d), to, adapters_);
            if (changes.empty()) continue;
            Step& s = Add(Action::ModifyTeam, p, d, present_[p].name,
                          "modify team " + Quoted(present_[p].name) + ": " + ChangesText(changes),
                          {{"changes", ChangesJson(changes)}});
            s.target = to;
        }
    }

    // The first modification cannot make a member that is still to be added the preferred primary.
    Team FirstTarget(std::size_t d) const {
        // Starts from the desired settings but keeps the present VLANs and properties, and the
        // members left after removals, since those parts are changed by other steps.
        Team to = want_[d];
        const Team& now = present_[match_[d]];
        // Example: the primary is A and the document wants B, which has yet to join. This
        // modification says "A -> none", and MemberAdditions says "none -> B" once B is in.
        if (to.primary && !Has(now.members, *to.primary)) to.primary.reset();
        to.members = AfterRemovals(d).members;
        to.vlans = now.vlans;
        to.properties = now.properties;
        return to;
    }

    // Handles desired teams without a present counterpart, those whose namesake gave way included;
    // the namesake's deletion comes earlier in the plan and frees the name.
    void Creations() {
        for (std::size_t d = 0; d < want_.size(); ++d) {
            if (match_[d] != kNoTeam) continue;
            const Team& w = want_[d];
            std::string members;
            ojson names = ojson::array();
            // A pass of its own, so that each absent member is reported and not just the first.
            for (const win::GUID& m : w.members) RefuseAbsent(w, m);
            for (const win::GUID& m : w.members) {
                members += (members.empty() ? "" : ", ") + Quoted(AdapterName(adapters_, m));
                names.push_back(AdapterName(adapters_, m));
            }
            std::string text;
            if (w.type == tvvt::kTeamVlan)
                text = "add VLAN " + Quoted(w.vlans[0].name) + " (" + VlanText(w.vlans[0]) + ") to " + members +
                       ", which makes its Vlan team";
            else
                text = "create team " + Quoted(w.name) + " (" + TeamTypeName(w.type) + ") of " + members;
            Step& s =
                Add(Action::CreateTeam, kNoTeam, d, w.name, text, {{"type", TypeWord(w.type)}, {"members", names}});
            s.target = w;
            // A Vlan team comes into being with its first VLAN. NewTeamVlans reports that VLAN as
            // already there, so Vlans adds only the others.
            if (w.type == tvvt::kTeamVlan) s.vlan = w.vlans[0];
        }
    }

    void MemberAdditions() {
        for (std::size_t d = 0; d < want_.size(); ++d) {
            std::size_t p = match_[d];
            if (p == kNoTeam) continue;
            bool added = false;
            for (const win::GUID& m : want_[d].members) {
                if (Has(present_[p].members, m)) continue;
                RefuseAbsent(want_[d], m);
                std::string adapter = AdapterName(adapters_, m);
                // Uses the desired name, unlike the removals: by this point the team has been
                // renamed.
                Step& s = Add(Action::AddMember, p, d, want_[d].name,
                              "add " + Quoted(adapter) + " to team " + Quoted(want_[d].name), {{"adapter", adapter}});
                s.adapter = m;
                added = true;
            }
            // Now the preferred primary can be one of the new members.
            if (added && want_[d].primary && !Has(present_[p].members, *want_[d].primary)) {
                // FirstTarget is the state the earlier modification aimed at, so comparing with it
                // leaves only the preferred primary to change.
                Team from = FirstTarget(d);
                Team to = want_[d];
                std::vector<Change> changes = FieldChanges(from, to, adapters_);
                Step& s = Add(Action::ModifyTeam, p, d, want_[d].name,
                              "modify team " + Quoted(want_[d].name) + ": " + ChangesText(changes),
                              {{"changes", ChangesJson(changes)}});
                s.target = to;
            }
        }
    }

    // Emits removals, then modifications, then additions, so that ids and names are given up
    // before they are taken. For a new team it starts from the VLANs that creation brings: a
    // document team with only a tagged Vlan5 gets steps to remove Vlan0 and to add Vlan5.
    void Vlans(std::size_t d) {
        const Team& w = want_[d];
        std::size_t p = match_[d];
        std::vector<Vlan> now = p != kNoTeam ? present_[p].vlans : NewTeamVlans(w);
        // Pair each VLAN of the document with one of the team's: by name, else by id and tagging.
        std::vector<std::size_t> pairOf(w.vlans.size(), kNoTeam);
        std::vector<bool> taken(now.size(), false);
        // All names are tried before any id, so a VLAN that keeps its name is not claimed by
        // another that merely takes over its id. What the second pass pairs is a rename.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < w.vlans.size(); ++i) {
                for (std::size_t j = 0; j < now.size() && pairOf[i] == kNoTeam; ++j) {
                    if (taken[j]) continue;
                    bool same = pass == 0 ? now[j].name == w.vlans[i].name
                                          : now[j].vlanId == w.vlans[i].vlanId && now[j].tagged == w.vlans[i].tagged;
                    // Marking the VLAN as taken keeps it from being paired twice; setting
                    // pairOf[i] also ends the inner loop.
                    if (same) pairOf[i] = j, taken[j] = true;
                }
            }
        }
        const std::string& team = w.name;
        std::vector<Vlan> current;  // as the steps so far leave them
        // Maps an index in now to its index in current, which is shorter once VLANs are removed. A
        // removed VLAN keeps kNoTeam, and is never looked up because no pair points to it.
        std::vector<std::size_t> currentOf(now.size(), kNoTeam);
        for (std::size_t j = 0; j < now.size(); ++j) {
            if (!taken[j]) {
                Add(Action::RemoveVlan, p, d, team, "remove VLAN " + Quoted(now[j].name) + " from team " + Quoted(team),
                    {{"vlan", now[j].name}})
                    .vlanName = now[j].name;
                continue;
            }
            currentOf[j] = current.size();
            current.push_back(now[j]);
        }
        // Changes wait until no other VLAN holds the id, name or untagged place they take.
        std::vector<std::size_t> pending;
        for (std::size_t i = 0; i < w.vlans.size(); ++i)
            if (pairOf[i] != kNoTeam && now[pairOf[i]] != w.vlans[i]) pending.push_back(i);
        // Example: A has id 5 and B id 6, and the document wants A on 6 and B on 7. A must wait,
        // as B holds 6; B moves to 7 first, and then A can take 6. Each round settles one VLAN or
        // gives up, so the loop ends.
        while (!pending.empty()) {
            auto clashes = [&](std::size_t i) {
                std::size_t self = currentOf[pairOf[i]];
                const Vlan& v = w.vlans[i];
                for (std::size_t k = 0; k < current.size(); ++k)
                    if (k != self && (current[k].vlanId == v.vlanId || current[k].name == v.name ||
                                      (!current[k].tagged && !v.tagged)))
                        return true;
                return false;
            };
            auto next = std::find_if(pending.begin(), pending.end(), [&](std::size_t i) { return !clashes(i); });
            // The remaining changes block one another, as when A on 5 and B on 6 are to swap ids.
            // Steps already added for this team are dropped by Run because of the problem reported
            // here.
            if (next == pending.end()) {
                Refuse(Where(w), tvvt::TVVT_E_VLAN_ID_EXISTS,
                       "VLANs would exchange their ids or names; change one of them in a separate apply first");
                return;
            }
            std::size_t i = *next;
            pending.erase(next);
            Vlan& cur = current[currentOf[pairOf[i]]];
            const Vlan& to = w.vlans[i];
            std::vector<Change> changes;
            if (cur.name != to.name) changes.push_back({"name", cur.name, to.name});
            if (cur.vlanId != to.vlanId) changes.push_back({"id", cur.vlanId, to.vlanId});
            if (cur.tagged != to.tagged) changes.push_back({"tagged", cur.tagged, to.tagged});
            Step& s = Add(Action::ModifyVlan, p, d, team,
                          "modify VLAN " + Quoted(cur.name) + " of team " + Quoted(team) + ": " + ChangesText(changes),
                          {{"vlan", cur.name}, {"changes", ChangesJson(changes)}});
            s.vlanName = cur.name;
            s.vlan = to;
            // Comes last because the step's text and vlanName need the old name. It also frees the
            // old id and name for the next round.
            cur = to;
        }
        for (std::size_t i = 0; i < w.vlans.size(); ++i) {
            if (pairOf[i] != kNoTeam) continue;
            const Vlan& v = w.vlans[i];
            Add(Action::AddVlan, p, d, team,
                "add VLAN " + Quoted(v.name) + " (" + VlanText(v) + ") to team " + Quoted(team),
                {{"vlan", VlanJson(v)}})
                .vlan = v;
        }
    }

    // Emits at most one step per team, covering all the keywords that differ.
    void Properties(std::size_t d) {
        const Team& w = want_[d];
        std::size_t p = match_[d];
        // A new team is made with its properties, except a Vlan team, which starts from the defaults.
        std::map<std::string, std::uint32_t> now =
            p != kNoTeam ? present_[p].properties
                         : (w.type == tvvt::kTeamVlan ? std::map<std::string, std::uint32_t>{} : w.properties);
        if (now == w.properties) return;
        std::set<std::string> keywords;
        for (const auto& [k, v] : now) keywords.insert(k);
        for (const auto& [k, v] : w.properties) keywords.insert(k);
        std::vector<Change> changes;
        for (const std::string& k : keywords) {
            auto a = now.find(k);
            auto b = w.properties.find(k);
            // A keyword found on one side only reads as "default" on the other: going from x = 5
            // to y = 1 gives "x 5 -> default, y default -> 1". The word never equals a number, so
            // such a keyword always counts as a change.
            ojson from = a != now.end() ? ojson(a->second) : ojson("default");
            ojson to = b != w.properties.end() ? ojson(b->second) : ojson("default");
            if (from != to) changes.push_back({k, from, to});
        }
        Step& s = Add(Action::SetProperties, p, d, w.name,
                      "set properties of team " + Quoted(w.name) + ": " + ChangesText(changes),
                      {{"changes", ChangesJson(changes)}});
        s.target = w;
    }

    const std::vector<Team>& present_;
    // Must stay declared before match_, whose size is taken from it; the same holds for present_
    // and the two tables sized by it. Members are initialised in order of declaration.
    std::vector<Team> want_;
    const std::vector<AdapterInfo>& adapters_;
    bool prune_;
    bool paired_;
    // match_ gives the present team of a desired one and matchedBy_ the reverse; kNoTeam means
    // none.
    std::vector<std::size_t> match_, matchedBy_;
    std::vector<bool> deleted_;
    // The part of the deleted teams that gave way to a document team of the same name; it affects
    // only the reason shown.
    std::set<std::size_t> replaced_;
    Plan plan_;
};

}  // namespace

const char* ActionWord(Action action) {
    switch (action) {
        case Action::DeleteTeam:
            return "delete-team";
        case Action::RemoveMember:
            return "remove-member";
        case Action::ModifyTeam:
            return "modify-team";
        case Action::CreateTeam:
            return "create-team";
        case Action::AddMember:
            return "add-member";
        case Action::RemoveVlan:
            return "remove-vlan";
        case Action::ModifyVlan:
            return "modify-vlan";
        case Action::AddVlan:
            return "add-vlan";
        case Action::SetProperties:
            return "set-properties";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// The VLANs a team has right after its creation step, before any VLAN step: for a Vlan team its
// first VLAN, or none if it lists none, and for other teams one untagged VLAN with id 0. Creation
// and Vlans must agree on this, or a VLAN would be added twice or left out.
std::vector<Vlan> NewTeamVlans(const Team& team) {
    if (team.type == tvvt::kTeamVlan)
        return team.vlans.empty() ? std::vector<Vlan>{} : std::vector<Vlan>{team.vlans[0]};
    return {{"Vlan0", 0, false}};
}

Plan ComputePlan(const Config& present, const Config& desired, const std::vector<AdapterInfo>& adapters, bool prune) {
    return Planner(present, desired, adapters, prune).Run();
}

// Plans the change of a single known team. Pairing by position makes a rename safe to express
// whatever the members are, and no team is deleted or created.
Plan ComputeTeamChange(const Team& now, const Team& want, const std::vector<AdapterInfo>& adapters) {
    Config present{{now}}, desired{{want}};
    return Planner(present, desired, adapters, false, true).Run();
}

}  // namespace zvcli::desired
