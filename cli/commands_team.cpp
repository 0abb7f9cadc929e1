// create, modify, delete, add-member, remove-member, reload.
#include <algorithm>
#include <memory>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/lookup.h"
#include "cli/records_json.h"
#include "core/machine.h"
#include "forms/mac_text.h"
#include "forms/numbers.h"
#include "forms/removal.h"
#include "forms/team_choices.h"
#include "forms/team_form.h"
#include "options/team_types.h"
#include "platform/safe_open.h"
#include "tvvtapi/adapter_kind.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/team_params.h"
#include "tvvtapi/tvvtapi.h"
#include "views/connection_state.h"

namespace zvcli {

namespace {

using tvvt::FieldText;

std::string Quoted(std::u16string_view name) {
    return '"' + Utf8(name) + '"';
}

// The team options create and modify share.
struct TeamOptions {
    // An empty option means it was not given, which is not the same as a default: create fills the
    // gap with a default, modify with what the team has now.
    std::optional<std::uint32_t> type, failback, distribution, lacp, delay;
    std::optional<std::string> name, primary, mac;
};

// The name and the delay in the order the team dialogs check them. The delay is checked whenever
// it is given, though only a Failsafe team that fails back uses it.
void CheckTeamOptions(TeamOptions& o, const std::optional<std::string>& delay) {
    forms::TeamFormInput input;
    if (o.name) input.name = Wide(*o.name);
    if (delay) input.delayText = Wide(*delay);
    forms::TeamFormResult checked = forms::CheckTeamForm(input);
    // In the command line's words; the dialogs have their own.
    if (checked.failed == forms::TeamCheck::FailbackDelay)
        throw UsageError(std::string("--delay takes ") + kDelayRange + ", not '" + *delay + "'");
    if (checked.failed == forms::TeamCheck::Name)
        throw UsageError(std::string("--name takes ") + kNameRule + ", not '" + win::EscapeControls(*o.name) + "'");
    if (checked.failed) throw UsageError(Utf8(forms::TeamCheckText(*checked.failed)));
    if (delay) o.delay = checked.delay;
}

TeamOptions ReadTeamOptions(const Args& args) {
    TeamOptions o;
    if (auto v = args.Value("--type")) {
        // Three outcomes: a current word gives its type, an older word gives its type and a note
        // about it, and a word ReadTeamType does not know goes to ParseChoice with the list of
        // accepted words.
        std::optional<zvopt::TeamTypeReading> reading = zvopt::ReadTeamType(*v, false);
        if (!reading)
            o.type = ParseChoice("--type", *v, TeamTypeWords());
        else if (reading->older)
            zvopt::NoteOlderTeamType("--type", *v, reading->type);
        if (reading) o.type = reading->type;
    }
    if (auto v = args.Value("--failback")) o.failback = ParseChoice("--failback", *v, FailbackWords());
    if (auto v = args.Value("--distribution")) o.distribution = ParseChoice("--distribution", *v, DistributionWords());
    if (auto v = args.Value("--lacp")) o.lacp = ParseChoice("--lacp", *v, LacpWords());
    o.name = args.Value("--name");
    o.primary = args.Value("--primary");
    o.mac = args.Value("--mac");
    // Comes last because it reads o.name, which must be set by then, and fills o.delay.
    CheckTeamOptions(o, args.Value("--delay"));
    return o;
}

// One list for both commands, so the shared options cannot drift apart. create alone gets --member
// and --property; the help texts differ where modify accepts "none" or "default" as a value.
std::vector<OptionDef> TeamOptionDefs(bool create) {
    std::vector<OptionDef> defs = {
        {"--name", OptionKind::Value, "NAME",
         create ? "the team's name (default: the library's Team - N)" : "a new name"},
        {"--type", OptionKind::Value, "TYPE", "failsafe, static (802.3ad), dynamic (802.3ad with LACP) or slb"},
    };
    if (create) defs.push_back({"--member", OptionKind::List, "ADAPTER", "a member adapter (1 to 16)"});
    defs.insert(defs.end(),
                {{"--primary", OptionKind::Value, "ADAPTER",
                  create ? "the preferred primary adapter, a member" : "the preferred primary member, or none"},
                 {"--failback", OptionKind::Value, "TYPE",
                  "Failsafe teams: none, primary or auto (default: auto with a primary, else none)"},
                 {"--delay", OptionKind::Value, "SECONDS", "Failsafe teams: the failback delay, 0 to 299"},
                 {"--distribution", OptionKind::Value, "TYPE", "other teams: none, auto (default) or mac"},
                 {"--lacp", OptionKind::Value, "MODE", "802.3ad Dynamic teams: active (default) or passive"},
                 {"--mac", OptionKind::Value, "MAC",
                  create ? "a locally administered address, xx-xx-xx-xx-xx-xx" : "a static address, or default"}});
    if (create)
        defs.push_back({"--property", OptionKind::List, "KEYWORD=VALUE", "an advanced property (others: defaults)"});
    return defs;
}

// --- create ------------------------------------------------------------------------------------

int RunCreate(Session& session, const Args& args) {
    TeamOptions o = ReadTeamOptions(args);
    std::vector<std::string> members = args.List("--member");
    if (!o.type) throw UsageError("create needs --type failsafe|static|dynamic|slb");
    if (members.empty()) throw UsageError("create needs at least one --member ADAPTER");
    if (members.size() > tvvt::kMaxMembers) throw UsageError("a team has at most 16 members");
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    std::vector<Node> adapters = Adapters(session.teams(), session.adapters(), true);

    auto params = std::make_unique<tvvt::TeamCreateParams>();
    if (o.name) PutText(params->name, *o.name, "the team name");
    params->type = *o.type;
    params->memberCount = static_cast<std::uint32_t>(members.size());
    // The members' names too, for a member the team turns out not to have.
    std::vector<std::string> memberNames;
    for (std::size_t m = 0; m < members.size(); ++m) {
        Node member = Resolve(members[m], adapters, "adapter");
        params->members[m] = member.Id();
        memberNames.push_back(Utf8(member.Name()));
    }
    if (o.primary) params->preferredPrimary = Resolve(*o.primary, adapters, "adapter").Id();
    // The Create Team dialog's choices when none is made.
    forms::TeamChoices choices = forms::CreateChoices(*o.type, o.primary.has_value());
    params->failbackType = o.failback.value_or(choices.failbackType);
    params->distributionType = o.distribution.value_or(choices.distributionType);
    params->failbackDelay = o.delay.value_or(0);
    params->lacpMode = o.lacp.value_or(tvvt::kLacpActive);
    if (o.mac) PutText(params->staticMac, *o.mac, "the MAC address");
    if (std::vector<std::string> properties = args.List("--property"); !properties.empty()) {
        auto table = std::make_unique<tvvt::PropertyTable>();
        if (tvvt::ResultCode r = tvvt::tvvt_get_property_table(table.get()); r != tvvt::TVVT_SUCCESS)
            return session.Finish(r);
        FillDefaults(*table, params->properties);
        ApplyPropertyAssignments(properties, *table, *o.type, params->properties);
    }

    FailureSubject subject;
    subject.adapters.assign(params->members, params->members + params->memberCount);
    if (o.name) subject.teamName = Wide(*o.name);
    session.About(std::move(subject));
    // A failure says plainly that no team was made, not only a code: another program may have
    // made a team meanwhile, and that one is not ours.
    const std::string notMade =
        o.name ? "the team " + Quoted(Wide(*o.name)) + " was not created" : "no team was created";
    const nlohmann::ordered_json noTeam = {{"team", nullptr}};
    // The lock is held from the teams read before to the teams read after: a team new afterwards
    // is the one this call made, whatever other programs do meanwhile.
    std::u16string holder;
    std::unique_ptr<core::WriteLockHold> lock = session.HoldWriteLock(u"zvteam create", holder);
    if (!lock) return session.Finish(tvvt::TVVT_E_NETCFG_LOCK, noTeam, notMade);
    if (tvvt::ResultCode r = session.Reread(); r != tvvt::TVVT_SUCCESS) return session.Finish(r, noTeam, notMade);
    // A member already in a team (another program's, made since the names were looked up) would be
    // left out without a word by the service: the cause names the team that holds it.
    for (std::uint32_t m = 0; m < params->memberCount; ++m)
        for (Node team : Teams(session.teams()))
            if (tvvt::FindMember(*team.team, params->members[m]) != nullptr)
                return session.Finish(tvvt::TVVT_E_CREATE_TEAM, noTeam, notMade);
    std::vector<win::GUID> before;
    for (Node team : Teams(session.teams())) before.push_back(team.Id());
    tvvt::ResultCode result = tvvt::tvvt_create_team(params.get());
    bool done = result == tvvt::TVVT_SUCCESS || result == tvvt::TVVT_REBOOT_REQUIRED;
    // Tell what was made: the team that was not there before. Read quietly, so that the command
    // gives one answer whatever happens here.
    tvvt::ResultCode reread = session.Reread();
    const tvvt::TeamRecord* made = nullptr;
    if (reread == tvvt::TVVT_SUCCESS)
        for (Node team : Teams(session.teams()))
            if (std::find(before.begin(), before.end(), team.Id()) == before.end()) made = team.team;
    if (done && reread != tvvt::TVVT_SUCCESS)
        return session.Finish(reread, nlohmann::ordered_json::object(),
                              "the team was created, but the teams and adapters could not be read afterwards");
    if (!done) {
        if (made == nullptr) return session.Finish(result, noTeam, notMade);
        return session.Finish(result, {{"team", IdText(made->id)}},
                              "the team " + Quoted(FieldText(made->name)) + " " + IdText(made->id) +
                                  " was created, but the operation failed afterwards");
    }
    // Every member asked for, or no team: the service leaves out an adapter that cannot join.
    std::vector<std::string> left;
    for (std::uint32_t m = 0; m < params->memberCount && made != nullptr; ++m)
        if (tvvt::FindMember(*made, params->members[m]) == nullptr) left.push_back('"' + memberNames[m] + '"');
    if (!left.empty()) {
        std::string who;
        for (const std::string& l : left) who += (who.empty() ? "" : ", ") + l;
        win::GUID id = made->id;
        std::string team = Quoted(FieldText(made->name)) + " " + IdText(id);
        std::string why = who + " could not join it";
        tvvt::ResultCode undone = tvvt::tvvt_destroy_team(&id, 1);
        if (undone == tvvt::TVVT_SUCCESS || undone == tvvt::TVVT_REBOOT_REQUIRED)
            return session.Finish(tvvt::TVVT_E_CREATE_TEAM, noTeam,
                                  notMade + ": " + why + ", so the team " + team + " was deleted again");
        return session.Finish(tvvt::TVVT_E_CREATE_TEAM, {{"team", IdText(id)}},
                              "the team " + team + " was created without " + who + ", and deleting it failed (error " +
                                  std::to_string(undone) + ")");
    }
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    if (made != nullptr) {
        session.Say("Created team " + Quoted(FieldText(made->name)) + " " + IdText(made->id));
        extra["team"] = TeamJson(*made, [&](const tvvt::AdapterRecord& a) { return LiveFacts(session, a); });
    }
    return session.Finish(result, extra);
}

// --- modify ------------------------------------------------------------------------------------

int RunModify(Session& session, const Args& args) {
    TeamOptions o = ReadTeamOptions(args);
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    const tvvt::TeamRecord& team = *Resolve(args.positional[0], Teams(session.teams()), "team").team;
    // Refused before any parameter is built; the other types go on.
    if (team.type == tvvt::kTeamVlan) throw UsageError("It is not possible to modify a team of type 'vlan'");

    // The call takes a full set of parameters, not a list of changes, so each field must be
    // filled: from the option if given, otherwise from the team's present record or the dialog's
    // choice.
    auto params = std::make_unique<tvvt::TeamModifyParams>();
    params->teamId = team.id;
    if (o.name) PutText(params->name, *o.name, "the team name");
    params->type = o.type.value_or(team.type);
    params->lacpMode = o.lacp.value_or(team.lacpMode);
    // Three cases: a name is looked up among this team's members only, "none" leaves the id at
    // GUID_NULL, and without the option the present primary is carried over.
    if (o.primary) {
        if (*o.primary != "none") params->preferredPrimary = Resolve(*o.primary, MembersOf(team), "member").Id();
    } else if (team.hasPreferredPrimary) {
        params->preferredPrimary = team.preferredPrimary.id;
    }
    // Taken after the cases above, because the choices depend on the primary the team will have,
    // not the one it had. After --primary none on a team with a primary this is false.
    bool hasPrimary = params->preferredPrimary != win::GUID_NULL;
    // The Modify Team dialog's choices for what is not given.
    forms::TeamChoices choices = forms::ModifyChoices(team, params->type, hasPrimary);
    params->failbackType = o.failback.value_or(choices.failbackType);
    params->distributionType = o.distribution.value_or(choices.distributionType);
    params->failbackDelay = o.delay.value_or(team.failbackDelay);
    // "default" clears the static address, another text sets it, and without the option a present
    // static address is turned back into text and sent again; otherwise the team would lose it.
    if (o.mac && *o.mac == "default") {
        params->hasStaticMac = 0;
    } else if (o.mac) {
        params->hasStaticMac = 1;
        PutText(params->staticMac, *o.mac, "the MAC address");
    } else if (team.hasStaticMac) {
        params->hasStaticMac = 1;
        win::WideCopyToField(params->staticMac, tvvt::kMacTextUnits, forms::MacText(team.staticMac));
    }
    FailureSubject subject;
    subject.team = team.id;
    // The new name is added to the subject because a failure may be about that name and not about
    // the team as it stands.
    if (o.name) subject.teamName = Wide(*o.name);
    session.About(std::move(subject));
    tvvt::ResultCode result = tvvt::tvvt_modify_team(params.get());
    // The message uses the name from before the call: renaming Uplink to Uplink-A reports that
    // "Uplink" was modified.
    if (result == tvvt::TVVT_SUCCESS || result == tvvt::TVVT_REBOOT_REQUIRED)
        session.Say("Modified team " + Quoted(FieldText(team.name)));
    return session.FinishChange(result, "the team " + Quoted(FieldText(team.name)) + " was not modified");
}

// --- delete, membership, reload ------------------------------------------------------------------

int RunDelete(Session& session, const Args& args) {
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    std::vector<Node> teams = Teams(session.teams());
    std::vector<win::GUID> ids;
    std::vector<std::string> quoted;
    std::string names;
    // All the names are resolved before anything is deleted. The quoted names are kept apart from
    // the records because a deleted team is no longer in the list when the result is told.
    for (const std::string& text : args.positional) {
        Node team = Resolve(text, teams, "team");
        ids.push_back(team.Id());
        quoted.push_back(Quoted(team.Name()));
        names += (names.empty() ? "" : ", ") + quoted.back();
    }
    // Declining is not a failure: the command ends with success and nothing has been changed.
    if (!session.Confirm("Deleting " + names + ". This operation cannot be undone. Proceed?", args.Has("--yes")))
        return kExitSuccess;
    // The subject is set only for a single team; with several, a failure cannot be tied to one of
    // them here.
    if (ids.size() == 1) session.About({.team = ids.front()});
    // One call takes all the ids, so a single result code stands for the whole set; the code below
    // works out what it meant for each team.
    tvvt::ResultCode result = tvvt::tvvt_destroy_team(ids.data(), static_cast<std::uint32_t>(ids.size()));
    if (result == tvvt::TVVT_SUCCESS || result == tvvt::TVVT_REBOOT_REQUIRED) {
        session.Say("Deleted " + names);
        return session.Finish(result);
    }
    if (ids.size() == 1) return session.FinishChange(result, "the team " + names + " was not deleted");
    // Some of several teams may be gone: say which.
    if (session.Reread() != tvvt::TVVT_SUCCESS) return session.Finish(result);
    std::string gone;
    nlohmann::ordered_json deleted = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // A team that is still found was not deleted. If Uplink is gone and Trunk is left, the
        // answer lists Uplink's id under "deleted" and says that "Uplink" was deleted before the
        // operation failed.
        if (tvvt::FindTeam(session.teams(), ids[i]) != nullptr) continue;
        gone += (gone.empty() ? "" : ", ") + quoted[i];
        deleted.push_back(IdText(ids[i]));
    }
    // Nothing was deleted, so the answer is the plain failure without a "deleted" key.
    if (gone.empty()) return session.Finish(result);
    return session.Finish(result, {{"deleted", deleted}},
                          gone + (deleted.size() == 1 ? " was" : " were") + " deleted before the operation failed");
}

int RunAddMember(Session& session, const Args& args) {
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    // As the tab's Add to Team menu: Vlan teams take no members.
    std::vector<Node> teams;
    // Filtered before the lookup, so a Vlan team's name is not among the candidates at all.
    for (Node team : Teams(session.teams()))
        if (team.team->type != tvvt::kTeamVlan) teams.push_back(team);
    Node team = Resolve(args.positional[0], teams, "team");
    Node adapter = Resolve(args.positional[1], Adapters(session.teams(), session.adapters(), true), "adapter");
    FailureSubject subject;
    subject.team = team.Id();
    subject.adapters = {adapter.Id()};
    session.About(std::move(subject));
    // The addresses are those of ids inside the two nodes, so the nodes must be named locals that
    // live through the call.
    tvvt::ResultCode result = tvvt::tvvt_add_adapter(&team.Id(), &adapter.Id());
    if (result == tvvt::TVVT_SUCCESS || result == tvvt::TVVT_REBOOT_REQUIRED)
        session.Say("Added " + Quoted(adapter.Name()) + " to team " + Quoted(team.Name()));
    return session.FinishChange(result, Quoted(adapter.Name()) + " was not added to team " + Quoted(team.Name()));
}

// Removes the team when its last member or VLAN goes, as the tab does after its question.
int DeleteWholeTeam(Session& session, const tvvt::TeamRecord& team, const std::string& question, bool yes) {
    if (!session.Confirm(question, yes)) return kExitSuccess;
    // A copy, because the call takes an array of ids; here it has one element.
    win::GUID id = team.id;
    tvvt::ResultCode result = tvvt::tvvt_destroy_team(&id, 1);
    if (result == tvvt::TVVT_SUCCESS || result == tvvt::TVVT_REBOOT_REQUIRED)
        session.Say("Deleted team " + Quoted(FieldText(team.name)));
    return session.Finish(result, {{"teamDeleted", true}});
}

int RunRemoveMember(Session& session, const Args& args) {
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    const tvvt::TeamRecord& team = *Resolve(args.positional[0], Teams(session.teams()), "team").team;
    // Only this team's members are candidates, so an adapter of another team cannot be removed
    // through this one.
    Node member = Resolve(args.positional[1], MembersOf(team), "member of " + Utf8(FieldText(team.name)));
    // The tab's own checks before it asks the library.
    forms::MemberRemoval removal = forms::CheckMemberRemoval(team, *member.adapter);
    if (removal == forms::MemberRemoval::DeletesTeam)
        return DeleteWholeTeam(session, team, Utf8(forms::MemberRemovalText(removal)), args.Has("--yes"));
    if (removal != forms::MemberRemoval::Remove) throw UsageError(Utf8(forms::MemberRemovalText(removal)));
    // Designated initializers must follow the order of declaration, so adapters stays ahead of
    // team.
    session.About({.adapters = {member.Id()}, .team = team.id});
    tvvt::ResultCode result = tvvt::tvvt_remove_adapter(&team.id, &member.Id());
    if (result == tvvt::TVVT_SUCCESS || result == tvvt::TVVT_REBOOT_REQUIRED)
        session.Say("Removed " + Quoted(member.Name()) + " from team " + Quoted(FieldText(team.name)));
    return session.FinishChange(result,
                                Quoted(member.Name()) + " was not removed from team " + Quoted(FieldText(team.name)));
}

int RunReload(Session& session, const Args& args) {
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    Node team = Resolve(args.positional[0], Teams(session.teams()), "team");
    session.About({.team = team.Id()});
    tvvt::ResultCode result = tvvt::tvvt_reload_team(&team.Id());
    if (result == tvvt::TVVT_SUCCESS || result == tvvt::TVVT_REBOOT_REQUIRED)
        session.Say("Reloaded team " + Quoted(team.Name()));
    // The message is put together before FinishChange runs, so it uses the name as it was first
    // read.
    return session.FinishChange(result, "the team " + Quoted(team.Name()) + " was not reloaded");
}

}  // namespace

// Outside the unnamed namespace, so other source files can call it. The caller must have made sure
// that the VLAN being removed is the team's last, as nothing here checks that.
int RemoveTeamWithLastVlan(Session& session, const tvvt::TeamRecord& team, bool yes) {
    return DeleteWholeTeam(session, team, Utf8(forms::kDeleteTeamForVirtualQuestion), yes);
}

void AddTeamCommands(std::vector<Command>& commands) {
    commands.push_back({"create",
                        "create [--name NAME] --type failsafe|static|dynamic|slb --member ADAPTER [--member "
                        "ADAPTER ...] [--primary "
                        "ADAPTER] [--failback none|primary|auto] [--delay SECONDS] [--distribution none|auto|mac] "
                        "[--lacp "
                        "active|passive] [--mac MAC] [--property KEYWORD=VALUE ...]",
                        "create a team",
                        "Creates a team of the given type from 1 to 16 adapters, at least one of them the "
                        "maker's.\n"
                        "Failsafe teams take a preferred primary, a failback type and a delay; 802.3ad and\n"
                        "Switch Independent Load Balancing teams a distribution type; 802.3ad Dynamic teams a\n"
                        "LACP mode. Advanced properties not given keep their defaults (see zvteam properties).\n"
                        "Prints the new team (with --json: {\"code\", \"message\", \"team\"}).",
                        TeamOptionDefs(true),
                        {"zvteam create --name Uplink --type failsafe --member \"Trevik Gigabit Server Adapter #1\" "
                         "--member \"Trevik Gigabit Server Adapter #2\" "
                         "--primary \"Trevik Gigabit Server Adapter #1\" "
                         "--delay 30",
                         "zvteam create --name Trunk --type dynamic --lacp passive --member \"Trevik Gigabit Server "
                         "Adapter #3\" --member "
                         "\"Trevik 10G Server Adapter\" --property "
                         "*JumboPacket=9014"},
                        0,
                        0,
                        RunCreate});
    commands.push_back(
        {"modify",
         "modify TEAM [--name NAME] [--type failsafe|static|dynamic|slb] [--primary ADAPTER|none] "
         "[--failback "
         "none|primary|auto] [--delay SECONDS] [--distribution none|auto|mac] [--lacp "
         "active|passive] [--mac "
         "MAC|default]",
         "change a team's name, type, primary, failback, distribution, LACP mode or MAC",
         "Changes what is given and keeps the rest; members, VLANs and properties stay as they "
         "are.\n"
         "--primary none drops the preferred primary, --mac default goes back to the default "
         "address.\n"
         "Vlan teams (the VLANs of an adapter in no team) cannot be modified.",
         TeamOptionDefs(false),
         {"zvteam modify Uplink --name Uplink-A --failback primary --delay 10", "zvteam modify Trunk --mac default"},
         1,
         1,
         RunModify});
    commands.push_back({"delete",
                        "delete TEAM [TEAM ...] [--yes]",
                        "delete teams",
                        "Deletes the teams; their adapters become adapters in no team. Asks first on a terminal;\n"
                        "needs --yes otherwise.",
                        {{"--yes", OptionKind::Flag, "", "go ahead without asking"}},
                        {"zvteam delete Uplink --yes"},
                        1,
                        SIZE_MAX,
                        RunDelete});
    commands.push_back({"add-member",
                        "add-member TEAM ADAPTER",
                        "add an adapter to a team",
                        "Adds an adapter that is in no team to a team.",
                        {},
                        {"zvteam add-member Uplink \"Trevik Gigabit Server Adapter #3\""},
                        2,
                        2,
                        RunAddMember});
    commands.push_back({"remove-member",
                        "remove-member TEAM ADAPTER [--yes]",
                        "remove an adapter from a team",
                        "Removes a member from its team. Removing the last member deletes the team, which is\n"
                        "asked first on a terminal and needs --yes otherwise. The team's only maker adapter and\n"
                        "its preferred primary cannot be removed.",
                        {{"--yes", OptionKind::Flag, "", "go ahead without asking"}},
                        {"zvteam remove-member Uplink \"Trevik Gigabit Server Adapter #3\""},
                        2,
                        2,
                        RunRemoveMember});
    commands.push_back({"reload",
                        "reload TEAM",
                        "reload a team's members",
                        "Tells the teaming service each member's enabled state and reloads the team.",
                        {},
                        {"zvteam reload Uplink"},
                        1,
                        1,
                        RunReload});
}

}  // namespace zvcli
