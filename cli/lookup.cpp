/*
 * Finds the one team, adapter or VLAN that a command-line text means. The list builders wrap
 * records in Nodes, and Resolve searches such a list by GUID or exact name, then by adapter
 * number, and otherwise throws a UsageError that helps the user choose. Nodes point into the
 * caller's records, so those must outlive them. Numbers work only once SetAdapterNumbering has
 * stored a function, which is shared by the whole process.
 */
#include "cli/lookup.h"

#include <functional>

#include "cli/args.h"
#include "platform/guid.h"
#include "platform/safe_open.h"
#include "platform/text.h"
#include "tvvtapi/record_lookup.h"

namespace zvcli {

using tvvt::FieldText;

std::string Utf8(std::u16string_view text) {
    return win::Utf16ToUtf8(text);
}
std::string IdText(const win::GUID& id) {
    return win::GuidToUtf8(id);
}

// Which pointer is read depends on kind, so that pointer must be set; the result refers into the
// record itself.
const win::GUID& Node::Id() const {
    switch (kind) {
        case Team:
            return team->id;
        case Adapter:
            return adapter->id;
        case Virtual:
            return virtualAdapter->id;
    }
    return win::GUID_NULL;
}

std::u16string Node::Name() const {
    switch (kind) {
        case Team:
            return std::u16string(FieldText(team->name));
        case Adapter:
            return std::u16string(FieldText(adapter->name));
        case Virtual:
            return std::u16string(FieldText(virtualAdapter->name));
    }
    return {};
}

// A Virtual node needs its team set as well, since the team's name is read unchecked; for an
// adapter, a null team just leaves the team out of the text.
std::string Node::Describe() const {
    std::string text = '"' + Utf8(Name()) + "\" " + IdText(Id());
    switch (kind) {
        case Team:
            return text + " (team)";
        case Adapter:
            return text +
                   (team != nullptr ? " (adapter in team \"" + Utf8(FieldText(team->name)) + "\")" : " (adapter)");
        case Virtual:
            return text + " (VLAN of team \"" + Utf8(FieldText(team->name)) + "\")";
    }
    return text;
}

namespace {

std::function<std::vector<win::GUID>()> g_adapterNumbering;

// Folds only A to Z, so names that differ in the case of an accented letter still count as
// different.
std::u16string Folded(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// "3": the third present adapter of the machine, when no name is "3".
const Node* ByNumber(const std::string& text, const std::vector<Node>& candidates) {
    // Three digits at most keep stoul within range, and testing for an empty function first avoids
    // calling one that was never set.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
        !g_adapterNumbering)
        return nullptr;
    // Numbers start at 1: "3" takes order[2], and 0 or a number past the end finds nothing.
    std::size_t n = std::stoul(text);
    std::vector<win::GUID> order = g_adapterNumbering();
    if (n < 1 || n > order.size()) return nullptr;
    for (const Node& node : candidates)
        if (node.kind == Node::Adapter && node.Id() == order[n - 1]) return &node;
    return nullptr;
}

}  // namespace

void SetAdapterNumbering(std::function<std::vector<win::GUID>()> numbering) {
    g_adapterNumbering = std::move(numbering);
}

Node Resolve(const std::string& text, const std::vector<Node>& candidates, const std::string& what) {
    std::optional<win::GUID> id;
    // A braced text that does not parse as a GUID leaves id empty and is then looked up as a name.
    if (text.starts_with("{")) id = win::GuidFromUtf8(text);
    std::u16string name = win::Utf8ToUtf16(text);
    std::vector<const Node*> matches;
    for (const Node& node : candidates)
        if (id ? node.Id() == *id : node.Name() == name) matches.push_back(&node);
    // One record can stand for one thing twice (a member found both by name and in its team).
    if (matches.size() > 1) {
        // Entries merge only if all share id and kind; two adapters with the same name keep their
        // separate ids and stay ambiguous.
        bool same = true;
        for (const Node* m : matches) same = same && m->Id() == matches[0]->Id() && m->kind == matches[0]->kind;
        if (same) matches.erase(matches.begin() + 1, matches.end());
    }
    if (matches.size() == 1) return *matches[0];
    if (matches.empty() && !id)
        if (const Node* numbered = ByNumber(text, candidates)) return *numbered;
    std::string message;
    if (matches.empty() && !id) {
        // A name that differs only in case: offer it rather than every candidate.
        std::vector<const Node*> near;
        // The hint needs a single distinct id: with teams "Uplink" and "UPLINK", asking for
        // "uplink" finds two and falls through to the full list.
        for (const Node& node : candidates)
            if (Folded(node.Name()) == Folded(name) && (near.empty() || near.front()->Id() != node.Id()))
                near.push_back(&node);
        if (near.size() == 1)
            throw UsageError("no " + what + " \"" + win::EscapeControls(text) + "\"; did you mean \"" +
                             Utf8(near.front()->Name()) + "\"?");
    }
    if (matches.empty()) {
        message = "no " + what + " is named '" + win::EscapeControls(text) + "'";
        if (candidates.empty()) throw UsageError(message + "; there is none");
        message += "; candidates:";
        for (const Node& node : candidates) message += "\n  " + node.Describe();
    } else {
        message = "'" + win::EscapeControls(text) + "' names more than one " + what + "; give its id:";
        for (const Node* node : matches) message += "\n  " + node->Describe();
    }
    throw UsageError(message);
}

std::vector<Node> Teams(const tvvt::TeamsList& teams) {
    std::vector<Node> nodes;
    for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t) nodes.push_back({Node::Team, &teams.teams[t]});
    return nodes;
}

std::vector<Node> MembersOf(const tvvt::TeamRecord& team) {
    std::vector<Node> nodes;
    for (std::uint32_t m = 0; m < tvvt::MemberCount(team); ++m)
        nodes.push_back({Node::Adapter, &team, &team.members[m]});
    return nodes;
}

std::vector<Node> VlansOf(const tvvt::TeamRecord& team) {
    std::vector<Node> nodes;
    // The adapter slot is filled with nullptr because the fields are set by position.
    for (std::uint32_t v = 0; v < tvvt::VirtualCount(team); ++v)
        nodes.push_back({Node::Virtual, &team, nullptr, &team.virtuals[v]});
    return nodes;
}

std::vector<Node> Adapters(const tvvt::TeamsList& teams, const tvvt::AdaptersList& adapters, bool members) {
    std::vector<Node> nodes;
    std::uint32_t count = adapters.count < tvvt::kMaxAdapters ? adapters.count : tvvt::kMaxAdapters;
    for (std::uint32_t a = 0; a < count; ++a) nodes.push_back({Node::Adapter, nullptr, &adapters.adapters[a]});
    if (members) {
        for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t) {
            // These nodes carry their team, unlike those from the adapters list; where an adapter
            // is in both, Resolve keeps the earlier node, the one without a team.
            std::vector<Node> m = MembersOf(teams.teams[t]);
            nodes.insert(nodes.end(), m.begin(), m.end());
        }
    }
    return nodes;
}

std::vector<Node> AllNodes(const tvvt::TeamsList& teams, const tvvt::AdaptersList& adapters) {
    std::vector<Node> nodes = Teams(teams);
    for (std::uint32_t t = 0; t < tvvt::TeamCount(teams); ++t) {
        const tvvt::TeamRecord& team = teams.teams[t];
        std::vector<Node> vlans = VlansOf(team);
        nodes.insert(nodes.end(), vlans.begin(), vlans.end());
        // The adapter of a Vlan team is shown as that team, so its name means the team.
        if (team.type == tvvt::kTeamVlan) continue;
        std::vector<Node> members = MembersOf(team);
        nodes.insert(nodes.end(), members.begin(), members.end());
    }
    // Members are left out here because the loop has added them; asking for them again would also
    // bring back the adapters of Vlan teams.
    std::vector<Node> unteamed = Adapters(teams, adapters, false);
    nodes.insert(nodes.end(), unteamed.begin(), unteamed.end());
    return nodes;
}

}  // namespace zvcli
