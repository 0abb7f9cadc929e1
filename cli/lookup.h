// Naming teams, adapters and VLANs on the command line: an exact name or a braced GUID; an
// adapter also by its number.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tvvtapi/records.h"

namespace zvcli {

struct Node {
    enum Kind { Team, Adapter, Virtual } kind;
    const tvvt::TeamRecord* team = nullptr;  // the node's team; none for an adapter in no team
    const tvvt::AdapterRecord* adapter = nullptr;
    const tvvt::VirtualRecord* virtualAdapter = nullptr;

    const win::GUID& Id() const;
    std::u16string Name() const;
    // "Team 1 {…}" with what kind of thing it is, for lists of candidates.
    std::string Describe() const;
};

// The one candidate that `text` names; a UsageError that lists the candidates when none or
// several do. `what` says what was looked for ("team", "adapter", ...).
Node Resolve(const std::string& text, const std::vector<Node>& candidates, const std::string& what);

// The present adapters of the machine in its order, for naming an adapter by its number ("3", as
// `zvsim show` numbers them) when no name matches. Asked only when a number is given.
void SetAdapterNumbering(std::function<std::vector<win::GUID>()> numbering);

// Candidate lists from the library's lists.
std::vector<Node> Teams(const tvvt::TeamsList& teams);
// The adapters of the adapters list and, with `members`, every team's members.
std::vector<Node> Adapters(const tvvt::TeamsList& teams, const tvvt::AdaptersList& adapters, bool members);
std::vector<Node> MembersOf(const tvvt::TeamRecord& team);
std::vector<Node> VlansOf(const tvvt::TeamRecord& team);
// Every node the tab's left tree shows, and every team member by id.
std::vector<Node> AllNodes(const tvvt::TeamsList& teams, const tvvt::AdaptersList& adapters);

std::string Utf8(std::u16string_view text);
std::string IdText(const win::GUID& id);

}  // namespace zvcli
