// Files a program is handed by name (an option, the environment), opened without trusting the name.
#pragma once

#include <string>
#include <string_view>

namespace win {

// A file this user keeps (a log, the debug output): looked at first (a symbolic link, folder, FIFO
// or device is refused before it is opened), then opened without following a link or waiting, and
// used only when it is a regular file of the effective user. `flags` may hold O_CREAT (mode 0640,
// less the umask). The descriptor is blocking again; -1 with `why` said.
int OpenOwnRegularFile(const std::string& path, int flags, std::string& why);

// A file to read (a document, a profile): refused unless it, or the file its link names, is a
// regular file, looked at before it is opened; the file opened is the one looked at. Read-only,
// blocking once open.
struct InputFile {
    enum class Problem { None, Unreadable, Folder, NotRegular };
    int fd = -1;
    Problem problem = Problem::None;
    int error = 0;  // errno, for Unreadable
};
InputFile OpenInputFile(const std::string& path);

// The first symbolic link on the way to `path` that lies in a folder another user could change
// (one not owned by the effective user or root, or writable by its group or others): a link such a
// user can point anywhere. Empty when there is none.
std::string LinkInUntrustedFolder(const std::string& path);

// `text` with its control characters (and DEL) shown as \xNN, for a terminal; with `keepNewlines`,
// the line breaks of a message of several lines stay.
std::string EscapeControls(std::string_view text, bool keepNewlines = false);

}  // namespace win
