// The programs as a user runs them, each beside its floor measured in the same run:
//   zvteam list at the largest machine against zvsim show on the same state;
//   zvteam list with a terminal (lock free) against the same command without one;
//   zvteam apply of the largest machine's teams (16 x 64 VLANs) onto a machine without teams,
//   against zvteam restore of a saved file with the same teams onto the same machine (the same
//   teams made through the same library; restore reads and checks the file instead of a document,
//   and makes each team in one call), and the apply's time per step at 16 teams against 4;
//   with a display: the host's peak memory against a minimal wx program with one notebook page,
//   and the GL libraries mapped into the host while it runs.
// Usage: process_bench [--runs N]; the programs are found next to this one.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/profile.h"
#include "sim/machine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct RunOptions {
    bool terminal = false;              // stdin and stderr on a pseudo-terminal (stdout discarded)
    bool watchMaps = false;             // note the GL libraries mapped while it runs
    std::vector<std::string> setEnv;    // NAME=VALUE
    std::vector<std::string> unsetEnv;  // NAME
};

struct Outcome {
    double seconds = 0;
    long peakRssKb = 0;
    int exitCode = -1;
    std::set<std::string> glLibraries;
};

bool IsGlLibrary(const std::string& path) {
    static const char* kNames[] = {"libGL.", "libGLX",  "libEGL",     "libGLdispatch", "libglapi",
                                   "/dri/",  "libLLVM", "libgallium", "swrast"};
    for (const char* name : kNames)
        if (path.find(name) != std::string::npos) return true;
    return false;
}

void NoteGlLibraries(pid_t pid, std::set<std::string>& found) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        auto slash = line.find('/');
        if (slash != std::string::npos && IsGlLibrary(line.substr(slash))) found.insert(line.substr(slash));
    }
}

Outcome Run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Outcome outcome;
    auto start = Clock::now();
    int master = -1;
    pid_t pid = options.terminal ? ::forkpty(&master, nullptr, nullptr, nullptr) : ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        if (!options.terminal) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        for (const std::string& name : options.unsetEnv) ::unsetenv(name.c_str());
        for (const std::string& pair : options.setEnv) ::putenv(const_cast<char*>(pair.c_str()));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (options.watchMaps) NoteGlLibraries(pid, outcome.glLibraries);
        if (master >= 0) {
            // Keep the terminal drained so that the program never blocks on it.
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 1) > 0) {
                char buffer[4096];
                if (::read(master, buffer, sizeof buffer) <= 0) {
                    ::close(master);
                    master = -1;
                }
            }
        } else {
            ::usleep(options.watchMaps ? 5000 : 200);
        }
    }
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (master >= 0) ::close(master);
    outcome.peakRssKb = usage.ru_maxrss;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The largest configuration the records allow, made from the built-in profile: 64 maker adapters
// like its first, 16 Failsafe teams of 4 members, 64 VLANs per team (one untagged).
core::Profile LargestProfile() {
    nlohmann::json p = core::ProfileToJson(sim::DefaultProfile());
    nlohmann::json model = p["adapters"][0];
    for (const char* key : {"cna", "npar", "cable", "switch", "bindError"}) model.erase(key);
    auto hex = [](const char* format, int a, int b) {
        char text[64];
        std::snprintf(text, sizeof text, format, a, b);
        return std::string(text);
    };
    p["adapters"] = nlohmann::json::array();
    for (int i = 0; i < 64; ++i) {
        nlohmann::json a = model;
        a["id"] = hex("{7E5B%04X-F00D-4C0D-8E00-0000000000%02X}", i, i);
        a["name"] = "Trevik Gigabit Server Adapter #" + std::to_string(i + 1);
        a["location"] = "PCI bus " + std::to_string(10 + i) + ", device 0, function 0";
        a["mac"] = hex("00-0E-1E-20-00-%02X", i, 0);
        p["adapters"].push_back(a);
    }
    p["teams"] = nlohmann::json::array();
    for (int t = 0; t < 16; ++t) {
        nlohmann::json virtuals = nlohmann::json::array();
        for (int v = 0; v < 64; ++v) {
            virtuals.push_back({{"id", hex("{7E5C%04X-F00D-4C0D-8E00-000000000000}", t * 64 + v, 0)},
                                {"name", "Vlan" + std::to_string(v)},
                                {"tagged", v != 0},
                                {"vlanId", v}});
        }
        nlohmann::json members = nlohmann::json::array();
        for (int m = 0; m < 4; ++m) members.push_back(p["adapters"][t * 4 + m]["id"]);
        p["teams"].push_back({{"id", hex("{7E5D%04X-F00D-4C0D-8E00-000000000000}", t, 0)},
                              {"type", "failsafe"},
                              {"name", "Team " + std::to_string(t + 1)},
                              {"members", members},
                              {"virtuals", virtuals}});
    }
    return core::ParseProfile(p.dump());
}

struct Line {
    std::string name, unit;
    double value, floor;
    std::optional<double> target;
};

void PrintSummary(const std::vector<Line>& lines) {
    std::printf("\n%-36s %10s %10s %7s  %s\n", "measure", "value", "floor", "ratio", "target");
    for (const Line& line : lines) {
        double ratio = line.floor > 0 ? line.value / line.floor : 0;
        std::string verdict;
        if (line.target) {
            char text[48];
            std::snprintf(text, sizeof text, "<= %.2f %s", *line.target, ratio <= *line.target ? "met" : "NOT MET");
            verdict = text;
        }
        std::printf("%-36s %10.1f %10.1f %7.2f  %s\n", (line.name + " (" + line.unit + ")").c_str(), line.value,
                    line.floor, ratio, verdict.c_str());
    }
    // For the summary of scripts/bench.sh: name, value, floor, unit, target.
    for (const Line& line : lines)
        if (line.target)
            std::printf("summary|%s|%.2f|%.2f|%s|<=%.2f\n", line.name.c_str(), line.value, line.floor,
                        line.unit.c_str(), *line.target);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[++i]));
    fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    fs::path work = fs::temp_directory_path() / ("zv-process-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    std::string largest = (work / "largest").string();
    core::Machine::ResetStateDir(largest, LargestProfile());
    std::vector<Line> lines;

    // The command line at the largest machine; a first run of each warms the caches.
    std::string zvteam = (bin / "zvteam").string(), zvsim = (bin / "zvsim").string();
    std::vector<std::string> list = {zvteam, "--state", largest, "list"};
    std::vector<std::string> show = {zvsim, "--state", largest, "show"};
    std::vector<double> listTimes, showTimes, terminalTimes;
    for (int i = 0; i <= runs; ++i) {
        Outcome s = Run(show), l = Run(list), t = Run(list, {.terminal = true});
        if (s.exitCode != 0 || l.exitCode != 0 || t.exitCode != 0) {
            std::fprintf(stderr, "process_bench: zvsim show or zvteam list failed\n");
            return 1;
        }
        if (i == 0) continue;
        showTimes.push_back(s.seconds * 1e3);
        listTimes.push_back(l.seconds * 1e3);
        terminalTimes.push_back(t.seconds * 1e3);
    }
    lines.push_back({"zvteam list vs zvsim show", "ms, median", Median(listTimes), Median(showTimes), 1.10});
    lines.push_back({"zvteam list on a terminal vs not", "ms, median", Median(terminalTimes), Median(listTimes), 1.2});

    // apply against restore, and apply's cost per step as the document grows, each from a machine
    // without teams (made again before every run, outside the time).
    {
        core::Profile empty = LargestProfile();
        empty.teams.clear();
        std::string doc16 = (work / "teams16.json").string(), doc4 = (work / "teams4.json").string();
        std::string saved = (work / "teams.zvs").string(), target = (work / "target").string();
        Run({"/bin/sh", "-c", "'" + zvteam + "' --state '" + largest + "' export '" + doc16 + "'"});
        Run({zvteam, "--state", largest, "save", saved});
        nlohmann::json four = nlohmann::json::parse(std::ifstream(doc16));
        four["teams"].erase(four["teams"].begin() + 4, four["teams"].end());
        std::ofstream(doc4) << four.dump();
        auto steps = [&](const std::string& doc) {
            core::Machine::ResetStateDir(target, empty);
            std::string out = (work / "plan.json").string();
            Run({"/bin/sh", "-c",
                 "'" + zvteam + "' --state '" + target + "' --json apply '" + doc + "' --check >'" + out + "'"});
            return static_cast<double>(nlohmann::json::parse(std::ifstream(out))["plan"].size());
        };
        double steps16 = steps(doc16), steps4 = steps(doc4);
        std::vector<double> apply16, apply4, restore;
        for (int i = 0; i <= std::max(3, runs / 3); ++i) {
            core::Machine::ResetStateDir(target, empty);
            Outcome a = Run({zvteam, "--state", target, "apply", doc16});
            core::Machine::ResetStateDir(target, empty);
            Outcome r = Run({zvteam, "--state", target, "restore", saved, "--yes"});
            core::Machine::ResetStateDir(target, empty);
            Outcome f = Run({zvteam, "--state", target, "apply", doc4});
            if (a.exitCode != 0 || r.exitCode != 0 || f.exitCode != 0) {
                std::fprintf(stderr, "process_bench: apply or restore failed\n");
                return 1;
            }
            if (i == 0) continue;
            apply16.push_back(a.seconds * 1e3);
            restore.push_back(r.seconds * 1e3);
            apply4.push_back(f.seconds * 1e3);
        }
        lines.push_back({"apply 16 x 64 vs restore of the same", "ms, median", Median(apply16), Median(restore), 1.5});
        lines.push_back({"apply per step, 16 x 64 vs 4 x 64", "ms per step", Median(apply16) / steps16,
                         Median(apply4) / steps4, 1.1});
    }

    // The host against a minimal wx program, both on a fresh default machine. The host shows the
    // Team Management page until its first refresh is done and the sheet drawn (a script with no
    // steps); the minimal program until its window is drawn. The host's screenshot mode is
    // measured too, for reference (the capture is the screenshot's own cost).
    if (std::getenv("DISPLAY") != nullptr) {
        std::string machine = (work / "default").string();
        std::string shot = (work / "shot.png").string();
        std::string script = (work / "none.script").string();
        std::ofstream(script) << "# shows the page, then closes the sheet\n";
        std::string hostProgram = (bin / "mivora-properties").string();
        std::vector<std::string> host = {hostProgram, "--state", machine, "--script", script};
        std::vector<std::string> hostShot = {hostProgram, "--state", machine, "--screenshot", shot};
        std::vector<std::string> minimal = {(bin / "minimal_notebook").string()};
        // The host must keep GL away by itself; the minimal program is told to.
        RunOptions hostOptions{.watchMaps = true, .unsetEnv = {"GDK_GL"}};
        RunOptions minimalOptions{.setEnv = {"GDK_GL=disable"}};
        std::vector<double> hostRss, shotRss, minimalRss;
        std::set<std::string> gl;
        for (int i = 0; i < 3; ++i) {
            Outcome m = Run(minimal, minimalOptions), h = Run(host, hostOptions), s = Run(hostShot, hostOptions);
            if (m.exitCode != 0 || h.exitCode != 0 || s.exitCode != 0) {
                std::fprintf(stderr, "process_bench: the host or the minimal wx program failed\n");
                return 1;
            }
            minimalRss.push_back(m.peakRssKb / 1024.0);
            hostRss.push_back(h.peakRssKb / 1024.0);
            shotRss.push_back(s.peakRssKb / 1024.0);
            gl.insert(h.glLibraries.begin(), h.glLibraries.end());
            gl.insert(s.glLibraries.begin(), s.glLibraries.end());
        }
        lines.push_back({"host peak RSS vs minimal wx", "MB, median", Median(hostRss), Median(minimalRss), 1.3});
        // The sheet's start until its first refresh is done and it is drawn, against a minimal wx
        // program with the same windows until drawn; all three in each round.
        std::vector<std::string> floorSheet = {(bin / "minimal_sheet").string()};
        std::vector<double> startTimes, shotTimes, floorTimes;
        for (int i = 0; i <= std::max(5, runs); ++i) {
            RunOptions timed{.unsetEnv = {"GDK_GL"}};
            Outcome f = Run(floorSheet, minimalOptions), h = Run(host, timed), s = Run(hostShot, timed);
            if (f.exitCode != 0 || h.exitCode != 0 || s.exitCode != 0) {
                std::fprintf(stderr, "process_bench: the host or the minimal sheet failed\n");
                return 1;
            }
            if (i == 0) continue;
            floorTimes.push_back(f.seconds * 1e3);
            startTimes.push_back(h.seconds * 1e3);
            shotTimes.push_back(s.seconds * 1e3);
        }
        lines.push_back({"host start vs wx floor", "ms, median", Median(startTimes), Median(floorTimes), 1.20});
        lines.push_back({"host --screenshot vs wx floor", "ms, median", Median(shotTimes), Median(floorTimes), 1.30});
        lines.push_back(
            {"host --screenshot peak RSS vs minimal", "MB, median", Median(shotRss), Median(minimalRss), std::nullopt});
        std::printf("GL libraries mapped in the host: %zu\n", gl.size());
        for (const std::string& library : gl) std::printf("  %s\n", library.c_str());
    } else {
        std::printf("no display: the host's footprint is not measured (scripts/bench.sh runs this under Xvfb)\n");
    }
    PrintSummary(lines);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
