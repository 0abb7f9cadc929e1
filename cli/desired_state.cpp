#include "cli/desired_state.h"

#include <algorithm>
#include <memory>
#include <set>

#include "cli/args.h"
#include "cli/command_support.h"
#include "cli/records_json.h"
#include "cli/yaml_document.h"
#include "forms/eligibility.h"
#include "forms/numbers.h"
#include "forms/team_name.h"
#include "options/json_text.h"
#include "options/team_types.h"
#include "platform/text.h"
#include "tvvtapi/team_params.h"
#include "tvvtapi/tvvtapi.h"

namespace zvcli::desired {

namespace {

using nlohmann::json;

// The document's type words are the general ones plus "vlan". Both the reader and TypeWord use
// this list, so a type written by an export is read back as the same number. It is built once, on
// the first call.
const Words<std::uint32_t>& DocumentTypeWords() {
    static const Words<std::uint32_t> words = [] {
        Words<std::uint32_t> w = TeamTypeWords();
        w.push_back({"vlan", tvvt::kTeamVlan});
        return w;
    }();
    return words;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Reads one object's fields, refusing any it does not know.
class Fields {
public:
    // Holds references to the object and the problem list, so both must outlive the reader.
    // `where` is copied and is put in front of each refusal made through Refuse.
    Fields(const json& object, std::string where, std::vector<Problem>& problems)
        : object_(object), where_(std::move(where)), problems_(problems) {}

    // Records the refusal and returns; it does not stop the reading. The caller goes on with a
    // default, so one pass can report several faults of the same object.
    void Refuse(const std::string& text, tvvt::ResultCode code = tvvt::TVVT_E_CONFIG_PARAMETERS) {
        problems_.push_back({where_, code, text});
    }
    // The field, if present and not null; records that it is known.
    const json* Get(const std::string& name) {
        // Marked as known before the lookup, so asking for a field is enough to keep RefuseUnknown
        // from refusing it, even where its value is then unused. A field given as null counts as
        // absent.
        known_.insert(name);
        auto found = object_.find(name);
        return found == object_.end() || found->is_null() ? nullptr : &*found;
    }
    // Nothing comes back both for an absent field and for one that was refused. A caller that must
    // tell them apart asks Get as well, as ReadTeam does before it says that a name is missing.
    std::optional<std::string> String(const std::string& name) {
        const json* v = Get(name);
        if (v == nullptr) return std::nullopt;
        if (!v->is_string()) {
            Refuse(name + ": is not a text");
            return std::nullopt;
        }
        return v->get<std::string>();
    }
    // A whole number; `max` completes the refusal's text ("failbackDelay: a whole number from 0 to 299").
    std::optional<std::uint32_t> Number(const std::string& name, std::optional<std::uint32_t> max = std::nullopt) {
        const json* v = Get(name);
        if (v == nullptr) return std::nullopt;
        // A fraction such as 3.0 is not an integer to the JSON library and is refused. An integer
        // stored as signed passes when it is not negative, so 5 is taken in either form and -1 is
        // refused. The range up to `max` is left to the caller.
        if (!v->is_number_integer() ||
            (v->is_number_integer() && !v->is_number_unsigned() && v->get<std::int64_t>() < 0)) {
            Refuse(name + ": a whole number from 0" + (max ? " to " + std::to_string(*max) : std::string()));
            return std::nullopt;
        }
        std::uint64_t n = v->get<std::uint64_t>();
        // Checked in 64 bits before the cast, which would otherwise wrap: 4294967296 would become
        // 0.
        if (n > UINT32_MAX) {
            Refuse(name + ": " + std::to_string(n) + " is too large");
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(n);
    }
    std::optional<bool> Bool(const std::string& name) {
        const json* v = Get(name);
        if (v == nullptr) return std::nullopt;
        if (!v->is_boolean()) {
            Refuse(name + ": is not true or false");
            return std::nullopt;
        }
        return v->get<bool>();
    }
    std::optional<std::uint32_t> Choice(const std::string& name, const Words<std::uint32_t>& words) {
        std::optional<std::string> word = String(name);
        if (!word) return std::nullopt;
        // ParseChoice reports a wrong word by throwing, as for a command-line argument. Here that
        // becomes one more problem in the list, so the rest of the document is still read.
        try {
            return ParseChoice(name, *word, words);
        } catch (const UsageError& e) {
            Refuse(e.what());
            return std::nullopt;
        }
    }
    // Call after every Get: the fields nobody asked for are refused.
    void RefuseUnknown() {
        // Relies on known_ holding the names passed to Get so far; called too early, it would
        // refuse fields that are merely not read yet.
        for (auto it = object_.begin(); it != object_.end(); ++it)
            if (!known_.contains(it.key())) Refuse(it.key() + ": is not a field of this object");
    }
    const std::string& where() const { return where_; }

private:
    const json& object_;
    std::string where_;
    std::vector<Problem>& problems_;
    std::set<std::string> known_;
};

// The dialogs' name check; a name longer than a record holds is refused rather than cut.
std::optional<std::string> NameProblem(const std::string& name) {
    // The length is counted in UTF-16 units, the form a record holds, not in bytes or visible
    // characters: a character outside the Basic Multilingual Plane counts as two.
    std::u16string wide = win::Utf8ToUtf16(name);
    if (!forms::IsValidName(wide)) return std::string(kNameRule);
    if (wide.size() >= tvvt::kTeamNameUnits) return "is longer than 259 characters";
    return std::nullopt;
}

std::optional<AdapterRef> ReadAdapterRef(const json& value, const std::string& where, std::vector<Problem>& problems) {
    // The short form: a plain text is the name alone, with no hardware id or location for Match to
    // fall back on.
    if (value.is_string()) return AdapterRef{value.get<std::string>(), std::nullopt, std::nullopt};
    if (!value.is_object()) {
        problems.push_back({where, tvvt::TVVT_E_CONFIG_PARAMETERS,
                            "an adapter is its name, or {\"name\", \"hardwareId\", \"location\"}"});
        return std::nullopt;
    }
    Fields f(value, where, problems);
    AdapterRef ref;
    std::optional<std::string> name = f.String("name");
    ref.hardwareId = f.String("hardwareId");
    ref.location = f.String("location");
    f.RefuseUnknown();
    // Hardware id and location identify an adapter only as a pair, so one of them without a name
    // is refused.
    if (!name && !(ref.hardwareId && ref.location)) {
        f.Refuse("an adapter needs its name, or its hardware id and location");
        return std::nullopt;
    }
    // An empty name stands for "none given"; Match and Describe both test for it.
    ref.name = name.value_or("");
    return ref;
}

// The dialog's checks of a VLAN's name and id.
void CheckVlan(const Vlan& vlan, Fields& f) {
    // The name and the id are checked independently, so a VLAN with both wrong gets two refusals.
    if (auto problem = NameProblem(vlan.name)) f.Refuse("name " + Quoted(vlan.name) + ": " + *problem);
    try {
        CheckVlanId(vlan.tagged, vlan.vlanId);
    } catch (const UsageError& e) {
        f.Refuse(e.what(), tvvt::TVVT_E_VLAN_ID);
    }
}

// `team` takes the refusals that concern the list as a whole, while each entry gets its own Fields
// with a path such as teams[0].vlans[2]. A null `value` means the field was left out or is null,
// which differs from an empty list: [] on a team that is not a Vlan team gives no VLANs, not the
// default one.
std::vector<Vlan> ReadVlans(const json* value, std::uint32_t type, Fields& team, std::vector<Problem>& problems) {
    std::vector<Vlan> vlans;
    if (value == nullptr) {
        // What a new team of this type gets by itself.
        if (type == tvvt::kTeamVlan)
            team.Refuse("vlans: a Vlan team needs at least one tagged VLAN");
        else
            vlans.push_back({"Vlan0", 0, false});
        return vlans;
    }
    if (!value->is_array()) {
        team.Refuse("vlans: is not a list");
        return vlans;
    }
    // Too long a list is refused but still read, so faults in its entries are reported in the same
    // run.
    if (value->size() > tvvt::kMaxVirtuals) team.Refuse("vlans: a team has at most 64 VLANs", tvvt::TVVT_E_MAX_VLANS);
    if (value->empty() && type == tvvt::kTeamVlan) team.Refuse("vlans: a Vlan team needs at least one tagged VLAN");
    for (std::size_t i = 0; i < value->size(); ++i) {
        std::string where = team.where() + ".vlans[" + std::to_string(i) + "]";
        if (!(*value)[i].is_object()) {
            problems.push_back({where, tvvt::TVVT_E_CONFIG_PARAMETERS, "a VLAN is {\"name\", \"id\", \"tagged\"}"});
            continue;
        }
        Fields f((*value)[i], where, problems);
        Vlan vlan;
        // The 4094 here only completes the refusal's text; the value itself is checked by
        // CheckVlanId, through CheckVlan.
        std::optional<std::uint32_t> id = f.Number("id", 4094);
        std::optional<bool> tagged = f.Bool("tagged");
        std::optional<std::string> name = f.String("name");
        f.RefuseUnknown();
        vlan.vlanId = id.value_or(0);
        // Without `tagged`, the id decides: id 5 alone gives a tagged VLAN named Vlan5, and an
        // entry with no id gives the untagged Vlan0. An explicit `tagged` wins, and CheckVlan then
        // judges the combination.
        vlan.tagged = tagged.value_or(vlan.vlanId != 0);
        // As the library names a VLAN that is given no name.
        vlan.name = name.value_or("Vlan" + std::to_string(vlan.vlanId));
        CheckVlan(vlan, f);
        if (type == tvvt::kTeamVlan && !vlan.tagged)
            f.Refuse("an adapter in no team takes tagged VLANs only", tvvt::TVVT_E_VLAN_NOT_SUPPORTED);
        // Compared with the entries before it, so a clash is reported at the later of the two. The
        // tests are exclusive: two entries that share both id and name get the id refusal alone.
        for (const Vlan& other : vlans) {
            if (other.vlanId == vlan.vlanId)
                f.Refuse("VLAN id " + std::to_string(vlan.vlanId) + " is given twice", tvvt::TVVT_E_VLAN_ID_EXISTS);
            else if (other.name == vlan.name)
                f.Refuse("the name " + Quoted(vlan.name) + " is given twice", tvvt::TVVT_E_VLAN_NAME_EXISTS);
            else if (!other.tagged && !vlan.tagged)
                f.Refuse("a team has one untagged VLAN", tvvt::TVVT_E_UNTAGGED_EXISTS);
        }
        vlans.push_back(std::move(vlan));
    }
    return vlans;
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and a byte of a UTF-8 text can be negative as a plain char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Returns nothing only when the value is not an object. Otherwise a team comes back even if fields
// were refused, with defaults in their place, so that ParseDocument can still compare names. The
// type is settled first because it decides which of the other fields apply.
std::optional<ParsedTeam> ReadTeam(const json& value, std::size_t index, std::vector<Problem>& problems) {
    std::string where = "teams[" + std::to_string(index) + "]";
    if (!value.is_object()) {
        problems.push_back({where, tvvt::TVVT_E_CONFIG_PARAMETERS, "a team is an object"});
        return std::nullopt;
    }
    // The name is looked at early just to label the problems, as in teams[1] "Office"; it is
    // checked further down.
    if (auto name = value.find("name"); name != value.end() && name->is_string())
        where += " " + Quoted(name->get<std::string>());
    Fields f(value, where, problems);
    ParsedTeam parsed;
    parsed.where = where;
    Team& team = parsed.team;

    std::optional<std::uint32_t> type;
    auto typeField = value.find("type");
    std::optional<zvopt::TeamTypeReading> older;
    // A type written in an older form is not among the words Choice accepts, so it is recognised
    // here first. Any other text falls through to Choice, which refuses it if it is unknown.
    if (typeField != value.end() && typeField->is_string())
        if (auto reading = zvopt::ReadTeamType(typeField->get<std::string>(), true); reading && reading->older)
            older = reading;
    if (older) {
        // The value was found without Fields, so it is asked for here only to mark it as known;
        // otherwise RefuseUnknown would refuse it.
        f.Get("type");
        type = older->type;
        zvopt::NoteOlderTeamType(where + ".type", typeField->get<std::string>(), older->type);
    } else {
        type = f.Choice("type", DocumentTypeWords());
    }
    // Says "missing" only when the field is absent or null. A wrong word has already been refused
    // by Choice and would otherwise be reported twice.
    if (!type && f.Get("type") == nullptr) f.Refuse("type: is missing (failsafe, static, dynamic, slb or vlan)");
    // Failsafe is a stand-by that lets the reading go on after a type was refused; by then the
    // problem is already in the list.
    team.type = type.value_or(tvvt::kTeamFailsafe);
    bool vlanTeam = team.type == tvvt::kTeamVlan;

    std::optional<std::string> name = f.String("name");
    if (name) {
        if (auto problem = NameProblem(*name)) f.Refuse("name: " + *problem);
        team.name = *name;
    } else if (!vlanTeam && f.Get("name") == nullptr) {
        // A Vlan team may leave its name out, since ResolveAdapters replaces it with the adapter's
        // name anyway.
        f.Refuse("name: is missing");
    }

    if (const json* members = f.Get("members"); members == nullptr || !members->is_array()) {
        f.Refuse("members: a list of adapters is needed");
    } else {
        if (members->empty()) f.Refuse("members: a team needs at least one adapter", tvvt::TVVT_E_NO_MAKER_ADAPTERS);
        if (members->size() > tvvt::kMaxMembers)
            f.Refuse("members: a team has at most 16 adapters", tvvt::TVVT_E_TEAM_FULL);
        if (vlanTeam && members->size() > 1) f.Refuse("members: a Vlan team is one adapter");
        // A member that cannot be read is left out and the loop goes on. `members` can therefore
        // be shorter than the list in the document, and its positions need not match the
        // document's.
        for (std::size_t m = 0; m < members->size(); ++m)
            if (auto ref = ReadAdapterRef((*members)[m], where + ".members[" + std::to_string(m) + "]", problems))
                parsed.members.push_back(*ref);
    }

    // Fields that only some types take: refused on the others rather than silently ignored.
    auto only = [&](const std::string& field, bool applies, const std::string& types) {
        // Get marks the field as known whatever the type is, so a misplaced field gets this
        // explanation and not the "is not a field of this object" one as well. A null value is
        // accepted on any type.
        if (f.Get(field) != nullptr && !applies) f.Refuse(field + ": applies to " + types + " only");
        return applies;
    };
    // Has to be read before failback, whose default depends on whether a primary was given.
    if (const json* primary = f.Get("preferredPrimary")) {
        if (vlanTeam)
            f.Refuse("preferredPrimary: a Vlan team has none");
        else
            parsed.primary = ReadAdapterRef(*primary, where + ".preferredPrimary", problems);
    }
    bool failsafe = team.type == tvvt::kTeamFailsafe;
    if (only("failback", failsafe, "Failsafe teams")) {
        // With no `failback` in the document, a team with a preferred primary gets auto-select and
        // a team without one gets none.
        team.failback = f.Choice("failback", FailbackWords())
                            .value_or(parsed.primary ? tvvt::kFailbackAutoSelect : tvvt::kFailbackNone);
    }
    if (only("failbackDelay", failsafe, "Failsafe teams")) {
        team.failbackDelay = f.Number("failbackDelay", tvvt::kMaxFailbackDelay).value_or(0);
        // Number uses its maximum for the refusal's text alone, so the upper limit is enforced
        // here: 299 passes and 300 is refused.
        if (team.failbackDelay > tvvt::kMaxFailbackDelay)
            f.Refuse("failbackDelay: a whole number from 0 to 299", tvvt::TVVT_E_FAILBACK_DELAY);
    }
    bool distributes = team.type == tvvt::kTeam8023adStatic || team.type == tvvt::kTeam8023adDynamic ||
                       team.type == tvvt::kTeamSwitchIndependent;
    if (only("distribution", distributes, "802.3ad and Switch Independent Load Balancing teams")) {
        team.distribution = f.Choice("distribution", DistributionWords()).value_or(tvvt::kDistributionAutoSelect);
        // None is a valid word for the 802.3ad types, so Choice accepts it and this type has to
        // refuse it separately.
        if (team.type == tvvt::kTeamSwitchIndependent && team.distribution == tvvt::kDistributionNone)
            f.Refuse("distribution: a Switch Independent Load Balancing team needs auto or mac",
                     tvvt::TVVT_E_DISTRIBUTION_TYPE);
    }
    if (only("lacpMode", team.type == tvvt::kTeam8023adDynamic, "802.3ad Dynamic teams"))
        team.lacp = f.Choice("lacpMode", LacpWords()).value_or(tvvt::kLacpActive);
    if (only("staticMac", !vlanTeam, "teams that are not Vlan teams")) {
        if (std::optional<std::string> mac = f.String("staticMac")) {
            std::uint8_t bytes[6];
            if (tvvt::ResultCode r = tvvt::tvvt_parse_mac(win::Utf8ToUtf16(*mac).c_str(), bytes);
                r != tvvt::TVVT_SUCCESS)
                f.Refuse("staticMac: " + Quoted(*mac) + " is not a usable address", r);
            else
                team.staticMac = MacText(bytes);
        }
    }
    // Passes the settled type, which decides both the default VLAN and whether untagged ones are
    // allowed.
    team.vlans = ReadVlans(f.Get("vlans"), team.type, f, problems);
    if (const json* properties = f.Get("properties"); properties != nullptr) {
        if (!properties->is_object()) {
            f.Refuse("properties: is not an object of KEYWORD: VALUE");
        } else {
            // JSON tells keys apart by case but property keywords do not, so "MTU" and "Mtu" are
            // two keys for one property. The object iterates in byte order, so "MTU" is kept and
            // "Mtu" is refused with a pointer to it.
            std::map<std::string, std::string> seen;  // lower case -> as written
            for (auto it = properties->begin(); it != properties->end(); ++it) {
                if (auto [other, fresh] = seen.emplace(Lower(it.key()), it.key()); !fresh) {
                    f.Refuse("properties." + it.key() + ": is the property " + Quoted(other->second) +
                             " again (keywords do not depend on case)");
                    continue;
                }
                // Numbers become text, 1500 turning into "1500", because ResolveProperties hands
                // each property on as KEYWORD=VALUE. Whether the keyword exists and takes the
                // value is decided there, where the property table is at hand.
                if (it->is_number_integer() && (it->is_number_unsigned() || it->get<std::int64_t>() >= 0))
                    parsed.properties.push_back({it.key(), std::to_string(it->get<std::uint64_t>())});
                else if (it->is_string())
                    parsed.properties.push_back({it.key(), it->get<std::string>()});
                else
                    f.Refuse("properties." + it.key() + ": is not a number or a value text");
            }
        }
    }
    // Must stay after the last Get of this function, or a valid field would be refused as unknown.
    f.RefuseUnknown();
    Normalize(team);
    return parsed;
}

// Exact hardware id and location, as configuration restore matches adapters.
const AdapterInfo* Match(const AdapterRef& ref, const std::vector<AdapterInfo>& adapters, std::string& why) {
    std::vector<const AdapterInfo*> byName;
    for (const AdapterInfo& a : adapters)
        if (!ref.name.empty() && a.name == ref.name) byName.push_back(&a);
    if (byName.size() == 1) return byName[0];
    std::vector<const AdapterInfo*> byPlace;
    if (ref.hardwareId && ref.location)
        for (const AdapterInfo& a : adapters)
            if (a.hardwareId == *ref.hardwareId && a.location == *ref.location) byPlace.push_back(&a);
    if (byPlace.size() == 1) return byPlace[0];
    why = byName.size() > 1 || byPlace.size() > 1 ? "names more than one adapter; give its hardware id and location"
                                                  : "is not an adapter of this machine";
    return nullptr;
}

}  // namespace

std::string Problem::Line() const {
    // Problems of the document as a whole have no path and are shown without the leading colon.
    return where.empty() ? text : where + ": " + text;
}

std::string AdapterRef::Describe() const {
    if (!name.empty()) return Quoted(name);
    // Reached when the reference has no name; ReadAdapterRef lets that through only with both
    // hardware id and location present.
    return "the adapter at " + Quoted(location.value_or("")) + " (" + hardwareId.value_or("") + ")";
}

std::string TypeWord(std::uint32_t type) {
    return WordOf(DocumentTypeWords(), type);
}

// Gives the fields a type does not use one fixed value, so that leftovers in them cannot make two
// teams look different. For example, a static team with a failback delay of 30 ends up with 0.
// ReadTeam calls it before the adapters are resolved, so a primary set later by ResolveAdapters
// does not pass through here.
void Normalize(Team& team) {
    if (team.type != tvvt::kTeamFailsafe) {
        team.failback = tvvt::kFailbackNone;
        team.failbackDelay = 0;
    }
    if (team.type == tvvt::kTeamFailsafe || team.type == tvvt::kTeamVlan) team.distribution = tvvt::kDistributionNone;
    if (team.type != tvvt::kTeam8023adDynamic) team.lacp = tvvt::kLacpActive;
    if (team.type == tvvt::kTeamVlan) {
        team.primary.reset();
        team.staticMac.reset();
    }
    if (team.staticMac) team.staticMac = Lower(*team.staticMac);
}

namespace {

// How deep the brackets of `text` go (those in strings do not count), stopping past `limit`.
std::size_t NestingDepth(const std::string& text, std::size_t limit) {
    // `depth` is the current level and `deepest` the highest seen: "[[1],[2]]" gives 2, not 3. The
    // scan needs no valid JSON, as it runs before any parser.
    std::size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it are still not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) break;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

std::optional<nlohmann::json> ParseDocumentText(const std::string& text, std::vector<Problem>& problems,
                                                const std::string& source) {
    // Refused before anything is built: what a parse of a deeply nested text costs grows with its depth.
    if (NestingDepth(text, kMaxDocumentDepth) > kMaxDocumentDepth) {
        problems.push_back({"", tvvt::TVVT_E_CONFIG_PARAMETERS,
                            source + " nests lists and objects deeper than " + std::to_string(kMaxDocumentDepth) +
                                " levels; a teaming document needs 5"});
        return std::nullopt;
    }
    // The parser keeps the last of two equal keys; the path of each object says where one was.
    struct Frame {
        bool object = false;
        std::string path;
        std::set<std::string> keys;
        std::string key;
        std::size_t index = 0;
    };
    std::vector<Frame> frames;
    std::vector<Problem> twice;
    // Path of the container about to open, seen from its parent. For the second team's members the
    // steps are "teams", "teams[1]", "teams[1].members". In an array this also moves the index on,
    // so it must be called exactly once for each nested container.
    auto child = [&]() -> std::string {
        if (frames.empty()) return "";
        Frame& top = frames.back();
        if (!top.object) return top.path + "[" + std::to_string(top.index++) + "]";
        return top.path.empty() ? top.key : top.path + "." + top.key;
    };
    json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start: {
                // Taken before the push, while the last frame is still the parent.
                std::string path = child();
                frames.push_back({event == json::parse_event_t::object_start, path, {}, {}, 0});
                break;
            }
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                if (!frames.empty()) frames.pop_back();
                break;
            case json::parse_event_t::key:
                if (!frames.empty() && parsed.is_string()) {
                    Frame& top = frames.back();
                    top.key = parsed.get<std::string>();
                    // The insert fails for a key this object has already had. The set belongs to
                    // the frame, so the same key in two different teams is no clash.
                    if (!top.keys.insert(top.key).second)
                        twice.push_back({top.path.empty() ? top.key : top.path + "." + top.key,
                                         tvvt::TVVT_E_CONFIG_PARAMETERS, "is given twice in one object"});
                }
                break;
            case json::parse_event_t::value:
                // Plain values count as positions too: in [1, {}] the number moves the index to 1,
                // and the object is then named [1].
                if (!frames.empty() && !frames.back().object) ++frames.back().index;
                break;
        }
        // Returning false would make the parser drop the value; this callback only watches.
        return true;
    };
    try {
        json document = json::parse(text, watch);
        // Added once the whole text has parsed. If it fails, `twice` is dropped, since the text
        // may turn out to be YAML, whose reader reports its own repeated keys.
        problems.insert(problems.end(), twice.begin(), twice.end());
        return document;
    } catch (const json::exception& e) {
        // A text that opens as JSON does is JSON and gets JSON's error; any other is read as YAML.
        std::size_t first = text.find_first_not_of(" \t\r\n");
        // An empty or blank text has no first character and so gets JSON's error, not YAML's.
        if (first != std::string::npos && text[first] != '{' && text[first] != '[') {
            YamlReading yaml = ReadYaml(text, source);
            if (yaml.document && yaml.document->is_object()) {
                for (const std::string& path : yaml.keysTwice)
                    problems.push_back({path, tvvt::TVVT_E_CONFIG_PARAMETERS, "is given twice in one mapping"});
                return std::move(yaml.document);
            }
            // Two different failures: YAML that reads well but is no mapping, such as a bare word
            // or a list, and text that YAML cannot read either, for which the YAML reader's own
            // error is shown.
            std::string why = yaml.document ? (source.empty() ? std::string("the document") : source) +
                                                  " is neither a JSON object nor a YAML mapping"
                                            : yaml.error + " (the document is neither JSON nor YAML)";
            problems.push_back({"", tvvt::TVVT_E_CONFIG_PARAMETERS, why});
            return std::nullopt;
        }
        problems.push_back({"", tvvt::TVVT_E_CONFIG_PARAMETERS, zvopt::JsonErrorText(e.what(), source)});
        return std::nullopt;
    }
}

// Reads what the document says without looking at the machine: afterwards members are still
// references and properties still text. A wrong version is reported but the teams are read all the
// same, so their problems show up too.
std::vector<ParsedTeam> ParseDocument(const nlohmann::json& document, std::vector<Problem>& problems) {
    std::vector<ParsedTeam> teams;
    if (!document.is_object()) {
        problems.push_back({"", tvvt::TVVT_E_CONFIG_PARAMETERS, "the document is not a JSON object"});
        return teams;
    }
    Fields f(document, "", problems);
    std::optional<std::uint32_t> version = f.Number("version");
    if (!version)
        f.Refuse("version: is missing (this zvteam reads version 1)");
    else if (*version != kDocumentVersion)
        f.Refuse("version: " + std::to_string(*version) + " is not a version this zvteam reads (1)");
    const json* list = f.Get("teams");
    // Placed before the early returns, so a misspelt "teams" is reported both as missing and as an
    // unknown field.
    f.RefuseUnknown();
    // Required: with --prune a document without teams deletes every team.
    if (list == nullptr) {
        f.Refuse("teams: is missing (a list, [] for none)");
        return teams;
    }
    if (!list->is_array()) {
        f.Refuse("teams: is not a list");
        return teams;
    }
    if (list->size() > tvvt::kMaxTeams) f.Refuse("teams: a machine has at most 16 teams", tvvt::TVVT_E_CREATE_TEAM);
    for (std::size_t t = 0; t < list->size(); ++t)
        if (auto team = ReadTeam((*list)[t], t, problems)) teams.push_back(std::move(*team));
    // Each pair is compared once and the later team gets the problem. Empty names are passed over:
    // they belong to teams whose missing name was already refused, or to Vlan teams, which need
    // none.
    for (std::size_t a = 0; a < teams.size(); ++a)
        for (std::size_t b = 0; b < a; ++b)
            if (!teams[a].team.name.empty() && teams[a].team.name == teams[b].team.name)
                problems.push_back(
                    {teams[a].where, tvvt::TVVT_E_TEAM_NAME_EXISTS, "another team of the document has this name"});
    return teams;
}

// Turns the references left by ParseDocument into adapter ids. It appends to each team's members,
// so it is meant to run once on a parsed list. A member that is refused outright is left out and
// the others are still resolved.
void ResolveAdapters(std::vector<ParsedTeam>& teams, const std::vector<AdapterInfo>& adapters,
                     std::vector<Problem>& problems) {
    std::map<win::GUID, std::string> owner;  // adapter -> the team that takes it
    for (ParsedTeam& parsed : teams) {
        Team& team = parsed.team;
        auto refuse = [&](const std::string& text, tvvt::ResultCode code) {
            problems.push_back({parsed.where, code, text});
        };
        bool anyMaker = false;
        for (const AdapterRef& ref : parsed.members) {
            std::string why;
            const AdapterInfo* adapter = Match(ref, adapters, why);
            if (adapter == nullptr) {
                refuse("member " + ref.Describe() + " " + why, tvvt::TVVT_E_ADAPTER_NOT_IN_TEAM);
                continue;
            }
            // Comes before the owner test: a repeat within one team would otherwise be reported as
            // belonging to another team, with this team's own label.
            if (std::find(team.members.begin(), team.members.end(), adapter->id) != team.members.end()) {
                refuse("member " + Quoted(adapter->name) + " is given twice", tvvt::TVVT_E_ADAPTER_IN_TEAM);
                continue;
            }
            // The first team to name an adapter keeps it; a later one is refused with the first
            // one's label in the text.
            if (auto [it, fresh] = owner.emplace(adapter->id, parsed.where); !fresh) {
                refuse(Quoted(adapter->name) + " is also a member of " + it->second + "; an adapter is in one team",
                       tvvt::TVVT_E_ADAPTER_IN_TEAM);
                continue;
            }
            // An unsupported adapter is refused but still added, so a preferredPrimary naming it
            // does not also bring up "is not a member".
            if (adapter->unsupported)
                refuse(Quoted(adapter->name) + ": " + win::Utf16ToUtf8(forms::kAdapterNotSupportedText),
                       tvvt::TVVT_E_DRIVER_VERSION);
            anyMaker = anyMaker || adapter->maker;
            team.members.push_back(adapter->id);
        }
        if (team.type == tvvt::kTeamVlan) {
            // With no members resolved there is already a refusal for that, so the maker rule is
            // not reported on top of it.
            if (!team.members.empty() && !anyMaker)
                refuse("VLANs on an adapter in no team need a maker adapter", tvvt::TVVT_E_VLAN_NOT_SUPPORTED);
            // The library names a Vlan team after its adapter, whatever the document calls it.
            if (!team.members.empty()) team.name = AdapterName(adapters, team.members[0]);
        } else if (!team.members.empty() && !anyMaker) {
            refuse("a team needs at least one maker adapter", tvvt::TVVT_E_NO_MAKER_ADAPTERS);
        }
        // Needs the finished member list, hence after the loop. The reference may be written
        // differently from the member entry, one by name and one by location, because ids are
        // compared.
        if (parsed.primary) {
            std::string why;
            const AdapterInfo* adapter = Match(*parsed.primary, adapters, why);
            if (adapter == nullptr)
                refuse("preferredPrimary " + parsed.primary->Describe() + " " + why, tvvt::TVVT_E_PRIMARY_ADAPTER);
            else if (std::find(team.members.begin(), team.members.end(), adapter->id) == team.members.end())
                refuse("preferredPrimary " + Quoted(adapter->name) + " is not a member", tvvt::TVVT_E_PRIMARY_ADAPTER);
            else if (!adapter->maker)
                refuse("preferredPrimary " + Quoted(adapter->name) + " is not a maker adapter",
                       tvvt::TVVT_E_PRIMARY_ADAPTER);
            else
                team.primary = adapter->id;
        }
    }
}

// Keeps the values that differ from their default, by keyword: with a default of 1, a value of 0
// is kept and a value of 1 is left out. A value whose id has no descriptor, or whose descriptor
// has no keyword, is left out as well.
std::map<std::string, std::uint32_t> ChangedProperties(const tvvt::PropertyValues& values,
                                                       const tvvt::PropertyTable& table) {
    std::map<std::string, std::uint32_t> changed;
    // Both counts are capped at the array size, so a count that is too large cannot lead the loops
    // past the end.
    std::uint32_t count = std::min(values.count, tvvt::kMaxProperties);
    std::uint32_t descriptors = std::min(table.count, tvvt::kMaxProperties);
    for (std::uint32_t i = 0; i < count; ++i) {
        const tvvt::PropertyValue& v = values.values[i];
        for (std::uint32_t d = 0; d < descriptors; ++d) {
            const tvvt::PropertyDescriptor& desc = table.descriptors[d];
            if (desc.id != v.id) continue;
            if (v.value != desc.defaultValue && desc.keyword != nullptr)
                changed[win::Utf16ToUtf8(desc.keyword)] = v.value;
            break;
        }
    }
    return changed;
}

void ResolveProperties(std::vector<ParsedTeam>& teams, const tvvt::PropertyTable& table,
                       std::vector<Problem>& problems) {
    auto values = std::make_unique<tvvt::PropertyValues>();
    for (ParsedTeam& parsed : teams) {
        // The buffer is shared by all teams, so it is reset for each one; otherwise one team's
        // settings would carry over to the next.
        FillDefaults(table, *values);
        for (const auto& [keyword, value] : parsed.properties) {
            try {
                // Applied one at a time, so one bad property does not hide the others. The team's
                // type goes along with it, so that must be settled before this runs.
                ApplyPropertyAssignments({keyword + "=" + value}, table, parsed.team.type, *values);
            } catch (const UsageError& e) {
                // The result code hangs on how ApplyPropertyAssignments words its message; if that
                // opening changes, an unknown keyword is reported as a general parameter error.
                bool unknown = std::string_view(e.what()).starts_with("no team property");
                problems.push_back({parsed.where + ".properties",
                                    unknown ? tvvt::TVVT_E_PROPERTY_ID : tvvt::TVVT_E_CONFIG_PARAMETERS, e.what()});
            }
        }
        // A property written out with its default value disappears here, so such a document gives
        // the same team as one that leaves the property out.
        parsed.team.properties = ChangedProperties(*values, table);
    }
}

// Points into `adapters`, so the result is good only while that vector is unchanged; null when the
// id is not there.
const AdapterInfo* FindAdapter(const std::vector<AdapterInfo>& adapters, const win::GUID& id) {
    for (const AdapterInfo& a : adapters)
        if (a.id == id) return &a;
    return nullptr;
}

std::string AdapterName(const std::vector<AdapterInfo>& adapters, const win::GUID& id) {
    const AdapterInfo* a = FindAdapter(adapters, id);
    // An adapter that is not in the list is shown by its GUID, so a message or a team name is not
    // left blank.
    return a != nullptr ? a->name : win::GuidToUtf8(id);
}

// Writes the form ParseDocument reads. Fields a type does not take are left out, because the
// reader would refuse them, and the ordered JSON type keeps them in the order they are added here.
nlohmann::ordered_json ToDocument(const Config& config, const std::vector<AdapterInfo>& adapters,
                                  const std::vector<std::string>& keywordOrder) {
    using ojson = nlohmann::ordered_json;
    auto adapterJson = [&](const win::GUID& id) -> ojson {
        const AdapterInfo* a = FindAdapter(adapters, id);
        if (a == nullptr) return {{"name", win::GuidToUtf8(id)}};
        // Name, hardware id and location are all written, so Match can still find the adapter by
        // its place if its name has changed.
        return {{"name", a->name}, {"hardwareId", a->hardwareId}, {"location", a->location}};
    };
    ojson teams = ojson::array();
    for (const Team& team : config.teams) {
        ojson t = {{"name", team.name}, {"type", TypeWord(team.type)}};
        ojson members = ojson::array();
        for (const win::GUID& m : team.members) members.push_back(adapterJson(m));
        t["members"] = members;
        if (team.type != tvvt::kTeamVlan) {
            // No primary is written as null, which the reader treats like an absent field; the
            // same goes for staticMac below.
            t["preferredPrimary"] = team.primary ? adapterJson(*team.primary) : ojson(nullptr);
            if (team.type == tvvt::kTeamFailsafe) {
                t["failback"] = WordOf(FailbackWords(), team.failback);
                t["failbackDelay"] = team.failbackDelay;
            } else {
                t["distribution"] = WordOf(DistributionWords(), team.distribution);
            }
            if (team.type == tvvt::kTeam8023adDynamic) t["lacpMode"] = WordOf(LacpWords(), team.lacp);
            t["staticMac"] = team.staticMac ? ojson(*team.staticMac) : ojson(nullptr);
        }
        ojson vlans = ojson::array();
        for (const Vlan& v : team.vlans) vlans.push_back({{"name", v.name}, {"id", v.vlanId}, {"tagged", v.tagged}});
        t["vlans"] = vlans;
        ojson properties = ojson::object();
        // Properties follow the order of `keywordOrder` first; those it does not list come after,
        // in the map's sorted order, so none is lost.
        for (const std::string& keyword : keywordOrder)
            if (auto it = team.properties.find(keyword); it != team.properties.end()) properties[keyword] = it->second;
        for (const auto& [keyword, value] : team.properties)
            if (!properties.contains(keyword)) properties[keyword] = value;
        t["properties"] = properties;
        teams.push_back(std::move(t));
    }
    return {{"version", kDocumentVersion}, {"teams", teams}};
}

}  // namespace zvcli::desired
