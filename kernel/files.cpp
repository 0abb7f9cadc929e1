/*
 * Reads a whole file under a byte cap, reporting a failed open, check or read as a status in
 * FileText; the path form is the folder form with AT_FDCWD.
 */
#include "kernel/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kernel {

FileText ReadBoundedFile(const std::string& path, std::size_t maxBytes) {
    return ReadBoundedFileAt(AT_FDCWD, path, maxBytes);
}

FileText ReadBoundedFileAt(int dirFd, const std::string& path, std::size_t maxBytes) {
    FileText file;
    // Not blocking: a FIFO with no writer would hold the open itself.
    int fd = ::openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        file.status = errno == ENOENT ? FileText::Status::kMissing : FileText::Status::kUnreadable;
        file.error = errno;
        return file;
    }
    struct stat st {};
    // Asked of the open descriptor, not the path, so the file checked is the one read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        file.status = FileText::Status::kNotRegular;
        return file;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        ::close(fd);
        file.status = FileText::Status::kTooLarge;
        return file;
    }
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            file.status = FileText::Status::kUnreadable;
            file.error = errno;
            break;
        }
        if (n == 0) break;
        // Counted again because a file whose stat size is 0 passes the check above whatever it
        // holds. Exactly maxBytes is still accepted.
        if (file.text.size() + static_cast<std::size_t>(n) > maxBytes) {
            file.status = FileText::Status::kTooLarge;
            break;
        }
        file.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // No partial text is left, so a caller that ignores the status sees an empty file.
    if (!file.ok()) file.text.clear();
    return file;
}

}  // namespace kernel
