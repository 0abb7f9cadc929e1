#include "platform/safe_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace win {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

void Blocking(int fd) {
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
}

}  // namespace

int OpenOwnRegularFile(const std::string& path, int flags, std::string& why) {
    std::string name = "'" + EscapeControls(path) + "'";
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        why = S_ISLNK(st.st_mode) ? name + " is a symbolic link, which is not followed"
                                  : name + " is not a regular file (" + KindOf(st.st_mode) + ")";
        return -1;
    }
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0640);
    if (fd < 0) {
        why = errno == ELOOP ? name + " is a symbolic link, which is not followed"
                             : name + " cannot be opened: " + std::strerror(errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = name + " is not a regular file";
        return -1;
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        why = name + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
        return -1;
    }
    Blocking(fd);
    return fd;
}

InputFile OpenInputFile(const std::string& path) {
    InputFile file;
    auto fail = [&](InputFile::Problem problem, int error = 0) {
        file.problem = problem;
        file.error = error;
        if (file.fd >= 0) ::close(file.fd);
        file.fd = -1;
        return file;
    };
    struct stat looked {};
    if (::stat(path.c_str(), &looked) != 0) return fail(InputFile::Problem::Unreadable, errno);
    if (S_ISDIR(looked.st_mode)) return fail(InputFile::Problem::Folder);
    if (!S_ISREG(looked.st_mode)) return fail(InputFile::Problem::NotRegular);
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) return fail(InputFile::Problem::Unreadable, errno);
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0) return fail(InputFile::Problem::Unreadable, errno);
    // Swapped for something else between the look and the open: refused as what it is now.
    if (opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino || !S_ISREG(opened.st_mode))
        return fail(S_ISDIR(opened.st_mode) ? InputFile::Problem::Folder : InputFile::Problem::NotRegular);
    Blocking(file.fd);
    return file;
}

std::string LinkInUntrustedFolder(const std::string& path) {
    // Each component as written, links resolved as the kernel would, at most 40 of them.
    std::string done = path.starts_with("/") ? "/" : "";
    std::string rest = path;
    for (int links = 0; links <= 40;) {
        while (rest.starts_with("/")) rest.erase(0, 1);
        if (rest.empty()) return {};
        std::string::size_type cut = rest.find('/');
        std::string part = rest.substr(0, cut);
        rest = cut == std::string::npos ? "" : rest.substr(cut);
        if (part == "." || part == "..") {
            done += (done.empty() || done.ends_with("/") ? "" : "/") + part;
            continue;
        }
        std::string folder = done.empty() ? "." : done;
        std::string here = done + (done.empty() || done.ends_with("/") ? "" : "/") + part;
        struct stat st {};
        if (::lstat(here.c_str(), &st) != 0) return {};  // nothing there: no link on the way
        if (!S_ISLNK(st.st_mode)) {
            done = here;
            continue;
        }
        struct stat dir {};
        if (::stat(folder.c_str(), &dir) != 0 || (dir.st_uid != ::geteuid() && dir.st_uid != 0) ||
            (dir.st_mode & 022) != 0)
            return here;
        std::vector<char> target(4096);
        ssize_t n = ::readlink(here.c_str(), target.data(), target.size() - 1);
        if (n <= 0) return {};
        std::string to(target.data(), static_cast<std::size_t>(n));
        if (to.starts_with("/")) done = "/";
        rest = to + rest;
        ++links;
    }
    return {};
}

std::string EscapeControls(std::string_view text, bool keepNewlines) {
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 || u == 0x7f) && !(keepNewlines && c == '\n')) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", u);
            out += code;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace win
