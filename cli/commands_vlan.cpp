// add-vlan, modify-vlan, remove-vlan.
#include <algorithm>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/lookup.h"
#include "cli/records_json.h"
#include "core/machine.h"
#include "forms/removal.h"
#include "forms/vlan_form.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

namespace zvcli {

namespace {

// A VLAN name as given on the command line, checked as the dialog checks it; empty when none.
std::u16string VlanName(const std::optional<std::string>& name) {
    // An absent option and its text are kept apart: this returns an empty string for no name, so
    // callers test the optional itself before they pass a name to the library.
    if (!name) return {};
    CheckName("--name", *name);
    std::u16string wide = Wide(*name);
    // The size counts UTF-16 units, not characters, so one outside the basic plane counts twice. A
    // name of exactly kVirtualNameUnits units is refused too, which leaves at least one unit of
    // that length unused.
    if (wide.size() >= tvvt::kVirtualNameUnits) throw UsageError("the VLAN name is longer than 259 characters");
    return wide;
}

using tvvt::FieldText;

std::string Quoted(std::u16string_view name) {
    return '"' + Utf8(name) + '"';
}

// The first VLAN with the id wins, and an empty name matches whatever the VLAN is called. The
// result points into the given list, so it must be used before the list is read again. An unknown
// team gives null, the same as an unknown VLAN.
const tvvt::VirtualRecord* FindVlanByVlanId(const tvvt::TeamsList& teams, const win::GUID& teamId, std::uint32_t vlanId,
                                            const std::u16string& name) {
    const tvvt::TeamRecord* team = tvvt::FindTeam(teams, teamId);
    if (team == nullptr) return nullptr;
    for (std::uint32_t v = 0; v < tvvt::VirtualCount(*team); ++v)
        if (team->virtuals[v].vlanId == vlanId && (name.empty() || FieldText(team->virtuals[v].name) == name))
            return &team->virtuals[v];
    return nullptr;
}

int RunAddVlan(Session& session, const Args& args) {
    std::optional<std::string> adapterText = args.Value("--adapter");
    if (adapterText.has_value() == !args.positional.empty())
        throw UsageError("add-vlan takes a TEAM or --adapter ADAPTER\nTry 'zvteam add-vlan --help'.");
    bool untagged = args.Has("--untagged");
    if (adapterText && untagged) throw UsageError("an adapter in no team takes tagged VLANs only");
    std::optional<std::string> idText = args.Value("--id");
    if (!idText && !untagged) throw UsageError("a tagged VLAN needs --id N");
    std::uint32_t vlanId = idText ? ParseUnsigned("--id", *idText) : 0;
    CheckVlanId(!untagged, vlanId);
    std::optional<std::string> name = args.Value("--name");
    std::u16string wideName = VlanName(name);
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    Node target = adapterText ? Resolve(*adapterText, Adapters(session.teams(), session.adapters(), true), "adapter")
                              : Resolve(args.positional[0], Teams(session.teams()), "team");
    // The lists are read again below: keep the id, not the record.
    win::GUID targetId = target.Id();
    FailureSubject subject;
    subject.team = targetId;
    if (adapterText)
        for (Node team : Teams(session.teams()))
            if (team.team->type == tvvt::kTeamVlan && team.team->memberCount > 0 &&
                team.team->members[0].id == targetId)
                subject.team = team.Id();
    subject.vlanId = vlanId;
    subject.vlanName = name ? wideName : u"Vlan" + win::Utf8ToUtf16(std::to_string(vlanId));
    // A failure says plainly that nothing was added, not only a code.
    const std::string notAdded =
        "the VLAN " + Quoted(subject.vlanName.value_or(u"")) + " was not added to " + Quoted(target.Name());
    const nlohmann::ordered_json noVlan = {{"vlan", nullptr}};
    session.About(std::move(subject));
    // The lock is held from the teams read before to those read after: a Vlan team new afterwards
    // is the one this call made, never one another program made meanwhile.
    std::u16string holder;
    std::unique_ptr<core::WriteLockHold> lock = session.HoldWriteLock(u"zvteam add-vlan", holder);
    if (!lock) return session.Finish(tvvt::TVVT_E_NETCFG_LOCK, noVlan, notAdded);
    if (tvvt::ResultCode r = session.Reread(); r != tvvt::TVVT_SUCCESS) return session.Finish(r, noVlan, notAdded);
    std::vector<win::GUID> before;
    for (Node team : Teams(session.teams())) before.push_back(team.Id());
    tvvt::ResultCode result = tvvt::tvvt_add_vlan(&targetId, adapterText ? 1 : 0, vlanId,
                                                  name ? wideName.c_str() : nullptr, untagged ? 1 : 0);
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    // Read quietly: the command gives one answer whatever happens here.
    tvvt::ResultCode reread = session.Reread();
    bool done = result == tvvt::TVVT_SUCCESS || result == tvvt::TVVT_REBOOT_REQUIRED;
    if (done && reread != tvvt::TVVT_SUCCESS)
        return session.Finish(reread, nlohmann::ordered_json::object(),
                              "the VLAN was added, but the teams and adapters could not be read afterwards");
    if (!done && adapterText && reread == tvvt::TVVT_SUCCESS) {
        // The adapter's Vlan team may have been made before the VLAN failed: it goes again, so
        // that a failed command leaves nothing half made.
        for (Node team : Teams(session.teams())) {
            if (std::find(before.begin(), before.end(), team.Id()) != before.end()) continue;
            if (team.team->type != tvvt::kTeamVlan || tvvt::FindMember(*team.team, targetId) == nullptr) continue;
            win::GUID made = team.Id();
            std::string madeName = Quoted(team.Name());
            tvvt::ResultCode undone = tvvt::tvvt_destroy_team(&made, 1);
            if (undone == tvvt::TVVT_SUCCESS || undone == tvvt::TVVT_REBOOT_REQUIRED)
                return session.Finish(
                    result, noVlan,
                    notAdded + "; the Vlan team " + madeName + " made for the adapter was deleted again");
            return session.Finish(result, {{"vlan", nullptr}, {"team", IdText(made)}},
                                  "the Vlan team " + madeName +
                                      " was created for the adapter, but the VLAN was not added, and deleting the "
                                      "team failed too (error " +
                                      std::to_string(undone) + ")");
        }
    }
    if (!done) {
        // What changed under the command since it looked the names up, when that is why.
        std::string why;
        if (reread == tvvt::TVVT_SUCCESS && !adapterText && tvvt::FindTeam(session.teams(), targetId) == nullptr)
            why = ": the team is no longer on the machine";
        if (reread == tvvt::TVVT_SUCCESS && adapterText)
            for (Node team : Teams(session.teams()))
                if (team.team->type != tvvt::kTeamVlan && tvvt::FindMember(*team.team, targetId) != nullptr)
                    why = ": the adapter is in team " + Quoted(team.Name());
        return session.Finish(result, noVlan, notAdded + why);
    }
    // Made, also when a reboot completes it: the answer names the VLAN, and its team (the team
    // itself, or the Vlan team the adapter now has).
    for (Node team : Teams(session.teams())) {
        bool ours =
            adapterText ? team.team->memberCount > 0 && team.team->members[0].id == targetId : team.Id() == targetId;
        if (!ours) continue;
        if (const tvvt::VirtualRecord* vlan = FindVlanByVlanId(session.teams(), team.Id(), vlanId, wideName)) {
            session.Say("Added VLAN " + Quoted(FieldText(vlan->name)) + " " + IdText(vlan->id) + " to " +
                        Quoted(team.Name()));
            extra["vlan"] = VlanJson(*vlan);
            extra["team"] = IdText(team.Id());
        }
    }
    return session.Finish(result, extra);
}

// The new id and type are worked out from the options and the VLAN's present state, then checked
// together before the library is called. The team and VLAN refer to the session's lists, so no
// reread may come between resolving them and that call.
int RunModifyVlan(Session& session, const Args& args) {
    if (args.Has("--tagged") && args.Has("--untagged")) throw UsageError("give --tagged or --untagged, not both");
    std::optional<std::string> name = args.Value("--name");
    std::optional<std::string> idText = args.Value("--id");
    if (!name && !idText && !args.Has("--tagged") && !args.Has("--untagged"))
        throw UsageError("modify-vlan changes --id, --name, --tagged or --untagged; none was given");
    std::u16string wideName = VlanName(name);
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    const tvvt::TeamRecord& team = *Resolve(args.positional[0], Teams(session.teams()), "team").team;
    Node vlan = Resolve(args.positional[1], VlansOf(team), "VLAN of " + Utf8(FieldText(team.name)));
    // 1 tagged, 0 untagged, 2 keeps the VLAN's type.
    std::uint32_t tagged = args.Has("--tagged") ? 1 : args.Has("--untagged") ? 0 : 2;
    // This is the type the VLAN will have afterwards, not the one it has now. With --name alone, a
    // tagged VLAN stays tagged and its id is checked as a tagged one.
    bool endsTagged = tagged == 2 ? vlan.virtualAdapter->tagged == 1 : tagged == 1;
    // An id given wins. Otherwise --untagged turns VLAN 10 into id 0, and --name alone keeps 10.
    // With --tagged alone the present id is kept, and CheckVlanId then judges it as a tagged id.
    std::uint32_t vlanId = idText ? ParseUnsigned("--id", *idText) : (tagged == 0 ? 0 : vlan.virtualAdapter->vlanId);
    CheckVlanId(endsTagged, vlanId);
    FailureSubject subject;
    subject.team = team.id;
    subject.vlan = vlan.Id();
    subject.vlanId = vlanId;
    if (name) subject.vlanName = wideName;
    session.About(std::move(subject));
    tvvt::ResultCode result =
        tvvt::tvvt_modify_vlan(&team.id, &vlan.Id(), name ? wideName.c_str() : nullptr, tagged, vlanId);
    if (result == tvvt::TVVT_SUCCESS) session.Say("Modified VLAN " + Quoted(vlan.Name()));
    return session.FinishChange(result, "the VLAN " + Quoted(vlan.Name()) + " was not modified");
}

int RunRemoveVlan(Session& session, const Args& args) {
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    const tvvt::TeamRecord& team = *Resolve(args.positional[0], Teams(session.teams()), "team").team;
    Node vlan = Resolve(args.positional[1], VlansOf(team), "VLAN of " + Utf8(FieldText(team.name)));
    // This test must come before the removal: when taking the VLAN away would delete the team as
    // well, the other path handles it and gets the --yes answer.
    if (forms::VirtualRemovalDeletesTeam(team)) return RemoveTeamWithLastVlan(session, team, args.Has("--yes"));
    session.About({.team = team.id, .vlan = vlan.Id()});
    tvvt::ResultCode result = tvvt::tvvt_remove_virtual(&team.id, &vlan.Id());
    if (result == tvvt::TVVT_SUCCESS) session.Say("Removed VLAN " + Quoted(vlan.Name()));
    return session.FinishChange(
        result, "the VLAN " + Quoted(vlan.Name()) + " was not removed from " + Quoted(FieldText(team.name)));
}

}  // namespace

void AddVlanCommands(std::vector<Command>& commands) {
    commands.push_back({"add-vlan",
                        "add-vlan TEAM [--id N] [--name NAME] [--untagged]\n       zvteam add-vlan --adapter "
                        "ADAPTER --id N [--name NAME]",
                        "add a VLAN to a team or to an adapter in no team",
                        "Adds a tagged VLAN (id 1 to 4094) or, with --untagged, the team's one untagged VLAN (id "
                        "0).\n"
                        "A VLAN on an adapter in no team is tagged; the adapter then carries a Vlan team named\n"
                        "after it. Without --name the library names the VLAN Vlan<id>.",
                        {{"--id", OptionKind::Value, "N", "the VLAN id"},
                         {"--name", OptionKind::Value, "NAME", "the VLAN's name"},
                         {"--untagged", OptionKind::Flag, "", "the untagged VLAN"},
                         {"--adapter", OptionKind::Value, "ADAPTER", "an adapter in no team instead of a team"}},
                        {"zvteam add-vlan Uplink --id 10 --name Sales",
                         "zvteam add-vlan --adapter \"Trevik 10G Server Adapter\" --id 20"},
                        0,
                        1,
                        RunAddVlan});
    commands.push_back({"modify-vlan",
                        "modify-vlan TEAM VLAN [--id N] [--name NAME] [--tagged|--untagged]",
                        "change a VLAN's id, name or type",
                        "Changes what is given and keeps the rest. --untagged makes the VLAN the team's untagged\n"
                        "one, with id 0.",
                        {{"--id", OptionKind::Value, "N", "the new VLAN id"},
                         {"--name", OptionKind::Value, "NAME", "the new name"},
                         {"--tagged", OptionKind::Flag, "", "make it tagged"},
                         {"--untagged", OptionKind::Flag, "", "make it untagged"}},
                        {"zvteam modify-vlan Uplink Sales --id 11 --name Sales-11"},
                        2,
                        2,
                        RunModifyVlan});
    commands.push_back(
        {"remove-vlan",
         "remove-vlan TEAM VLAN [--yes]",
         "remove a VLAN",
         "Removes a VLAN from its team. Removing the team's last VLAN deletes the team, which is\n"
         "asked first on a terminal and needs --yes otherwise.",
         {{"--yes", OptionKind::Flag, "", "go ahead without asking"}},
         {"zvteam remove-vlan Uplink Sales", "zvteam remove-vlan \"Trevik 10G Server Adapter\" Vlan20 --yes"},
         2,
         2,
         RunRemoveVlan});
}

}  // namespace zvcli
