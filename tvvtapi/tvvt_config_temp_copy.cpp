#include <cstring>

#include "platform/fileio.h"
#include "tvvtapi/config_temp_copy.h"
#include "tvvtapi/file_digest_reader.h"
#include "tvvtapi/heap_buffer.h"

namespace tvvt {

namespace {

constexpr win::UINT kUniqueNumber = 310780;

bool WriteAll(win::HANDLE file, const void* data, win::DWORD size) {
    win::DWORD written = 0;
    return win::WriteFile(file, data, size, &written, nullptr) && written == size;
}

}  // namespace

ResultCode DigestThroughTempCopy(const ConfigFileImage& image, const char16_t* prefix, ResultCode notOpen,
                                 ResultCode notDone, char16_t (&digest)[kDigestTextUnits]) {
    char16_t folder[261];
    char16_t path[261];
    if (win::GetTempPathW(261, folder) == 0 || win::GetTempFileNameW(folder, prefix, kUniqueNumber, path) == 0)
        return TVVT_E_FILE_OPERATION;
    win::HANDLE copy = win::CreateFileW(path, win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                        win::FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (copy == win::INVALID_HANDLE_VALUE) {
        win::DeleteFileW(path);
        return TVVT_E_FILE_OPERATION;
    }
    bool written = WriteAll(copy, &image, sizeof image);
    win::CloseHandle(copy);
    ResultCode result = TVVT_E_FILE_OPERATION;
    if (written) {
        FileDigestReader reader;
        // The reader takes the copy's name away as it opens it: from then on the copy goes with the
        // reader, or with the process if it is killed. Before that, a killed process's copy is
        // removed by the next one made with the same prefix (GetTempFileNameW).
        if (!reader.Open(path, true)) {
            result = notOpen;
        } else {
            while (reader.Step()) {
            }
            result = reader.Done() ? TVVT_SUCCESS : notDone;
            if (reader.Done()) std::memcpy(digest, reader.DigestText(), sizeof digest);
        }
    }
    // The copy never outlives the operation.
    win::DeleteFileW(path);
    return result;
}

}  // namespace tvvt
