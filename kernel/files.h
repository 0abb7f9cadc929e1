// The one reader of the files the kernel machine looks at: sysfs attributes, /proc/net/bonding,
// kernel.json and its own records. Only a regular file is read, never through a symbolic link at
// the end of its path, and never more than a cap: a FIFO, a device or a huge file would otherwise
// stall or swamp the program.
#pragma once

#include <cstddef>
#include <string>

namespace kernel {

struct FileText {
    enum class Status {
        kRead,
        kMissing,     // no such file
        kUnreadable,  // `error` says why
        kNotRegular,  // a folder, FIFO, device, socket
        kTooLarge,    // more than the cap
    };
    Status status = Status::kRead;
    int error = 0;  // errno, for kUnreadable
    std::string text;
    bool ok() const { return status == Status::kRead; }
};

// The whole file, of at most `maxBytes`. Its size as stat tells it does not count: /proc and
// sysfs say 0 or a page.
FileText ReadBoundedFile(const std::string& path, std::size_t maxBytes);
// The same for `name` in the folder open as `dirFd` (AT_FDCWD: as ReadBoundedFile).
FileText ReadBoundedFileAt(int dirFd, const std::string& name, std::size_t maxBytes);

}  // namespace kernel
