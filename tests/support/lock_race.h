// Races between two programs on one machine: this process holds the network-configuration write
// lock as another client would, until the loser has been refused once.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/program_outcome.h"

namespace zvtest {

// Takes the write lock of the machine in `state` with `holder` as its description; the
// descriptor, or -1. Closing it gives the lock up.
inline int HoldNetcfgLock(const std::filesystem::path& state, const std::string& holder) {
    int fd = ::open((state / "netcfg.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    std::string record = "{\"holder\": \"" + holder + "\"}\n";
    if (::flock(fd, LOCK_EX) != 0 || ::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, record.data(), record.size(), 0) != static_cast<ssize_t>(record.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits up to 10 s for `text` in `file`: a program run with -v writes "NetConfigLock acquired by
// HOLDER" when the lock is refused, and its next attempt is a second away.
inline bool WaitForText(const std::filesystem::path& file, const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
        if (Slurp(file).find(text) != std::string::npos) return true;
        ::usleep(10000);
    }
    return false;
}

struct RaceOutcome {
    bool locked = false;        // this process held the lock for the loser to find
    bool loserRefused = false;  // the loser's log said it was refused before the winner ran
};

// The race itself: runs `loser` (a shell command that runs a program with -v, its standard error
// in `loserLog`) while this process holds the lock of the machine in `state`; once the loser has
// been refused, gives the lock up, runs `winner` before the loser's next attempt and waits for
// the loser to end.
inline RaceOutcome RaceForTheLock(const std::filesystem::path& state, const std::string& loser,
                                  const std::filesystem::path& loserLog, const std::function<void()>& winner) {
    RaceOutcome outcome;
    int lock = HoldNetcfgLock(state, "Race Test");
    if (lock < 0) return outcome;
    outcome.locked = true;
    pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", loser.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    outcome.loserRefused = child > 0 && WaitForText(loserLog, "NetConfigLock acquired by Race Test");
    ::close(lock);
    winner();
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return outcome;
}

}  // namespace zvtest
