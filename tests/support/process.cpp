/*
 * Runs programs for tests through posix_spawnp and looks at the test's own process. StartProgram
 * hands back a pid, which WaitProgram reaps and turns into an exit code. ThreadCount and Steady
 * stand alone and need no started program.
 */
#include "tests/support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string_view>

extern char** environ;

namespace zvtest {

pid_t StartProgram(std::vector<std::string> argv, const std::string& out, const std::string& err,
                   const std::vector<std::string>& environment) {
    std::vector<char*> words;
    for (auto& a : argv) words.push_back(a.data());
    words.push_back(nullptr);
    std::vector<std::string> env = environment;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        // Names are compared with their '=' included, so PATH= replaces an inherited PATH= but
        // leaves PATHEXT= alone.
        for (const std::string& own : environment)
            replaced = replaced || entry.substr(0, entry.find('=') + 1) == own.substr(0, own.find('=') + 1);
        if (!replaced) env.emplace_back(entry);
    }
    // Pointers are taken only once env is complete; a vector that still grew could move its
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawnp(&pid, words[0], &files, nullptr, words.data(), envp.data()), 0) << argv[0];
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

int WaitProgram(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ThreadCount() {
    int count = 0;
    // Linux keeps one entry here per thread; the dot entries are skipped. The count stays 0 if the
    // directory cannot be opened.
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

std::string Steady(std::string text) {
    for (const char* label : {"Bytes Sent: ", "Bytes Received: ", "Packets Sent = ", "Packets Received = "}) {
        // "Bytes Sent: 1234" becomes "Bytes Sent: #". A bare label, or one followed by anything
        // but digits, comes back unchanged.
        std::string prefix = label;
        if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 &&
            text.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
            return prefix + "#";
    }
    return text;
}

}  // namespace zvtest
