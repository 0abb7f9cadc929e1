// Command line of the property-sheet host.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

struct HostOptions {
    std::optional<std::string> adapter;  // name or braced GUID
    bool list = false;
    std::optional<std::string> machine;  // "sim" or "kernel"
    std::optional<std::string> module;
    std::optional<std::string> profile;
    std::optional<std::string> state;
    std::optional<std::string> screenshot;
    std::optional<std::string> script;
    std::optional<std::string> tab;  // page to show first
    bool help = false;
    bool version = false;
};

// `--opt VALUE` and `--opt=VALUE`, as every program of the project takes them. Throws
// std::invalid_argument with a sentence for the user on a bad command line.
HostOptions ParseHostOptions(const std::vector<std::string>& args);
const char* HostUsage();
std::string HostVersion();

}  // namespace host
