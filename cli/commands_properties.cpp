// properties and set-property: a team's or an adapter's advanced properties.
#include <iostream>
#include <memory>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/lookup.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

namespace zvcli {

namespace {

using tvvt::FieldText;

// Finds the descriptor for a property id, or nullptr if the table has none, which callers must
// check. The count is cut to kMaxProperties so that a larger one cannot lead past the end of the
// array.
const tvvt::PropertyDescriptor* Describe(const tvvt::PropertyTable& table, std::uint32_t id) {
    std::uint32_t count = table.count < tvvt::kMaxProperties ? table.count : tvvt::kMaxProperties;
    for (std::uint32_t i = 0; i < count; ++i)
        if (table.descriptors[i].id == id) return &table.descriptors[i];
    return nullptr;
}

int RunProperties(Session& session, const Args& args) {
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    std::vector<Node> candidates = Teams(session.teams());
    std::vector<Node> adapters = Adapters(session.teams(), session.adapters(), true);
    // Teams and adapters go into one list, so a single name is looked up among both; the node's
    // kind then says which call to make.
    candidates.insert(candidates.end(), adapters.begin(), adapters.end());
    Node node = Resolve(args.positional[0], candidates, "team or adapter");
    auto values = std::make_unique<tvvt::PropertyValues>();
    auto table = std::make_unique<tvvt::PropertyTable>();
    // The team call fills the values and the table together. The adapter call fills only the
    // values, so the table is fetched separately below, and only if the first call succeeded.
    tvvt::ResultCode r = node.kind == Node::Team ? tvvt::tvvt_get_team_properties(node.team, values.get(), table.get())
                                                 : tvvt::tvvt_get_adapter_properties(node.adapter, values.get());
    if (r == tvvt::TVVT_SUCCESS && node.kind != Node::Team) r = tvvt::tvvt_get_property_table(table.get());
    if (r != tvvt::TVVT_SUCCESS) return session.Finish(r);

    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // The same limit as in Describe, here for the array of values.
    std::uint32_t count = values->count < tvvt::kMaxProperties ? values->count : tvvt::kMaxProperties;
    for (std::uint32_t i = 0; i < count; ++i) {
        const tvvt::PropertyValue& v = values->values[i];
        const tvvt::PropertyDescriptor* d = Describe(*table, v.id);
        // These five keys are present for each property; without a descriptor the name is an empty
        // string. The default and the range are added only when a descriptor is found, so a reader
        // of the JSON must allow for their absence.
        nlohmann::ordered_json entry = {{"id", v.id},
                                        {"keyword", Utf8(FieldText(v.keyword))},
                                        {"name", d && d->displayName ? Utf8(d->displayName) : ""},
                                        {"value", v.value},
                                        {"text", PropertyValueText(v.id, v.value)}};
        if (d) {
            entry["default"] = d->defaultValue;
            entry["minimum"] = d->minimum;
            entry["maximum"] = d->maximum;
        }
        // A value 1 with the text Enabled, a range of 0 to 1 and a default of 1 prints as "KEYWORD
        // = 1 (Enabled)  NAME, 0 to 1, default 1". Without a text the parentheses go, and without
        // a descriptor the line ends after them.
        if (!session.json()) {
            std::string text = entry["text"];
            std::cout << entry["keyword"].get<std::string>() << " = " << v.value
                      << (text.empty() ? "" : " (" + text + ")");
            if (d)
                std::cout << "  " << entry["name"].get<std::string>() << ", " << d->minimum << " to " << d->maximum
                          << ", default " << d->defaultValue;
            std::cout << '\n';
        }
        // The entry is moved away here, so the printing above has to come first.
        list.push_back(std::move(entry));
    }
    if (session.json())
        session.PrintJson({{"id", IdText(node.Id())}, {"name", Utf8(node.Name())}, {"properties", list}});
    return kExitSuccess;
}

// Reads the team's current values, changes the named ones in that copy and sends the whole set
// back; this is how the properties not named keep their values.
int RunSetProperty(Session& session, const Args& args) {
    // The first positional is the team and the rest are assignments. The iterator arithmetic needs
    // at least one positional; the command's entry below asks for two.
    std::vector<std::string> assignments(args.positional.begin() + 1, args.positional.end());
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    // The Node that Resolve returns is a temporary, but the record it points to belongs to the
    // session's list, so the reference stays usable afterwards.
    const tvvt::TeamRecord& team = *Resolve(args.positional[0], Teams(session.teams()), "team").team;
    auto values = std::make_unique<tvvt::PropertyValues>();
    auto table = std::make_unique<tvvt::PropertyTable>();
    if (tvvt::ResultCode r = tvvt::tvvt_get_team_properties(&team, values.get(), table.get()); r != tvvt::TVVT_SUCCESS)
        return session.Finish(r);
    // Edits the values in place, with the table for the descriptors and the team's type for rules
    // that depend on it, such as the Failsafe-only property named in the help.
    ApplyPropertyAssignments(assignments, *table, team.type, *values);
    session.About({.team = team.id});
    tvvt::ResultCode result = tvvt::tvvt_set_team_properties(&team, values.get());
    // A required reboot counts as done: the change was made and takes full effect later.
    if (result == tvvt::TVVT_SUCCESS || result == tvvt::TVVT_REBOOT_REQUIRED)
        session.Say("Set the properties of team \"" + Utf8(FieldText(team.name)) + "\"");
    return session.FinishChange(result,
                                "the properties of team \"" + Utf8(FieldText(team.name)) + "\" were not changed");
}

}  // namespace

void AddPropertyCommands(std::vector<Command>& commands) {
    commands.push_back({"properties",
                        "properties TEAM|ADAPTER",
                        "show a team's or an adapter's advanced properties",
                        "Lists each advanced property: keyword, value (and its text), display name, range and\n"
                        "default. With --json: {\"id\", \"name\", \"properties\": [{\"id\", \"keyword\", "
                        "\"name\",\n"
                        "\"value\", \"text\", \"default\", \"minimum\", \"maximum\"}]}.",
                        {},
                        {"zvteam properties Uplink", "zvteam properties \"Trevik Gigabit Server Adapter #1\" --json"},
                        1,
                        1,
                        RunProperties});
    commands.push_back({"set-property",
                        "set-property TEAM KEYWORD=VALUE [KEYWORD=VALUE ...]",
                        "change a team's advanced properties",
                        "Sets advanced properties of a team; the others keep their values. VALUE is a number\n"
                        "within the property's range or its text (Enabled, Disabled, RX and TX Enabled, ...).\n"
                        "TCP Connection Offload (*TCPConnectionOffloadIPv4) can be enabled on Failsafe teams "
                        "only.",
                        {},
                        {"zvteam set-property Uplink *JumboPacket=9014 \"*IPChecksumOffloadIPv4=RX and TX "
                         "Enabled\""},
                        2,
                        SIZE_MAX,
                        RunSetProperty});
}

}  // namespace zvcli
