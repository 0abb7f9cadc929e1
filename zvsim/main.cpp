// zvsim: shows and changes a simulated machine kept in a state directory, from outside the system.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "machines/machines.h"
#include "options/program_options.h"
#include "platform/text.h"
#include "sim/machine.h"

namespace {

// Turns one command line into one action on the machine: Run parses the words, picks the machine
// kind and state directory, and hands the command its Arguments. A command takes the words and
// options it understands and calls Done() before it changes anything, so a misused command leaves
// the machine alone. Adapters are looked up in a snapshot and then changed through the machine by
// id. Failures travel as exceptions up to main, which prints them and picks the exit code. The
// text below stops in mid-sentence because Usage() appends the default directory.
constexpr char kUsage[] = R"(usage: zvsim [--machine sim|kernel] [--state DIR] COMMAND [ARGUMENTS]
       zvsim --version

  show [--json]                      the machine as it is now
  reset [--profile FILE]             start over from a profile (default: the built-in one)
  default-profile                    print the built-in profile
  adapter connect|unplug ADAPTER     plug its cable in, or pull it out
  adapter enable|disable ADAPTER     enable or disable its device
  adapter remove ADAPTER             take the device out of the machine
  adapter add ADAPTER                put a removed device back
  adapter add --name NAME --hardware-id ID [--location TEXT] [--id GUID] [--mac MAC] [--maker]
                                     add a new adapter
  adapter status ADAPTER STATUS|auto fix its connection status (auto: follow cable and device)
  lock hold SECONDS [--holder TEXT]  another client holds the write lock for a while
  lock release                       end such holds
  fault add CALL (--hresult CODE | --error NUMBER | --reboot) [--times N|once|always] [--after N]
  fault clear [CALL]
  fault list

ADAPTER is an adapter's GUID, its name, or its number in "show" (present adapters are numbered).
On the kernel machine (--machine kernel, else $ZV_MACHINE) only "show" works: the kernel's
adapters are not simulated, so they are plugged, enabled and added by the kernel's own means.
The state directory is --state DIR, else $ZV_STATE_DIR, else )";

// A mistake in how zvsim was called (exit code 2) rather than in what it was asked to do (1).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A well-formed request that cannot be carried out, such as naming an adapter that does not exist.
// It has no handler of its own: main catches it as std::exception and returns 1.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Names are UTF-16 in the profile but UTF-8 on the command line and in the output, so they pass
// through here before being printed or compared.
std::string Narrow(const std::u16string& text) {
    return win::Utf16ToUtf8(text);
}

// Folds ASCII letters only, whatever the locale. The bytes of multi-byte UTF-8 characters lie
// outside A to Z and stay as they are, so "É" and "é" still differ.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The words and options of one command, as the parser found them; each command takes what it needs,
// and Done() refuses whatever is left.
class Arguments {
public:
    // The command's options: values ("--name") and flags ("--maker"), on the shared parser.
    Arguments(CLI::App& app, const std::vector<std::string>& values, const std::vector<std::string>& flags) {
        // The parser is handed the slot's own vector to fill, so the slot must stay at its address
        // until parsing is over.
        for (const std::string& name : values) {
            Slot& slot = slots_[name];
            slot.option = zvopt::AddValue(app, name, slot.values, "VALUE", "");
        }
        for (const std::string& name : flags) slots_[name].option = zvopt::AddFlag(app, name, "");
        // Zero or more positional words, so a missing word is reported by Take() in this program's
        // own wording and not by the parser.
        app.add_option("words", items_)->expected(0, -1);
    }
    // Run calls this after parsing with the words that followed "--", which keeps them behind the
    // parsed ones, in the order they were typed.
    void AddWords(const std::vector<std::string>& words) { items_.insert(items_.end(), words.begin(), words.end()); }
    bool Empty() const { return next_ >= items_.size(); }
    // Hands out the words from left to right. `what` completes the error message: Take("an
    // adapter") with no word left gives "missing an adapter".
    std::string Take(const char* what) {
        if (Empty()) throw UsageError(std::string("missing ") + what);
        return items_[next_++];
    }
    // Marks the option as understood even when it was not given, so Done() accepts it. The name
    // must be one registered in the constructor, otherwise at() throws std::out_of_range. No value
    // and no problem means the option was absent.
    std::optional<std::string> Option(const std::string& name) {
        Slot& slot = slots_.at(name);
        slot.taken = true;
        std::string value, problem;
        if (zvopt::TakeValue(name, slot.values, value, problem)) return value;
        if (!problem.empty()) throw UsageError(problem);
        return std::nullopt;
    }
    bool Flag(const std::string& name) {
        Slot& slot = slots_.at(name);
        slot.taken = true;
        return slot.option->count() > 0;
    }
    // Must come after the last Take(), Option() and Flag() and before the change itself. For
    // "adapter connect 1 --maker" the parser accepts --maker, since the adapter group has it, but
    // connect never asks for it, so it is refused here.
    void Done() {
        if (!Empty()) throw UsageError("unexpected argument \"" + items_[next_] + "\"");
        for (const auto& [name, slot] : slots_)
            if (!slot.taken && slot.option->count() > 0) throw UsageError("unexpected option " + name);
    }

private:
    // `option` is owned by the CLI app, which must outlive this object. `taken` records that the
    // command asked for the option, not that the user gave it.
    struct Slot {
        CLI::Option* option = nullptr;
        std::vector<std::string> values;
        bool taken = false;
    };
    // A std::map keeps its elements in place when others are added, which the vectors bound to the
    // parser rely on; a container that moves its elements would break that.
    std::map<std::string, Slot> slots_;
    std::vector<std::string> items_;
    std::size_t next_ = 0;
};

// The present adapters in the machine's order: what an adapter's number counts, here and in zvteam.
std::vector<const core::AdapterProfile*> Numbered(const core::Profile& state) {
    // The pointers point into `state`, so they are valid only while that profile lives and its
    // adapter list does not change.
    std::vector<const core::AdapterProfile*> present;
    for (auto& a : state.adapters)
        if (a.present) present.push_back(&a);
    return present;
}

// A GUID, else a name, else the adapter's number in "show", as zvteam names adapters.
win::GUID ResolveAdapter(const core::Profile& state, const std::string& name) {
    // Text that reads as a GUID is only ever an id: if it matches nothing, the search ends here
    // and does not go on to names. Removed adapters are matched too, which "adapter add ADAPTER"
    // needs to put one back.
    if (auto id = win::GuidFromUtf8(name)) {
        for (auto& a : state.adapters)
            if (a.id == *id) return a.id;
        throw CommandError("no adapter has the id " + name);
    }
    // An exact name goes before a number, so an adapter called "2" is found by "2" even if it is
    // not the second one. With duplicate names the first in the machine's order wins.
    for (auto& a : state.adapters)
        if (Narrow(a.name) == name) return a.id;
    // At most three digits, so stoul cannot overflow, and the empty string never reaches it. With
    // A present, B removed and C present, "2" gives present[1], which is C; "0" and "3" are
    // errors.
    if (!name.empty() && name.size() < 4 && name.find_first_not_of("0123456789") == std::string::npos) {
        std::vector<const core::AdapterProfile*> present = Numbered(state);
        std::size_t n = std::stoul(name);
        if (n >= 1 && n <= present.size()) return present[n - 1]->id;
        throw CommandError("there is no adapter number " + name + " (the machine has " +
                           std::to_string(present.size()) + " present)");
    }
    // A name that differs only in case is suggested but not accepted, so a change never lands on
    // an adapter the user did not name exactly.
    for (auto& a : state.adapters)
        if (Lower(Narrow(a.name)) == Lower(name))
            throw CommandError("no adapter is called \"" + name + "\"; did you mean \"" + Narrow(a.name) + "\"?");
    throw CommandError("no adapter is called \"" + name + "\"");
}

// The first match decides, from the strongest cause to the weakest: a fixed status hides
// everything else, even removal, and a disabled adapter reads "disabled" whether or not its cable
// is in.
std::string StatusText(const core::AdapterProfile& a) {
    if (a.connectionStatus) return core::ConnectionStatusName(*a.connectionStatus) + " (fixed)";
    if (!a.present) return "removed";
    if (!a.enabled) return "disabled";
    return a.cable == core::Cable::Connected ? "connected" : "unplugged";
}

// Prints from one snapshot, so adapters, teams and faults belong to the same moment. Run uses it
// for both machine kinds.
void Show(core::Machine& machine, bool json) {
    core::Profile state = machine.Snapshot();
    if (json) {
        // Nothing else is written in this mode, so the output can be parsed as a single JSON
        // document.
        std::cout << core::ProfileToJson(state).dump(2) << "\n";
        return;
    }
    std::cout << "Machine in " << machine.StateDir() << "\n";
    std::cout << "Windows " << state.os.major << "." << state.os.minor << "." << state.os.build << ", system directory "
              << Narrow(state.systemDirectory) << ", netshell.dll "
              << (!state.netshell                ? "missing"
                  : state.netshellFreeProperties ? "loadable"
                                                 : "without NcFreeNetconProperties")
              << "\n";
    core::WriteLockState lock = machine.WriteLock();
    if (!lock.held) {
        std::cout << "Write lock: free\n";
    } else {
        std::cout << "Write lock: held by \"" << Narrow(lock.holder) << "\"";
        // holdUntil is a time on the wall clock, in seconds: 1012.5 at time 1000 prints "12.5".
        // When it is 0 there is no end to show, and only the holder is named.
        if (lock.holdUntil > 0) {
            char left[32];
            std::snprintf(left, sizeof left, "%.1f", lock.holdUntil - core::WallClockSeconds());
            std::cout << " for " << left << " s more";
        }
        std::cout << "\n";
    }
    std::cout << "\nAdapters (" << state.adapters.size() << "):\n";
    // Counts the present adapters in the same order as Numbered(), so the number shown is the one
    // ResolveAdapter accepts. Change the two together.
    std::size_t number = 0;
    for (const auto& a : state.adapters) {
        std::string flags;
        if (a.maker) flags += " maker";
        if (a.cna) flags += " cna";
        if (a.npar) flags += " npar";
        if (!a.hasConnection) flags += " no-connection";
        if (a.deviceOpenError) flags += " device-error=" + std::to_string(a.deviceOpenError);
        // Only present adapters have a number; a removed one is named by its name or id.
        std::string label = a.present ? std::to_string(++number) : "--";
        // printf and std::cout are mixed here; their lines keep their order because the standard
        // streams are synchronized with stdio by default. Turning that off would need a flush
        // between them.
        std::printf("  %2s  %s  %-40s %-12s%s\n", label.c_str(), win::GuidToUtf8(a.id).c_str(), Narrow(a.name).c_str(),
                    StatusText(a).c_str(), flags.c_str());
        std::printf("      %s, %s\n", Narrow(a.hardwareId).c_str(), Narrow(a.location).c_str());
    }
    std::cout << "\nTeams (" << state.teams.size() << "):\n";
    for (const auto& t : state.teams) {
        std::cout << "  " << win::GuidToUtf8(t.id) << "  " << Narrow(t.name) << "  (" << core::TeamTypeName(t.type)
                  << ")\n";
        for (const auto& m : t.members) {
            // A team stores only the ids of its members. An id that no adapter in the profile has
            // keeps this text.
            std::string name = "(gone)";
            for (auto& a : state.adapters)
                if (a.id == m) name = Narrow(a.name);
            std::cout << "      member  " << name << (t.preferredPrimary == m ? "  [preferred primary]" : "") << "\n";
        }
        for (const auto& v : t.virtuals)
            std::cout << "      vlan    " << Narrow(v.name) << "  id " << v.vlanId
                      << (v.tagged == 1 ? "  tagged" : "  untagged") << "\n";
    }
    std::cout << "\nFaults (" << state.faults.size() << "):\n";
    // Copied into a value of its own, because the temporary returned by ProfileToJson would be
    // gone before a loop over a reference into it ran. Going through JSON shows a fault in the
    // form a profile uses.
    nlohmann::json faults = core::ProfileToJson(state)["faults"];
    for (const auto& f : faults) std::cout << "  " << f.dump() << "\n";
}

// Takes the verb, then whatever that verb needs. The simple verbs differ only in the field they
// set and share `change`; status and the adding of a new adapter read more arguments first.
void Adapter(core::Machine& machine, Arguments& args) {
    std::string verb = args.Take("an adapter command");
    core::Profile state = machine.Snapshot();
    // Takes the adapter word, refuses leftovers, and only then resolves and updates. The name is
    // looked up in the snapshot, but the update goes by id, so `f` is given the machine's adapter
    // and not the snapshot's copy.
    auto change = [&](const std::function<void(core::AdapterProfile&)>& f) {
        std::string who = args.Take("an adapter");
        args.Done();
        machine.UpdateAdapter(ResolveAdapter(state, who), f);
    };
    if (verb == "connect") return change([](auto& a) { a.cable = core::Cable::Connected; });
    if (verb == "unplug") return change([](auto& a) { a.cable = core::Cable::Unplugged; });
    if (verb == "enable") return change([](auto& a) { a.enabled = true; });
    if (verb == "disable") return change([](auto& a) { a.enabled = false; });
    // Only the flag is cleared. The entry stays in the profile with its name and id, which is how
    // "adapter add" can bring it back.
    if (verb == "remove") return change([](auto& a) { a.present = false; });
    if (verb == "status") {
        std::string who = args.Take("an adapter");
        std::string status = args.Take("a connection status");
        args.Done();
        // Stays empty for "auto", and storing the empty value removes a fixed status, so that
        // StatusText goes by presence, device and cable again.
        std::optional<std::uint32_t> value;
        if (status != "auto") {
            value = core::ConnectionStatusFromName(status);
            if (!value)
                throw CommandError("\"" + status +
                                   "\" is not a connection status (try connected, media-disconnected, "
                                   "hardware-disabled, hardware-malfunction, hardware-not-present or auto)");
        }
        machine.UpdateAdapter(ResolveAdapter(state, who), [&](auto& a) { a.connectionStatus = value; });
        return;
    }
    if (verb != "add") throw UsageError("unknown adapter command \"" + verb + "\"");
    auto name = args.Option("--name");
    // Without --name this puts a removed adapter back. The other options have not been taken at
    // this point, so "adapter add X --mac M" is refused by Done() inside `change`.
    if (!name) return change([](auto& a) { a.present = true; });
    // A new adapter goes through the profile rules, so that it is refused as a profile entry would be.
    nlohmann::json entry = {{"name", *name}};
    auto hardwareId = args.Option("--hardware-id");
    if (!hardwareId) throw UsageError("a new adapter needs --hardware-id");
    entry["hardwareId"] = *hardwareId;
    if (auto location = args.Option("--location")) entry["location"] = *location;
    if (auto mac = args.Option("--mac")) entry["mac"] = *mac;
    entry["maker"] = args.Flag("--maker");
    auto id = args.Option("--id");
    // The id is settled here, given or new, so that the last line can print it and the user can
    // name the adapter by it.
    entry["id"] = id ? *id : win::GuidToUtf8(win::NewGuid());
    args.Done();
    // Wraps the entry in a profile of one adapter to run it through the profile reader. If that
    // throws, AddAdapter is not reached and the machine is unchanged.
    core::Profile one = core::ProfileFromJson({{"adapters", {entry}}});
    machine.AddAdapter(one.adapters.front());
    std::cout << "added adapter " << entry["id"].get<std::string>() << "\n";
}

// Either ends the simulated holds or starts one. The number is checked after Done(), so a stray
// argument is reported before a bad number.
void Lock(core::Machine& machine, Arguments& args) {
    std::string verb = args.Take("a lock command");
    if (verb == "release") {
        args.Done();
        machine.ReleaseWriteLockHolds();
        return;
    }
    if (verb != "hold") throw UsageError("unknown lock command \"" + verb + "\"");
    std::string seconds = args.Take("a number of seconds");
    auto holder = args.Option("--holder");
    args.Done();
    char* end = nullptr;
    double value = std::strtod(seconds.c_str(), &end);
    // The whole text must be a number: for "5s" strtod stops at the "s", so *end is not 0. Writing
    // !(value > 0) also refuses NaN, which a plain value <= 0 would let through; infinity fails
    // the upper limit.
    if (end == seconds.c_str() || *end != 0 || !(value > 0) || value > 86400)
        throw CommandError("\"" + seconds + "\" is not a number of seconds above 0, up to 86400");
    machine.HoldWriteLock(win::Utf8ToUtf16(holder ? *holder : "zvsim"), value);
}

// "add" builds a JSON entry from the options and lets the profile reader turn it into a fault, so
// the command line and a profile file follow the same rules.
void Fault(core::Machine& machine, Arguments& args) {
    std::string verb = args.Take("a fault command");
    if (verb == "list") {
        args.Done();
        nlohmann::json state = core::ProfileToJson(machine.Snapshot());
        for (const auto& f : state["faults"]) std::cout << f.dump() << "\n";
        return;
    }
    if (verb == "clear") {
        std::optional<std::string> call;
        // The call is optional, and Take() throws when no word is left, hence the test first.
        // Without a call all faults are cleared.
        if (!args.Empty()) call = args.Take("a call");
        args.Done();
        std::size_t removed = call ? machine.ClearFault(*call) : machine.ClearFaults();
        // Clearing a named call that has no fault is an error, as the name may be mistyped;
        // clearing everything when nothing is set succeeds quietly.
        if (call && removed == 0) throw CommandError("no fault is set on " + *call);
        return;
    }
    if (verb != "add") throw UsageError("unknown fault command \"" + verb + "\"");
    std::string call = args.Take("the name of a call");
    nlohmann::json entry = {{"call", call}};
    // The code is passed on as text for the profile reader to interpret, while --error is parsed
    // here and stored as a number.
    if (auto hr = args.Option("--hresult")) entry["hresult"] = *hr;
    if (auto error = args.Option("--error")) {
        auto code = core::ParseFaultCode(*error);
        if (!code) throw CommandError("\"" + *error + "\" is not a Windows error number");
        entry["error"] = *code;
    }
    if (args.Flag("--reboot")) entry["reboot"] = true;
    if (auto times = args.Option("--times")) {
        // The two words are stored as text and a count as a number, so "--times 3" gives 3 and
        // "--times once" gives "once".
        if (*times == "once" || *times == "always") {
            entry["times"] = *times;
        } else {
            auto n = core::ParseFaultCode(*times);
            if (!n) throw CommandError("--times takes a count, once or always");
            entry["times"] = *n;
        }
    }
    if (auto after = args.Option("--after")) {
        auto n = core::ParseFaultCode(*after);
        if (!n) throw CommandError("--after takes a count of calls");
        entry["after"] = *n;
    }
    args.Done();
    machine.AddFault(core::ProfileFromJson({{"faults", {entry}}}).faults.front());
}

std::string Usage() {
    return kUsage + core::Machine::DefaultStateDir() + ".\n";
}

// Parses, deals with version, help and misuse, then runs the command. Returns 0 when the command
// was carried out; failures leave as exceptions for main to turn into an exit code.
int Run(int argc, char** argv) {
    CLI::App app("zvsim", "zvsim");
    zvopt::Prepare(app, "zvsim");
    zvopt::AddHelpFlag(app);
    // No command at all is allowed through the parser, so that "zvsim --help" works and a missing
    // command gets the message further down.
    app.require_subcommand(0, 1);
    std::vector<std::string> stateValues;
    zvopt::AddValue(app, "--state", stateValues, "DIR", "");
    std::vector<std::string> machineValues;
    zvopt::AddValue(app, "--machine", machineValues, "sim|kernel", "");
    struct Group {
        const char* name;
        std::vector<std::string> values, flags;
    };
    // The options the parser accepts for each command. A name passed to Option() or Flag() must be
    // listed here for that command, or the lookup throws.
    const Group groups[] = {
        {"show", {}, {"--json"}},
        {"reset", {"--profile"}, {}},
        {"default-profile", {}, {}},
        {"help", {}, {}},
        {"adapter", {"--name", "--hardware-id", "--location", "--id", "--mac"}, {"--maker"}},
        {"lock", {"--holder"}, {}},
        {"fault", {"--hresult", "--error", "--times", "--after"}, {"--reboot"}},
    };
    // Arguments sit behind unique_ptr because the parser holds references to their members: moving
    // the object itself after construction would leave those dangling.
    std::map<std::string, std::pair<CLI::App*, std::unique_ptr<Arguments>>> commands;
    for (const Group& g : groups) {
        CLI::App* sub = app.add_subcommand(g.name);
        zvopt::Prepare(*sub, "zvsim");
        // Lets options the subcommand does not know go up to the app, so --state and --machine
        // also work after the command, as in "zvsim show --state DIR".
        sub->fallthrough();
        commands[g.name] = {sub, std::make_unique<Arguments>(*sub, g.values, g.flags)};
    }
    std::vector<std::string> tokens(argv + 1, argv + argc);
    // After "--" everything is a word, which CLI11 would hand back to the app.
    auto mark = std::find(tokens.begin(), tokens.end(), "--");
    // CLI11 takes a vector of arguments last one first. For "adapter connect -- -x" this holds
    // "connect", "adapter"; "-x" is added as a word after parsing. Without "--", mark is the end
    // and all tokens are included.
    std::vector<std::string> reversed(std::make_reverse_iterator(mark), tokens.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForVersion& e) {
        // CallForVersion derives from ParseError, so its handler has to come first or --version
        // would be reported as a usage error.
        std::cout << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        throw UsageError(zvopt::ParseErrorText(e));
    }
    std::string command;
    for (const auto& [name, entry] : commands)
        if (entry.first->parsed()) command = name;
    std::vector<std::string> leftovers = zvopt::Leftovers(app);
    // A first leftover without a dash is most likely a mistyped command and gets its own message;
    // other leftovers go to the general text below.
    if (command.empty() && !leftovers.empty() && !leftovers.front().starts_with("-"))
        throw UsageError("unknown command \"" + leftovers.front() + "\"");
    if (std::string unexpected = zvopt::UnexpectedText(leftovers); !unexpected.empty()) throw UsageError(unexpected);
    // Comes before the check for a missing command, as --help needs none, and before any state
    // directory is chosen or opened.
    if (app.count("--help") > 0 || command == "help") {
        std::cout << Usage();
        return 0;
    }
    if (command.empty()) throw UsageError("missing a command");
    Arguments& args = *commands[command].second;
    if (mark != tokens.end()) args.AddWords(std::vector<std::string>(mark + 1, tokens.end()));
    std::optional<std::string> stateOption;
    std::string value, problem;
    if (zvopt::TakeValue("--state", stateValues, value, problem)) stateOption = value;
    // TakeValue returns false both for an absent option and for a bad one; only `problem` tells
    // them apart, so it is checked after each call.
    if (!problem.empty()) throw UsageError(problem);
    std::optional<std::string> machineOption;
    if (zvopt::TakeValue("--machine", machineValues, value, problem)) machineOption = value;
    if (!problem.empty()) throw UsageError(problem);
    machines::Kind kind;
    try {
        kind = machines::ChooseKind(machineOption);
    } catch (const machines::UnknownMachine& e) {
        // Rethrown as a usage error so that a wrong machine name exits with 2; otherwise main
        // would treat it as a failed command and return 1.
        throw UsageError(e.what());
    }
    // Commands other than show are refused before the machine is opened. This covers reset and
    // default-profile too, which are handled further down for the simulated machine only.
    if (kind == machines::Kind::Kernel) {
        if (command != "show")
            throw CommandError("\"" + command +
                               "\" changes the simulated machine; the kernel machine's adapters are "
                               "the kernel's (only \"show\" works on it; --machine sim for the simulated one)");
        bool json = args.Flag("--json");
        args.Done();
        auto machine = machines::OpenMachine({machineOption, stateOption, std::nullopt});
        Show(*machine, json);
        return 0;
    }

    // Needs no state directory, so it runs before one is chosen.
    if (command == "default-profile") {
        args.Done();
        std::cout << sim::DefaultProfileText();
        return 0;
    }
    std::string stateDir = machines::ChooseStateDir(machines::Kind::Sim, stateOption);
    if (command == "reset") {
        auto profilePath = args.Option("--profile");
        args.Done();
        // Read the profile before touching the machine: a bad one changes nothing.
        core::Profile profile = profilePath ? core::LoadProfileFile(*profilePath) : sim::DefaultProfile();
        // Works on the directory before sim::Open is called, so a reset does not depend on the old
        // state being readable.
        core::Machine::ResetStateDir(stateDir, profile);
        return 0;
    }
    // The commands from here on need an open machine. A new entry in `groups` also needs a branch
    // below, or it would do nothing and still return 0.
    auto machine = sim::Open(stateDir);
    if (command == "show") {
        bool json = args.Flag("--json");
        args.Done();
        Show(*machine, json);
    } else if (command == "adapter") {
        Adapter(*machine, args);
    } else if (command == "lock") {
        Lock(*machine, args);
    } else if (command == "fault") {
        Fault(*machine, args);
    }
    return 0;
}

}  // namespace

// The specific handlers stand before std::exception, which would otherwise catch a UsageError
// first and return 1. Messages carry no final period, because the usage line adds ". Run" after
// them.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "zvsim: " << e.what() << ". Run \"zvsim --help\" for the commands.\n";
        return 2;
    } catch (const core::ProfileError& e) {
        std::cerr << "zvsim: the profile is not usable: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "zvsim: " << e.what() << "\n";
        return 1;
    }
}
