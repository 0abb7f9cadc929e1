#include <cstring>

#include "platform/fileio.h"
#include "platform/text.h"
#include "tvvtapi/config_temp_copy.h"
#include "tvvtapi/heap_buffer.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

namespace {

// The target file: it must be writable from the start, and it is replaced only by a complete image.
class SaveTarget {
public:
    explicit SaveTarget(const char16_t* path) : path_(path) {}
    ~SaveTarget() {
        // A save that failed leaves no empty file behind; an older file stays as it was.
        if (!committed_ && created_) {
            win::SetFileAttributesW(path_.c_str(), win::FILE_ATTRIBUTE_NORMAL);
            win::DeleteFileW(path_.c_str());
        }
    }
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;

    // Fails for a path that cannot be written (a read-only file among them).
    bool Open() {
        win::HANDLE file = win::CreateFileW(path_.c_str(), win::GENERIC_WRITE, 0, nullptr, win::OPEN_ALWAYS,
                                            win::FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == win::INVALID_HANDLE_VALUE) return false;
        created_ = win::GetLastError() != win::ERROR_ALREADY_EXISTS;
        win::CloseHandle(file);
        return true;
    }

    // Writes the image beside the target and puts it in the target's place, read-only.
    bool Commit(const ConfigFileImage& image) {
        std::u16string folder = Folder();
        char16_t staged[261];
        if (win::GetTempFileNameW(folder.c_str(), u"ZVS", 0, staged) == 0) return false;
        win::HANDLE file = win::CreateFileW(staged, win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                            win::FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        bool ok = file != win::INVALID_HANDLE_VALUE;
        if (ok) {
            win::DWORD written = 0;
            ok = win::WriteFile(file, &image, sizeof image, &written, nullptr) && written == sizeof image &&
                 win::FlushFileBuffers(file);
            win::CloseHandle(file);
        }
        ok = ok && win::MoveFileExW(staged, path_.c_str(), win::MOVEFILE_REPLACE_EXISTING | win::MOVEFILE_WRITE_THROUGH);
        if (!ok) {
            win::DeleteFileW(staged);
            return false;
        }
        win::SetFileAttributesW(path_.c_str(), win::FILE_ATTRIBUTE_READONLY);
        committed_ = true;
        return true;
    }

private:
    std::u16string Folder() const {
        std::size_t cut = path_.find_last_of(u"\\/");
        return cut == std::u16string::npos ? std::u16string(u".") : path_.substr(0, cut == 0 ? 1 : cut);
    }

    std::u16string path_;
    bool created_ = false;
    bool committed_ = false;
};

}  // namespace

ResultCode tvvt_save_config(const char16_t* path) {
    return RunInContext(false, [&](TeamingContext& c) {
        SaveTarget target(path);
        if (!target.Open()) return TVVT_E_FILE_OPERATION;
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
        if (ResultCode r = DigestThroughTempCopy(*image, u"ZVS", TVVT_E_SAVE_CONFIG, TVVT_E_SAVE_CONFIG, digest);
            r != TVVT_SUCCESS)
            return r;
        std::memcpy(image->digest, digest, sizeof digest);
        return target.Commit(*image) ? TVVT_SUCCESS : TVVT_E_FILE_OPERATION;
    });
}

}  // namespace tvvt
