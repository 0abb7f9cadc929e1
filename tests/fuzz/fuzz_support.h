// What the fuzz targets share: a machine to run on, a private temporary folder, and the checks
// that every library call must pass whatever its input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/machine.h"

namespace zvfuzz {

// Stops the run with a message; the fuzzer keeps the input that got here.
[[noreturn]] void Fail(const char* what);

// The process's machine, installed, with COM initialised on this thread; TMPDIR points at a folder
// of the target's own (in memory when /dev/shm is there), where nothing may be left.
class World {
public:
    explicit World(core::Profile profile);
    core::Machine& machine() { return *machine_; }
    const std::string& dir() const { return dir_; }
    // Back to the profile the world began with.
    void Reset();
    // The checks after a library call: lock free, objects released, handles closed, no temporary file.
    void CheckClean(long objects, int handles) const;

private:
    core::Profile profile_;
    std::unique_ptr<core::Machine> machine_;
    std::string dir_;
    std::string temp_;
};

}  // namespace zvfuzz
