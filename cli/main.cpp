// zvteam: the teaming library on the command line, for scripts and machines without a display.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/lookup.h"
#include "machines/machines.h"
#include "options/program_options.h"
#include "platform/changelog.h"
#include "platform/safe_open.h"
#include "platform/text.h"
#include "tvvtapi/tvvtapi.h"

namespace {

using namespace zvcli;

// "Try 'zvteam create --help'." under a mistake in a command's options.
std::string Retry(const CLI::App& app,
                  const std::map<const CLI::App*, std::pair<const Command*, const OptionBinding*>>& commandOf) {
    for (const auto& [sub, entry] : commandOf)
        if (sub->parsed()) return "\nTry 'zvteam " + entry.first->name + " --help'.";
    (void)app;
    return "";
}

void TakeGlobals(const Args& args, GlobalOptions& globals) {
    if (auto v = args.Value("--machine")) globals.machine = *v;
    if (auto v = args.Value("--state")) globals.stateDir = *v;
    if (auto v = args.Value("--profile")) globals.profile = *v;
    if (auto v = args.Value("--log")) globals.logFile = *v;
    if (args.Has("--json")) globals.json = true;
    if (args.Has("-v")) globals.verbose = true;
}

int Run(const std::vector<std::string>& tokens) {
    // Global options may stand before or after the command: they are the app's, and every
    // command falls through to them.
    CLI::App app("zvteam", "zvteam");
    zvopt::Prepare(app, "zvteam");
    app.require_subcommand(0, 1);
    OptionBinding globalBinding;
    globalBinding.Bind(app, GlobalOptionDefs());
    std::list<OptionBinding> bindings;
    std::map<const CLI::App*, std::pair<const Command*, const OptionBinding*>> commandOf;
    std::vector<std::string> positional;
    for (const Command& c : AllCommands()) {
        CLI::App* sub = app.add_subcommand(c.name, c.summary);
        zvopt::Prepare(*sub, "zvteam");
        sub->fallthrough();
        OptionBinding& binding = bindings.emplace_back();
        binding.Bind(*sub, c.options);
        sub->add_option("arguments", positional)->expected(0, -1);
        commandOf[sub] = {&c, &binding};
    }
    CLI::App* help = app.add_subcommand("help", "a command's help");
    zvopt::Prepare(*help, "zvteam");
    help->add_option("command", positional)->expected(0, -1);

    // Everything after "--" is an argument; CLI11 would hand it back to the app when the command
    // needs no more arguments.
    auto mark = std::find(tokens.begin(), tokens.end(), "--");
    std::vector<std::string> reversed(std::make_reverse_iterator(mark), tokens.rend());
    const Command* command = nullptr;
    try {
        app.parse(reversed);
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << '\n';
        return kExitSuccess;
    } catch (const CLI::ParseError& e) {
        throw UsageError(zvopt::ParseErrorText(e) + Retry(app, commandOf));
    }
    for (const auto& [sub, entry] : commandOf)
        if (sub->parsed()) command = entry.first;
    std::vector<std::string> leftovers = zvopt::Leftovers(app);
    if (command == nullptr && !help->parsed() && !leftovers.empty() && !leftovers.front().starts_with("-"))
        throw UsageError("no command '" + win::EscapeControls(leftovers.front()) + "' (zvteam --help lists them)");
    if (mark != tokens.end()) positional.insert(positional.end(), mark + 1, tokens.end());
    if (std::string unexpected = zvopt::UnexpectedText(leftovers); !unexpected.empty())
        throw UsageError(unexpected + Retry(app, commandOf));

    Args leading;
    globalBinding.Collect(leading);
    bool wantsHelp = leading.Has("--help");
    if (help->parsed() || (command == nullptr && wantsHelp)) {
        if (help->parsed() && !positional.empty()) {
            const Command* c = FindCommand(positional.front());
            if (c == nullptr) throw UsageError("no command '" + win::EscapeControls(positional.front()) + "'");
            std::cout << CommandHelp(*c);
            return kExitSuccess;
        }
        std::cout << ProgramHelp();
        return kExitSuccess;
    }
    if (command == nullptr) {
        if (!positional.empty())
            throw UsageError("no command '" + win::EscapeControls(positional.front()) + "' (zvteam --help lists them)");
        std::cerr << ProgramHelp();
        return kExitUsage;
    }

    Args args;
    try {
        for (const auto& [sub, entry] : commandOf)
            if (entry.first == command) entry.second->Collect(args);
    } catch (const UsageError& e) {
        throw UsageError(std::string(e.what()) + "\nTry 'zvteam " + command->name + " --help'.");
    }
    args.positional = positional;
    if (wantsHelp || args.Has("--help")) {
        std::cout << CommandHelp(*command);
        return kExitSuccess;
    }
    if (args.positional.size() < command->minPositional || args.positional.size() > command->maxPositional)
        throw UsageError("usage: zvteam " + command->usage + "\nTry 'zvteam " + command->name + " --help'.");

    GlobalOptions globals;
    TakeGlobals(leading, globals);
    // A machine that does not exist is a mistake in the command line (or $ZV_MACHINE), not a failure.
    try {
        machines::ChooseKind(globals.machine);
    } catch (const machines::UnknownMachine& e) {
        throw UsageError(e.what());
    }
    // The library's diagnostic lines go where the debugger output is routed; read once, at the
    // first line.
    if (globals.verbose) setenv("ZV_DEBUG_OUTPUT", "stderr", 1);
    if (globals.logFile) win::SetChangeLogFile(*globals.logFile);
    Session session(globals);
    SetAdapterNumbering([&session] {
        std::vector<win::GUID> order;
        session.Open();
        auto all = std::make_unique<tvvt::AdaptersList>();
        if (tvvt::tvvt_get_all_adapters(all.get()) != tvvt::TVVT_SUCCESS) return order;
        for (std::uint32_t a = 0; a < all->count && a < tvvt::kMaxAdapters; ++a) order.push_back(all->adapters[a].id);
        return order;
    });
    return command->run(session, args);
}

// With --json, a run that ends in a failure of its own (not the library's) still writes its one
// document, unless it had written one already.
void AnswerFailure(bool json, const std::string& error) {
    if (!json || AnswerWritten()) return;
    std::cout << nlohmann::ordered_json{{"error", error}}.dump(2, ' ', false,
                                                               nlohmann::ordered_json::error_handler_t::replace)
              << '\n';
}

bool WantsJson(const std::vector<std::string>& tokens) {
    for (const std::string& t : tokens) {
        if (t == "--") break;
        if (t == "--json") return true;
    }
    return false;
}

}  // namespace

// The library prints a few lines of its own on standard output, as the system it comes from does;
// zvteam keeps standard output for its one answer and sends those lines to standard error.
class AnswerChannel {
public:
    AnswerChannel() {
        // Close-on-exec: a program zvteam starts never holds the caller's output open.
        int answer = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (answer < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return;
        buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(answer, std::ios::out);
        original_ = std::cout.rdbuf(buffer_.get());
    }
    ~AnswerChannel() {
        if (!buffer_) return;
        std::cout.flush();
        std::cout.rdbuf(original_);
    }
    AnswerChannel(const AnswerChannel&) = delete;
    AnswerChannel& operator=(const AnswerChannel&) = delete;

private:
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer_;
    std::streambuf* original_ = nullptr;
};

int main(int argc, char** argv) {
    win::UseUtf8CharacterClasses();
    AnswerChannel channel;
    std::vector<std::string> tokens(argv + 1, argv + argc);
    bool json = WantsJson(tokens);
    try {
        return Run(tokens);
    } catch (const UsageError& e) {
        // Messages quote what was given (names, paths): its control characters are shown escaped.
        std::fprintf(stderr, "zvteam: %s\n", win::EscapeControls(e.what(), true).c_str());
        return kExitUsage;
    } catch (const MachineUnavailable& e) {
        std::fprintf(stderr, "zvteam: the machine cannot be used: %s\n", win::EscapeControls(e.what(), true).c_str());
        AnswerFailure(json, std::string("the machine cannot be used: ") + e.what());
        return kExitFailure;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zvteam: %s\n", win::EscapeControls(e.what(), true).c_str());
        AnswerFailure(json, e.what());
        return kExitFailure;
    }
}
