/*
 * Reads a small "key = value" settings file and returns the machine it names, if it names one.
 * Each line loses its comment and outer blanks before it is split at the first '='. A missing file
 * gives an empty result, so the caller can fall back to its own default, while an unusable file
 * throws.
 */
#include "machines/default_machine.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace machines {

namespace {

std::string Trim(const std::string& text) {
    const char* space = " \t\r";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    // The '\r' among the blanks lets a file with CRLF line ends parse the same way.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

std::optional<std::string> ConfiguredMachine(const char* pathText) {
    if (pathText == nullptr) return std::nullopt;
    const std::string path = pathText;
    std::ifstream in(path);
    if (!in) {
        // No file is the build tree's and a fresh system's normal case.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw BadMachineSetting(path + ": " + std::strerror(errno));
    }
    std::optional<std::string> machine;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string content = Trim(line.substr(0, line.find('#')));
        if (content.empty()) continue;
        std::size_t equals = content.find('=');
        if (equals == std::string::npos)
            throw BadMachineSetting(path + ":" + std::to_string(number) + ": not \"key = value\": " + content);
        if (Trim(content.substr(0, equals)) != "machine") continue;
        if (machine) throw BadMachineSetting(path + ":" + std::to_string(number) + ": \"machine\" is set twice");
        machine = Trim(content.substr(equals + 1));
        // An empty value, as in "machine =", is refused here too.
        if (*machine != "sim" && *machine != "kernel")
            throw BadMachineSetting(path + ":" + std::to_string(number) + ": no machine is called \"" + *machine +
                                    "\" (sim or kernel)");
    }
    // The loop ends alike at end of file and on a read error; only bad() tells them apart.
    if (in.bad()) throw BadMachineSetting(path + ": cannot be read");
    return machine;
}

const char* MachineSettingsPath() {
#ifdef ZV_MACHINE_SETTINGS
    return ZV_MACHINE_SETTINGS;
#else
    return nullptr;
#endif
}

}  // namespace machines
