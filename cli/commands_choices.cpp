// choices: what the Create Team dialog offers for a set of adapters, for front ends that show it
// without its window (the Cockpit page). The rules are the dialog's own, from forms/.
#include <iostream>
#include <memory>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/lookup.h"
#include "forms/eligibility.h"
#include "forms/mac_text.h"
#include "forms/numbers.h"
#include "forms/removal.h"
#include "forms/restore_form.h"
#include "forms/team_choices.h"
#include "forms/team_name.h"
#include "platform/text.h"
#include "tvvtapi/adapter_kind.h"
#include "tvvtapi/custom_settings.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"
#include "views/connection_state.h"

namespace zvcli {

namespace {

using tvvt::FieldText;

// The word for the one choice that matters to the type: failback for a Failsafe team, distribution
// for the others. Buttons and proposals both go through here, so a front end can match a proposed
// word to a button's "value".
std::string ChoiceWord(std::uint32_t type, const forms::TeamChoices& c) {
    return type == tvvt::kTeamFailsafe ? WordOf(FailbackWords(), c.failbackType)
                                       : WordOf(DistributionWords(), c.distributionType);
}

// Builds the JSON for one team type: its buttons, the proposed choice, the failback words that
// take a delay, and a refusal or null for each adapter. RunChoices calls it once per type with the
// same members and facts.
nlohmann::ordered_json TypeChoices(std::uint32_t type, const std::vector<const tvvt::AdapterRecord*>& members,
                                   const tvvt::AdaptersList& adapters, std::uint32_t adapterCount,
                                   const forms::EligibilityFacts& baseFacts) {
    forms::ChoiceTexts texts = forms::ChoiceTextsFor(type);
    nlohmann::ordered_json buttons = nlohmann::ordered_json::array();
    for (int b = 0; b < 3; ++b) {
        // Each button's choice comes from its place, 0 to 2, and the same place picks its text, so
        // the two must keep one order.
        forms::TeamChoices c = forms::ChoiceOfButton(type, b);
        // Only the distribution group's "None" can be off.
        bool enabled = type == tvvt::kTeamFailsafe || ChoiceWord(type, c) != "none" || forms::NoneButtonEnabled(type);
        buttons.push_back({{"value", ChoiceWord(type, c)}, {"text", Utf8(texts.buttons[b])}, {"enabled", enabled}});
    }
    forms::EligibilityFacts facts = baseFacts;
    // The permission for converged adapters counts only for link aggregation types. The facts are
    // copied first, so clearing it for one type does not affect the next.
    facts.allowCnaIn8023ad = forms::IsLinkAggregation(type) && baseFacts.allowCnaIn8023ad;
    // As the dialog checks them one after the other: a member by its place among the members
    // given, any other adapter as one more.
    nlohmann::ordered_json refusals = nlohmann::ordered_json::object();
    for (std::uint32_t a = 0; a < adapterCount; ++a) {
        const tvvt::AdapterRecord& adapter = adapters.adapters[a];
        // The number passed to the check is how many adapters are taken to be checked before this
        // one. With two members given, the first is tested with 0, the second with 1 and any other
        // adapter with 2.
        std::uint32_t checked = static_cast<std::uint32_t>(members.size());
        // Members are recognised by address, not by id, so they must point into this same adapter
        // list. A copied record would be counted as one more adapter.
        for (std::size_t m = 0; m < members.size(); ++m)
            if (members[m] == &adapter) checked = static_cast<std::uint32_t>(m);
        const char16_t* refusal = forms::CheckEligibility(adapter, type, checked, facts);
        // Each adapter in the list gets a key, with null when nothing refuses it. The text output
        // of RunChoices relies on the key being there.
        refusals[IdText(adapter.id)] = refusal ? nlohmann::ordered_json(Utf8(refusal)) : nlohmann::ordered_json();
    }
    nlohmann::ordered_json delayWith = nlohmann::ordered_json::array();
    for (const auto& [word, value] : FailbackWords())
        if (forms::DelayApplies(type, value)) delayWith.push_back(word);
    // Both proposals are given because this function does not know whether a preferred primary is
    // available; the reader picks one by looking at the primary candidates.
    return {{"type", TeamTypeJson(type)},
            {"typeName", TeamTypeName(type)},
            {"group", Utf8(texts.group)},
            {"buttons", buttons},
            {"proposed",
             {{"withoutPrimary", ChoiceWord(type, forms::CreateChoices(type, false))},
              {"withPrimary", ChoiceWord(type, forms::CreateChoices(type, true))}}},
            {"delayWith", delayWith},
            {"lacpMode", type == tvvt::kTeam8023adDynamic},
            {"refusals", refusals}};
}

// Gathers the members, types and facts, builds one JSON document from them, and then prints either
// that document or a short text drawn from it. Both outputs therefore rest on the same answers.
int RunChoices(Session& session, const Args& args) {
    int exit = kExitSuccess;
    // When the refresh fails, Refresh has put the exit status in `exit`, and the lists must not be
    // used.
    if (!session.Refresh(exit)) return exit;
    const tvvt::AdaptersList& adapters = session.adapters();
    // The count is held to the array's capacity, so the loops over adapters stay within the
    // record.
    std::uint32_t adapterCount = adapters.count < tvvt::kMaxAdapters ? adapters.count : tvvt::kMaxAdapters;
    // Only adapters in no team can be chosen, as in the dialog's list.
    std::vector<Node> candidates = Adapters(session.teams(), adapters, false);
    std::vector<const tvvt::AdapterRecord*> members;
    for (const std::string& text : args.List("--member")) {
        const tvvt::AdapterRecord* adapter = Resolve(text, candidates, "adapter in no team").adapter;
        // Comparing the resolved records rather than the typed texts also catches an adapter given
        // once by name and once by id or number.
        for (const tvvt::AdapterRecord* m : members)
            if (m == adapter) throw UsageError("adapter \"" + text + "\" is given twice");
        members.push_back(adapter);
    }
    // With --type the list has one entry; without it, it has each known type in the order of
    // TeamTypeWords, which is also the order of the output.
    std::vector<std::uint32_t> types;
    if (auto type = args.Value("--type"))
        types.push_back(ParseChoice("--type", *type, TeamTypeWords()));
    else
        for (const auto& [word, value] : TeamTypeWords()) types.push_back(value);

    tvvt::CustomSettings settings{};
    // If the settings cannot be read, the CNA permission counts as off and the command goes on.
    bool allowCna = tvvt::tvvt_get_custom_settings(&settings) == tvvt::TVVT_SUCCESS && settings.allow8023adOverCna != 0;
    forms::EligibilityFacts facts;
    facts.driverVersionOk = tvvt::tvvt_driver_version_ok();
    facts.allowCnaIn8023ad = allowCna;

    nlohmann::ordered_json primaries = nlohmann::ordered_json::array();
    nlohmann::ordered_json macs = nlohmann::ordered_json::array();
    for (const tvvt::AdapterRecord* m : members) {
        // A member can be proposed as preferred primary only if it is a maker adapter and its
        // connection is enabled. An empty list is a normal result and selects the "withoutPrimary"
        // proposal in the text output.
        if (tvvt::tvvt_is_maker_adapter(*m) && views::IsAdapterEnabled(session.netshell(), m->id))
            primaries.push_back({{"id", IdText(m->id)}, {"name", Utf8(FieldText(m->name))}});
        // A member without a permanent address text is left out, so this list can be shorter than
        // the member list and must be matched by adapter id, not by position.
        if (std::optional<std::u16string> mac = forms::PermanentMacText(*m))
            macs.push_back({{"adapter", IdText(m->id)}, {"mac", Utf8(*mac)}});
    }
    // The texts of each property's values, for a list to choose from (numbers have none).
    nlohmann::ordered_json valueTexts = nlohmann::ordered_json::object();
    auto table = std::make_unique<tvvt::PropertyTable>();
    // When the property table cannot be read, "propertyValues" stays an empty object and the rest
    // of the document is still given.
    if (tvvt::tvvt_get_property_table(table.get()) == tvvt::TVVT_SUCCESS) {
        std::uint32_t count = table->count < tvvt::kMaxProperties ? table->count : tvvt::kMaxProperties;
        for (std::uint32_t i = 0; i < count; ++i) {
            const tvvt::PropertyDescriptor& d = table->descriptors[i];
            // Skips reversed ranges and those too wide for a list. A range of 0 to 16, with 17
            // values, is still looked at; 0 to 17 is not.
            if (d.maximum < d.minimum || d.maximum - d.minimum > 16) continue;
            nlohmann::ordered_json texts = nlohmann::ordered_json::array();
            for (std::uint32_t v = d.minimum; v <= d.maximum; ++v) {
                std::string text = PropertyValueText(d.id, v);
                // A value whose text is empty or just its own number has no real text, and one
                // such value ends the search for this property.
                if (text.empty() || text == std::to_string(v)) break;
                texts.push_back({{"value", v}, {"text", text}});
            }
            // The texts are kept only when the whole range has them. For a range of 0 to 3 that
            // means four entries; if the loop stopped after two, the property is left out and a
            // front end treats it as a number.
            if (texts.size() == d.maximum - d.minimum + 1) valueTexts[std::to_string(d.id)] = texts;
        }
    }
    nlohmann::ordered_json typeList = nlohmann::ordered_json::array();
    for (std::uint32_t type : types) typeList.push_back(TypeChoices(type, members, adapters, adapterCount, facts));
    nlohmann::ordered_json document = {{"defaultName", Utf8(forms::DefaultTeamName(session.teams()))},
                                       {"allow8023adOverCna", allowCna},
                                       {"primaryCandidates", primaries},
                                       {"macAddresses", macs},
                                       {"types", typeList},
                                       {"propertyValues", valueTexts},
                                       {"questions",
                                        {{"deleteTeam", "This operation cannot be undone. Proceed?"},
                                         {"restore", Utf8(forms::RestoreQuestionText())},
                                         {"allowCna", Utf8(forms::AllowCnaQuestionText())}}}};
    if (session.json()) {
        session.PrintJson(document);
        return kExitSuccess;
    }
    std::cout << "Default name: " << document["defaultName"].get<std::string>() << '\n';
    for (const auto& t : document["types"]) {
        // With at least one primary candidate among the members, the line shows what is proposed
        // with a preferred primary, otherwise what is proposed without one.
        std::cout << t["typeName"].get<std::string>() << ": " << t["group"].get<std::string>() << ", proposed "
                  << t["proposed"][primaries.empty() ? "withoutPrimary" : "withPrimary"].get<std::string>() << '\n';
        for (std::uint32_t a = 0; a < adapterCount; ++a) {
            // `t` is const, and a const lookup of an absent key is undefined in this JSON library.
            // It holds here because TypeChoices wrote a key for each of the same adapterCount
            // adapters.
            const auto& refusal = t["refusals"][IdText(adapters.adapters[a].id)];
            if (!refusal.is_null())
                std::cout << "  " << Utf8(FieldText(adapters.adapters[a].name)) << ": " << refusal.get<std::string>()
                          << '\n';
        }
    }
    return kExitSuccess;
}

// What removing a member or a VLAN leads to, with the tab's question or refusal.
int RunRemoval(Session& session, const Args& args) {
    int exit = kExitSuccess;
    if (!session.Refresh(exit)) return exit;
    const tvvt::TeamRecord& team = *Resolve(args.positional[0], Teams(session.teams()), "team").team;
    // Members and VLANs go into one list, so the second argument may name either. It is looked up
    // within this team only, and a name from another team is not found.
    std::vector<Node> parts = MembersOf(team);
    std::vector<Node> vlans = VlansOf(team);
    parts.insert(parts.end(), vlans.begin(), vlans.end());
    Node part = Resolve(args.positional[1], parts, "member or VLAN of " + Utf8(FieldText(team.name)));
    std::string outcome = "remove";
    const char16_t* text = nullptr;
    // A VLAN has two outcomes: it is removed, with no text, or the whole team goes and the text is
    // the question to ask. Unlike a member, it has no "refused" outcome.
    if (part.kind == Node::Virtual) {
        if (forms::VirtualRemovalDeletesTeam(team)) {
            outcome = "deletes-team";
            text = forms::kDeleteTeamForVirtualQuestion;
        }
    } else {
        // The text is fetched for each member outcome and may be null, which the output turns into
        // JSON null or leaves off the line.
        forms::MemberRemoval removal = forms::CheckMemberRemoval(team, *part.adapter);
        text = forms::MemberRemovalText(removal);
        // Anything other than a plain removal or the loss of the team counts as a refusal, so a
        // new MemberRemoval value would be reported as "refused" until it is given a case here.
        if (removal == forms::MemberRemoval::DeletesTeam)
            outcome = "deletes-team";
        else if (removal != forms::MemberRemoval::Remove)
            outcome = "refused";
    }
    nlohmann::ordered_json document = {{"team", IdText(team.id)},
                                       {"id", IdText(part.Id())},
                                       {"name", Utf8(part.Name())},
                                       {"removal", outcome},
                                       {"text", text ? nlohmann::ordered_json(Utf8(text)) : nlohmann::ordered_json()}};
    if (session.json())
        session.PrintJson(document);
    else
        std::cout << outcome << (text ? ": " + Utf8(text) : std::string()) << '\n';
    // The exit status is success even for "refused", because the command answered the question;
    // callers must read the outcome.
    return kExitSuccess;
}

}  // namespace

void AddChoiceCommands(std::vector<Command>& commands) {
    // The two numbers before the function are the least and most positional arguments. This
    // command takes none, since adapters come through --member.
    commands.push_back({"choices",
                        "choices [--type TYPE] [--member ADAPTER ...]",
                        "what Create Team offers for a set of adapters",
                        "Shows what the Create Team dialog offers when the given adapters are checked: the\n"
                        "default name, for each team type the failback or distribution buttons and what is\n"
                        "proposed, why an adapter in no team cannot be checked (null when it can), the\n"
                        "preferred primary candidates and the members' own MAC addresses. Changes nothing.",
                        {{"--type", OptionKind::Value, "TYPE", "only this team type"},
                         {"--member", OptionKind::List, "ADAPTER", "an adapter already checked"}},
                        {"zvteam --json choices --member \"Trevik Gigabit Server Adapter #1\""},
                        0,
                        0,
                        RunChoices});
    // Both limits are 2 because RunRemoval reads positional[0] and positional[1] without testing
    // the size.
    commands.push_back({"removal",
                        "removal TEAM ADAPTER|VLAN",
                        "what removing a member or a VLAN would lead to",
                        "Says whether the tab removes the member or VLAN (remove), deletes the whole team after\n"
                        "its question (deletes-team) or refuses (refused), with the question's or refusal's\n"
                        "text. Changes nothing. With --json: {\"team\", \"id\", \"name\", \"removal\", \"text\"}.",
                        {},
                        {"zvteam --json removal Uplink \"Trevik Gigabit Server Adapter #1\""},
                        2,
                        2,
                        RunRemoval});
}

}  // namespace zvcli
