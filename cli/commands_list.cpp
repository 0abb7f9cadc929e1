// list and status: what the tab's two trees show.
#include <iostream>
#include <optional>
#include <sstream>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/live_json.h"
#include "cli/lookup.h"
#include "cli/records_json.h"
#include "tvvtapi/adapter_kind.h"
#include "tvvtapi/record_lookup.h"
#include "views/connection_state.h"
#include "views/driver_status.h"
#include "views/member_status.h"
#include "views/team_data_lines.h"

namespace zvcli {

namespace {

using tvvt::FieldText;

// Each depth level indents by two spaces, so a team at depth 1 starts after 2 spaces and a member
// at depth 3 after 6. Name, detail and id are parted by two spaces, which keeps names with single
// spaces in them readable.
void PrintNode(int depth, const std::string& name, const std::string& detail, const win::GUID& id) {
    std::cout << std::string(depth * 2, ' ') << name << "  " << detail << "  " << IdText(id) << '\n';
}

// Prints one line per VLAN at the depth the caller gives: 3 under a team's own heading, 2 directly
// under a Vlan team. Only a tagged value of exactly 1 shows the VLAN id; with vlanId 20 the detail
// reads "tagged 20", and with another tagged value it reads "untagged".
void PrintVlans(const tvvt::TeamRecord& team, int depth) {
    for (std::uint32_t v = 0; v < tvvt::VirtualCount(team); ++v) {
        const tvvt::VirtualRecord& vlan = team.virtuals[v];
        std::string detail = vlan.tagged == 1 ? "tagged " + std::to_string(vlan.vlanId) : "untagged";
        PrintNode(depth, Utf8(FieldText(vlan.name)), detail, vlan.id);
    }
}

// Both output forms start from the same refreshed lists. When Refresh returns false, it has left
// the exit code in its argument, and the command ends before printing a tree.
int RunList(Session& session, const Args&) {
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    const tvvt::TeamsList& teams = session.teams();
    const tvvt::AdaptersList& adapters = session.adapters();
    // The count comes with the data, so it is capped at kMaxAdapters before it serves as a loop
    // bound. Both the JSON loop and the text tree below use this capped value.
    std::uint32_t adapterCount = adapters.count < tvvt::kMaxAdapters ? adapters.count : tvvt::kMaxAdapters;
    if (session.json()) {
        // Handed to TeamJson as well as called here, so that team members and loose adapters get
        // their live values from the same LiveFacts lookup. It captures the session by reference
        // and must not outlive this call.
        auto facts = [&](const tvvt::AdapterRecord& a) { return LiveFacts(session, a); };
        nlohmann::ordered_json document = {{"teams", nlohmann::ordered_json::array()},
                                           {"adapters", nlohmann::ordered_json::array()}};
        // No type is skipped here: Vlan teams appear in "teams" beside the others, while the text
        // form moves them under the adapters' heading.
        for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t)
            document["teams"].push_back(TeamJson(teams.teams[t], facts));
        for (std::uint32_t a = 0; a < adapterCount; ++a)
            document["adapters"].push_back(AdapterJson(adapters.adapters[a], facts(adapters.adapters[a])));
        session.PrintJson(document);
        return kExitSuccess;
    }
    // Laid out as the tab's left tree.
    std::cout << "Teams\n";
    // First of two passes over the teams. This one leaves out the Vlan teams, which the second
    // pass prints under "Trevik Adapters", so a team shows up once in the tree.
    for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t) {
        const tvvt::TeamRecord& team = teams.teams[t];
        if (team.type == tvvt::kTeamVlan) continue;
        PrintNode(1, Utf8(FieldText(team.name)), TeamTypeName(team.type), team.id);
        // The four literal spaces are depth 2 of PrintNode, so this heading sits between the team
        // at depth 1 and its entries at depth 3. It is printed even when the team has no VLANs.
        std::cout << "    Virtual Adapters\n";
        PrintVlans(team, 3);
        std::cout << "    Physical Adapters\n";
        for (std::uint32_t m = 0; m < tvvt::MemberCount(team); ++m) {
            const tvvt::AdapterRecord& member = team.members[m];
            // As the tree marks it: a member the driver does not list is not bound, whatever its
            // cable.
            int state = views::IsAdapterInTeamStatus(member.id, team) ? session.ConnectionState(member.id)
                                                                      : views::kAdapterNotBound;
            PrintNode(3, Utf8(FieldText(member.name)), ConnectionName(state), member.id);
        }
    }
    std::cout << "Trevik Adapters\n";
    // A Vlan team takes the place of an adapter line here: its VLANs follow directly at depth 2,
    // with no headings between and without its member list.
    for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t) {
        const tvvt::TeamRecord& team = teams.teams[t];
        if (team.type != tvvt::kTeamVlan) continue;
        PrintNode(1, Utf8(FieldText(team.name)), "Vlan", team.id);
        PrintVlans(team, 2);
    }
    // Walks the whole adapter list once per call and prints those whose maker test equals the
    // argument. Called with true and then false, it puts an adapter in one of the two groups and
    // keeps the list's order inside each group.
    auto adapterLines = [&](bool maker) {
        for (std::uint32_t a = 0; a < adapterCount; ++a) {
            const tvvt::AdapterRecord& adapter = adapters.adapters[a];
            if (tvvt::tvvt_is_maker_adapter(adapter) != maker) continue;
            PrintNode(1, Utf8(FieldText(adapter.name)), ConnectionName(session.ConnectionState(adapter.id)),
                      adapter.id);
        }
    };
    // These lines continue the heading that the Vlan teams above already opened, so this call has
    // to come before the next heading is printed.
    adapterLines(true);
    std::cout << "Other Vendor Adapters\n";
    adapterLines(false);
    return kExitSuccess;
}

// Prints a line and then its children one level deeper by calling itself, so the whole tree comes
// out parent first. The stream is a parameter because StatusOf collects the text in a string
// instead of writing to the terminal.
void PrintLines(std::ostream& out, const std::vector<views::DataLine>& lines, int depth) {
    for (const views::DataLine& line : lines) {
        std::string text = Utf8(line.text);
        // A line of the view may end in a line feed of its own.
        while (!text.empty() && text.back() == '\n') text.pop_back();
        out << std::string(depth * 2, ' ') << text << '\n';
        PrintLines(out, line.children, depth + 1);
    }
}

// Why each member carries no traffic, after its name under "Number of Adapters".
void AnnotateMembers(std::vector<views::DataLine>& status, const views::TeamLive& live) {
    // Changes the lines in place. Child m of the matching line is paired with live member m by
    // position alone, so the view's lines and the live members must stay in the same order.
    for (views::DataLine& line : status) {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test; the count that follows the colon does not matter.
        if (line.text.rfind(u"Number of Adapters:", 0) != 0) continue;
        // Stops at the shorter of the two lists, so a difference in length leaves the remaining
        // lines as they are instead of reading past an end.
        for (std::size_t m = 0; m < line.children.size() && m < live.members.size(); ++m) {
            const auto& verdict = live.members[m].verdict;
            // A member without a verdict, or with an empty reason, keeps its plain name. Otherwise
            // the reason is added in brackets, so "Port 2" with the reason "no link" becomes "Port
            // 2 (no link)".
            if (verdict && !verdict->why.empty()) line.children[m].text += u" (" + verdict->why + u")";
        }
    }
}

// StatusOf fills one of the two fields, depending on its json argument; the other stays empty.
struct NodeStatus {
    nlohmann::ordered_json json;
    std::string text;
};

// Turns a node into a view kind and its gathered inputs, lets BuildNodeData make the three
// sections from them, and then renders those as JSON or as text. Nothing is printed here;
// RunStatus decides where the result goes.
NodeStatus StatusOf(const Node& node, bool json) {
    views::NodeKind kind;
    views::TeamDataInputs inputs;
    switch (node.kind) {
        case Node::Team:
            kind = views::NodeKind::Team;
            inputs = views::GatherTeamData(node.team);
            break;
        case Node::Adapter:
            kind = views::NodeKind::Adapter;
            inputs = views::GatherAdapterData(node.team, node.adapter);
            break;
        // Any kind other than Team or Adapter is treated as a virtual adapter, so kind has a value
        // on every path.
        default:
            kind = views::NodeKind::Virtual;
            inputs = views::GatherVirtualData(node.team, node.virtualAdapter);
            break;
    }
    views::TeamDataSections sections = views::BuildNodeData(kind, inputs);
    std::optional<views::TeamLive> live;
    // Stays empty for VLANs and for an adapter that is in no team. The Team branches below
    // dereference it without a test, so a Team node must come with a non-null team.
    if (node.team != nullptr && kind != views::NodeKind::Virtual) live = views::GatherTeamLive(*node.team);
    // Indexed by the numeric value of NodeKind, with slot 0 left blank. The order of the names
    // must follow the enumeration, so a change to its values needs a change here.
    static const char* kKinds[] = {"", "team", "adapter", "virtual"};
    NodeStatus out;
    if (json) {
        nlohmann::ordered_json& j = out.json;
        j = {{"kind", kKinds[static_cast<int>(kind)]},
             {"id", IdText(node.Id())},
             {"name", Utf8(node.Name())},
             {"caption", Utf8(views::NodeDataCaption(kind))}};
        if (kind == views::NodeKind::Team) {
            nlohmann::ordered_json fields = TeamLiveJson(*live);
            // Copies the live fields to the top level of the object instead of nesting them. The
            // ordered type keeps insertion order, so they come after "caption" and before the
            // sections.
            for (auto it = fields.begin(); it != fields.end(); ++it) j[it.key()] = *it;
        } else {
            nlohmann::ordered_json fields = LinkJson(inputs.adapterStatus, kind == views::NodeKind::Adapter);
            for (auto it = fields.begin(); it != fields.end(); ++it) j[it.key()] = *it;
            // An empty address is written as null, so a reader can tell "no answer" from a text
            // value.
            j["ipv4"] = inputs.ipAddress.empty() ? nlohmann::ordered_json(nullptr)
                                                 : nlohmann::ordered_json(Utf8(inputs.ipAddress));
            if (kind == views::NodeKind::Adapter) {
                j["team"] = node.team != nullptr ? nlohmann::ordered_json(Utf8(FieldText(node.team->name)))
                                                 : nlohmann::ordered_json(nullptr);
                // Both keys are set to null first, so they are present even when the adapter is in
                // no team or is not found among the live members.
                j["state"] = nullptr;
                j["why"] = nullptr;
                if (live)
                    for (const views::MemberLive& m : live->members) {
                        // Matches by id, because the live data covers the whole team and only this
                        // adapter's entry is wanted.
                        if (m.adapter->id != node.adapter->id) continue;
                        nlohmann::ordered_json member = MemberLiveJson(m);
                        j["state"] = member["state"];
                        j["why"] = member["why"];
                    }
            }
        }
        // The sections go out without the bracketed reasons that the text form adds to member
        // names; here an adapter's reason has its own "why" field.
        j["properties"] = LinesJson(sections.properties);
        j["information"] = LinesJson(sections.information);
        j["status"] = LinesJson(sections.status);
        return out;
    }
    // Has to run before the sections are printed below, since it edits the status lines in place.
    if (kind == views::NodeKind::Team) AnnotateMembers(sections.status, *live);
    std::ostringstream text;
    text << Utf8(views::NodeDataCaption(kind)) << ": " << Utf8(node.Name()) << '\n';
    // Pairs each root title with a pointer to its section, so the lines are not copied. The array
    // order is the print order, and a title is printed even when its section is empty.
    const std::pair<const char16_t*, const std::vector<views::DataLine>*> roots[] = {
        {views::kPropertiesRoot, &sections.properties},
        {views::kInformationRoot, &sections.information},
        {views::kStatusRoot, &sections.status}};
    for (const auto& [root, lines] : roots) {
        text << Utf8(root) << '\n';
        PrintLines(text, *lines, 1);
    }
    out.text = text.str();
    return out;
}

// With a name it reports that one node; without a name it reports the teams that are not Vlan
// teams. The node list is built first, so both output forms work from the same selection.
int RunStatus(Session& session, const Args& args) {
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    std::vector<Node> nodes;
    if (!args.positional.empty()) {
        // Puts exactly one node in the list, which is what the JSON branch relies on when it takes
        // nodes[0].
        nodes.push_back(
            Resolve(args.positional[0], AllNodes(session.teams(), session.adapters()), "team, adapter or VLAN"));
    } else {
        // Every team the tab lists under Teams.
        const tvvt::TeamsList& teams = session.teams();
        for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t) {
            if (teams.teams[t].type == tvvt::kTeamVlan) continue;
            Node node;
            node.kind = Node::Team;
            // The node keeps a pointer into the session's team list, so that list must stay in
            // place until StatusOf has run for every node.
            node.team = &teams.teams[t];
            nodes.push_back(node);
        }
    }
    if (session.json()) {
        // The shape depends on the command line, not on how many nodes there are: a named node is
        // a bare object, while the unnamed form is wrapped in "teams", which is an empty array
        // when there are no teams.
        if (!args.positional.empty()) {
            session.PrintJson(StatusOf(nodes[0], true).json);
        } else {
            nlohmann::ordered_json all = {{"teams", nlohmann::ordered_json::array()}};
            for (const Node& node : nodes) all["teams"].push_back(StatusOf(node, true).json);
            session.PrintJson(all);
        }
        return kExitSuccess;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The blank line goes between nodes, not before the first: three teams give two blank
        // lines.
        if (i > 0) std::cout << '\n';
        std::cout << StatusOf(nodes[i], false).text;
    }
    return kExitSuccess;
}

}  // namespace

void AddListCommands(std::vector<Command>& commands) {
    commands.push_back({"list",
                        "list",
                        "show teams, their members and VLANs, and the adapters",
                        "Lists the teams with their VLANs (Virtual Adapters) and members (Physical Adapters),\n"
                        "then the maker's adapters (with the VLANs of adapters in no team under them) and\n"
                        "the other vendors' adapters, as the tab's left tree shows them. An adapter's state is\n"
                        "connected, media-disconnected, not-usable or not-present; a member the teaming driver\n"
                        "does not list is not-bound.\n"
                        "With --json: {\"teams\": [...], \"adapters\": [...]}, every team of the machine (Vlan\n"
                        "teams of type 4 included) and the adapters that are in no team.",
                        {},
                        {"zvteam list", "zvteam --json list"},
                        0,
                        0,
                        RunList});
    // The two numbers before the handler are 0 and 1, since the name is optional, where list has 0
    // and 0 because it takes none.
    commands.push_back(
        {"status",
         "status [TEAM|ADAPTER|VLAN]",
         "show what the Team Data view shows for a node",
         "Shows the node's Properties, Information and Status lines, with the texts of the\n"
         "Team Data view: advanced properties, configuration, and the live link, traffic,\n"
         "LACP and aggregation status the teaming driver reports; after a member's name, why\n"
         "it carries no traffic. Without a name, every team.\n"
         "With --json: {\"kind\", \"id\", \"name\", \"caption\", live fields, \"properties\",\n"
         "\"information\", \"status\"}, each section an array of {\"text\", [\"value\"], \"children\"};\n"
         "a team has type, activeAdapters, lacp and members (link, speedMbps, duplex, state, why),\n"
         "an adapter link, speedMbps, duplex, bytesSent, bytesReceived, ipv4 (null: not answered).\n"
         "Without a name: {\"teams\": [...]}.",
         {},
         {"zvteam status \"Team - 1\"", "zvteam status \"Trevik Gigabit Server Adapter #1\" --json",
          "zvteam status --json"},
         0,
         1,
         RunStatus});
}

}  // namespace zvcli
