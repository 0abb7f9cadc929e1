// zvteam: the teaming library on the command line, for scripts and machines without a display.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "platform/text.h"

namespace {

using namespace zvcli;

const OptionDef* GlobalDef(const std::string& token) {
    std::string name = token.substr(0, token.find('='));
    for (const OptionDef& o : GlobalOptionDefs())
        if (o.name == name) return &o;
    return nullptr;
}

void TakeGlobals(const Args& args, GlobalOptions& globals) {
    if (auto v = args.Value("--machine")) globals.machine = *v;
    if (auto v = args.Value("--state")) globals.stateDir = *v;
    if (auto v = args.Value("--profile")) globals.profile = *v;
    if (args.Has("--json")) globals.json = true;
    if (args.Has("-v")) globals.verbose = true;
}

int Run(const std::vector<std::string>& tokens) {
    // Global options may come first; the first other word is the command.
    std::vector<std::string> globalTokens;
    std::size_t i = 0;
    for (; i < tokens.size(); ++i) {
        const OptionDef* def = GlobalDef(tokens[i]);
        if (def == nullptr) break;
        globalTokens.push_back(tokens[i]);
        if (def->kind == OptionKind::Value && tokens[i].find('=') == std::string::npos &&
            i + 1 < tokens.size())
            globalTokens.push_back(tokens[++i]);
    }
    Args leading = ParseArgs(globalTokens, GlobalOptionDefs());
    if (i == tokens.size() || tokens[i] == "help") {
        if (i + 1 < tokens.size() && tokens[i] == "help") {
            const Command* c = FindCommand(tokens[i + 1]);
            if (c == nullptr) throw UsageError("no command '" + tokens[i + 1] + "'");
            std::cout << CommandHelp(*c);
            return kExitSuccess;
        }
        if (i == tokens.size() && !leading.Has("--help") && !leading.Has("-h")) {
            std::cerr << ProgramHelp();
            return kExitUsage;
        }
        std::cout << ProgramHelp();
        return kExitSuccess;
    }
    if (tokens[i].starts_with("-")) throw UsageError("unknown option " + tokens[i]);
    const Command* command = FindCommand(tokens[i]);
    if (command == nullptr)
        throw UsageError("no command '" + tokens[i] + "' (zvteam --help lists them)");

    std::vector<OptionDef> defs = command->options;
    defs.insert(defs.end(), GlobalOptionDefs().begin(), GlobalOptionDefs().end());
    Args args;
    try {
        args = ParseArgs(std::vector<std::string>(tokens.begin() + i + 1, tokens.end()), defs);
    } catch (const UsageError& e) {
        throw UsageError(std::string(e.what()) + "\nTry 'zvteam " + command->name + " --help'.");
    }
    if (args.Has("--help") || args.Has("-h")) {
        std::cout << CommandHelp(*command);
        return kExitSuccess;
    }
    if (args.positional.size() < command->minPositional ||
        args.positional.size() > command->maxPositional)
        throw UsageError("usage: zvteam " + command->usage + "\nTry 'zvteam " + command->name +
                         " --help'.");

    GlobalOptions globals;
    TakeGlobals(leading, globals);
    TakeGlobals(args, globals);
    // The library's diagnostic lines go where the debugger output is routed; read once, at the
    // first line.
    if (globals.verbose) setenv("ZV_DEBUG_OUTPUT", "stderr", 1);
    Session session(globals);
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
        int answer = ::dup(STDOUT_FILENO);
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
        std::fprintf(stderr, "zvteam: %s\n", e.what());
        return kExitUsage;
    } catch (const MachineUnavailable& e) {
        std::fprintf(stderr, "zvteam: the machine cannot be used: %s\n", e.what());
        AnswerFailure(json, std::string("the machine cannot be used: ") + e.what());
        return kExitFailure;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zvteam: %s\n", e.what());
        AnswerFailure(json, e.what());
        return kExitFailure;
    }
}
