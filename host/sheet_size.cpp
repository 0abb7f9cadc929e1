/*
 * Keeps one width and height as text in a small file; loading and saving get its path from the
 * same function, and a save writes a temporary file beside it, then renames that over it.
 */
#include "host/sheet_size.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace host {

namespace fs = std::filesystem;

fs::path SheetSizeFile() {
    const char* state = std::getenv("XDG_STATE_HOME");
    fs::path base;
    // A relative or empty value counts as unset.
    if (state != nullptr && *state == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = fs::path(home) / ".local" / "state";
    } else {
        return {};
    }
    return base / "mivora-team" / "sheet-size";
}

std::optional<wxSize> LoadSheetSize() {
    fs::path file = SheetSizeFile();
    if (file.empty()) return std::nullopt;
    std::ifstream in(file);
    int width = 0, height = 0;
    std::string rest;
    // The last read has to fail: "800 600 x" is refused, while a trailing newline is skipped as
    // white space.
    if (!(in >> width >> height) || (in >> rest)) return std::nullopt;
    // A size no screen has is a damaged file, not a choice.
    if (width < 100 || height < 100 || width > 20000 || height > 20000) return std::nullopt;
    return wxSize(width, height);
}

bool SaveSheetSize(const wxSize& size) {
    fs::path file = SheetSizeFile();
    if (file.empty()) return false;
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    fs::path temporary = file;
    // The process id keeps two running programs from writing the same temporary file.
    temporary += ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << size.x << ' ' << size.y << '\n';
        // Flushed by hand, since the destructor would drop a write error such as a full disk.
        if (!out.flush()) {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, file, error);
    if (error) fs::remove(temporary, error);
    return !error;
}

}  // namespace host
