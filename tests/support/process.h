// What tests that run programs or watch their own process share: starting a program with its
// output in files, waiting for it, the process's thread count, and texts with moving counters.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zvtest {

// Starts argv[0] (a path, or a name looked up on PATH) with stdin from /dev/null and stdout and
// stderr into the files named (created afresh). `environment` holds NAME=value entries that
// replace or add to the test's own. The pid, or -1 (a test failure) when it could not start.
pid_t StartProgram(std::vector<std::string> argv, const std::string& out = "/dev/null",
                   const std::string& err = "/dev/null", const std::vector<std::string>& environment = {});
// The program's exit status; -1 when a signal ended it.
int WaitProgram(pid_t pid);

// The threads of this process now.
int ThreadCount();

// A Team Data text whose number moves with the traffic ("Bytes Sent: 1234") as its label and '#'.
std::string Steady(std::string text);

}  // namespace zvtest
