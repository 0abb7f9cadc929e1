/*
 * Saves the current teams as one fixed-size image holding a header length, signature, body length,
 * team list and digest. SaveTarget handles the disk side: Open must succeed before Commit, which
 * can run once because it closes the staging handle. The target is checked before the teams are
 * read, and stays untouched until the image is complete. SaveTarget lives inside the context
 * callback, so every return from there also clears away an uncommitted staging file.
 */
#include <cstring>
#include <string>

#include "platform/fileio.h"
#include "platform/safe_open.h"
#include "platform/text.h"
#include "tvvtapi/config_temp_copy.h"
#include "tvvtapi/heap_buffer.h"
#include "tvvtapi/save_target.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

// The target: checked by looking at it, never by opening it, and replaced only by a complete file
// staged beside it (the file a symbolic link names, as editors do).
class SaveTarget {
public:
    SaveTarget(const char16_t* path, SaveOverwrite overwrite) : path_(path), overwrite_(overwrite) {}
    ~SaveTarget() {
        if (file_ != nullptr) win::CloseHandle(file_);
        if (!staged_.empty()) {
            // DeleteFileW refuses a read-only file, and the staging file is created read-only, so
            // the attribute has to go first.
            win::SetFileAttributesW(staged_.c_str(), win::FILE_ATTRIBUTE_NORMAL);
            win::DeleteFileW(staged_.c_str());
        }
    }
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;

    // Checks the target and makes the staging file beside it, read-only from the start.
    SaveTargetFault Open() {
        win::DWORD error = 0;
        // Looks at the path as the caller gave it; the later checks use the resolved final_, where
        // a link would no longer show.
        if (std::optional<std::string> host = win::HostPath(path_); host && !win::LinkInUntrustedFolder(*host).empty())
            return SaveTargetFault::UntrustedLink;
        std::optional<std::u16string> final = win::FinalPath(path_, &error);
        if (!final) return SaveTargetFault::NoFolder;
        final_ = *final;
        win::DWORD attributes = win::GetFileAttributesW(final_.c_str());
        if (attributes == win::INVALID_FILE_ATTRIBUTES) {
            win::DWORD why = win::GetLastError();
            if (why == win::ERROR_PATH_NOT_FOUND) return SaveTargetFault::NoFolder;
            // ERROR_FILE_NOT_FOUND falls through: the folder exists and the save creates a new
            // file.
            if (why != win::ERROR_FILE_NOT_FOUND) return SaveTargetFault::NotWritten;
        } else if (attributes & win::FILE_ATTRIBUTE_DIRECTORY) {
            return SaveTargetFault::Folder;
        } else if (attributes & win::FILE_ATTRIBUTE_DEVICE) {
            return SaveTargetFault::NotAFile;
        } else if (attributes & win::FILE_ATTRIBUTE_READONLY) {
            if (overwrite_ != SaveOverwrite::ReadOnlyToo) return SaveTargetFault::ReadOnly;
            replacesReadOnly_ = true;
        }
        if (win::IsMachineFile(final_)) return SaveTargetFault::MachineFile;
        char16_t staged[261];
        // Staging in the target's own folder keeps both names on one volume, which the rename in
        // Commit needs because it does not allow a copy.
        if (win::GetTempFileNameW(Folder().c_str(), u"ZVS", 0, staged) == 0)
            return win::GetLastError() == win::ERROR_DIRECTORY ? SaveTargetFault::NoFolder
                                                               : SaveTargetFault::FolderNotWritable;
        staged_ = staged;
        file_ = win::CreateFileW(staged, win::GENERIC_WRITE, 0, nullptr, win::CREATE_NEW,
                                 win::FILE_ATTRIBUTE_READONLY | win::FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file_ == win::INVALID_HANDLE_VALUE) {
            // INVALID_HANDLE_VALUE is not null, so without this the destructor would try to close
            // it.
            file_ = nullptr;
            return SaveTargetFault::NotWritten;
        }
        return SaveTargetFault::None;
    }

    // Writes the image to the staging file and renames it over the target.
    bool Commit(const ConfigFileImage& image) {
        win::DWORD written = 0;
        bool ok = win::WriteFile(file_, &image, sizeof image, &written, nullptr) && written == sizeof image &&
                  win::FlushFileBuffers(file_);
        // CloseHandle stands first so that the handle is closed even after a failed write; a
        // failed close also fails the save.
        ok = win::CloseHandle(file_) && ok;
        file_ = nullptr;
        if (!ok) return false;
        // A read-only file the user chose to replace gives up its attribute only for the rename,
        // and gets it back when the rename fails.
        if (replacesReadOnly_ && !win::SetFileAttributesW(final_.c_str(), win::FILE_ATTRIBUTE_NORMAL)) return false;
        if (!win::MoveFileExW(staged_.c_str(), final_.c_str(),
                              win::MOVEFILE_REPLACE_EXISTING | win::MOVEFILE_WRITE_THROUGH)) {
            if (replacesReadOnly_) win::SetFileAttributesW(final_.c_str(), win::FILE_ATTRIBUTE_READONLY);
            return false;
        }
        // The staging name no longer exists after the rename; clearing it leaves the destructor
        // nothing to delete.
        staged_.clear();
        return true;
    }

private:
    std::u16string Folder() const {
        // "D:\cfg\teams.bin" has its last separator at 6 and gives "D:\cfg"; a separator at 0 is
        // kept as the folder itself, and a bare name gives ".".
        std::size_t cut = final_.find_last_of(u"\\/");
        return cut == std::u16string::npos ? std::u16string(u".") : final_.substr(0, cut == 0 ? 1 : cut);
    }

    std::u16string path_;
    SaveOverwrite overwrite_;
    bool replacesReadOnly_ = false;
    std::u16string final_;
    std::u16string staged_;
    win::HANDLE file_ = nullptr;
};

}  // namespace

ResultCode tvvt_save_config(const char16_t* path, SaveTargetFault* fault, SaveOverwrite overwrite) {
    SaveTargetFault found = SaveTargetFault::None;
    ResultCode result = RunInContext(false, [&](TeamingContext& c) {
        SaveTarget target(path, overwrite);
        if ((found = target.Open()) != SaveTargetFault::None) return TVVT_E_FILE_OPERATION;
        HeapBuffer<TeamsList> teams;
        if (!teams) return TVVT_E_ALLOC_FAILED;
        if (tvvt_fetch_teams(&c, teams.get()) != TVVT_SUCCESS) return TVVT_E_TEAMS_LIST;
        HeapBuffer<ConfigFileImage> image;
        if (!image) return TVVT_E_ALLOC_FAILED;
        image->headerLength = kConfigHeaderLength;
        std::memcpy(image->signature, kConfigSignature, sizeof image->signature);
        image->bodyLength = sizeof(TeamsList);
        std::memcpy(&image->teams, teams.get(), sizeof(TeamsList));
        char16_t digest[kDigestTextUnits];
        // Runs once the other fields are filled and before the digest is stored, so the image it
        // receives does not yet hold its own digest.
        if (ResultCode r = DigestThroughTempCopy(*image, u"ZVS", TVVT_E_SAVE_CONFIG, TVVT_E_SAVE_CONFIG, digest);
            r != TVVT_SUCCESS)
            return r;
        std::memcpy(image->digest, digest, sizeof digest);
        if (target.Commit(*image)) return TVVT_SUCCESS;
        found = SaveTargetFault::NotWritten;
        return TVVT_E_FILE_OPERATION;
    });
    // None does not by itself mean success: a failed allocation, team list or digest leaves it
    // None, so callers must check the result too.
    if (fault != nullptr) *fault = found;
    return result;
}

// Refuses a read-only target. Since saved files are themselves read-only, a second save to the
// same path through this overload returns TVVT_E_FILE_OPERATION.
ResultCode tvvt_save_config(const char16_t* path) {
    return tvvt_save_config(path, nullptr, SaveOverwrite::Writable);
}

}  // namespace tvvt
