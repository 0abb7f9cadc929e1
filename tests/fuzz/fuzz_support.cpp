/*
 * Prepares the process a fuzz target runs in and checks after an input that nothing was left
 * behind. The World constructor makes a private folder, points TMPDIR into it and only then
 * installs an in-memory machine. Reset puts the starting profile back, and CheckClean compares
 * live counts with readings the caller took earlier, ending the process through Fail at the first
 * mismatch.
 */
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/com.h"
#include "platform/crypto.h"
#include "platform/fileio.h"
#include "platform/text.h"
#include "sim/machine.h"

namespace zvfuzz {

namespace fs = std::filesystem;

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

namespace {
std::string g_removeAtExit;
void RemoveFolder() {
    std::error_code ignored;
    fs::remove_all(g_removeAtExit, ignored);
}
}  // namespace

World::World(core::Profile profile) : profile_(std::move(profile)) {
    win::UseUtf8CharacterClasses();
    // In memory where the system offers it: the restore target writes and reads a megabyte or two
    // per input, which a disk-backed folder turns into block allocation and truncation.
    std::error_code ignored;
    fs::path parent = fs::is_directory("/dev/shm", ignored) && ::access("/dev/shm", W_OK | X_OK) == 0
                          ? fs::path("/dev/shm")
                          : fs::temp_directory_path();
    // mkdtemp replaces the X's in place, so the buffer must be writable and holds the real folder
    // name afterwards.
    std::string base = (parent / "zvfuzz-XXXXXX").string();
    if (::mkdtemp(base.data()) == nullptr) Fail("no folder of our own");
    dir_ = base;
    // The exit handler takes no arguments, so the path reaches it through a global.
    g_removeAtExit = dir_;
    std::atexit(RemoveFolder);
    temp_ = dir_ + "/tmp";
    fs::create_directories(temp_);
    setenv("TMPDIR", temp_.c_str(), 1);
    win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
    machine_ = sim::InMemory(profile_);
    machine_->Install();
}

void World::Reset() {
    machine_->Reset(profile_);
}

// The caller reads both counts before the library call and passes them in; cryptographic handles
// have no baseline and must be zero.
void World::CheckClean(long objects, int handles) const {
    if (machine_->WriteLock().held) Fail("the write lock was left taken");
    if (win::ComLiveObjectCount() != objects) Fail("COM objects were left alive");
    if (win::OpenHandleCount() != handles) Fail("handles were left open");
    if (win::LiveCryptHandleCount() != 0) Fail("a cryptographic context or hash was left");
    if (!fs::is_empty(temp_)) Fail("a temporary file was left behind");
}

}  // namespace zvfuzz
