#include <cstring>

#include "platform/fileio.h"
#include "platform/text.h"
#include "tvvtapi/config_file_check.h"
#include "tvvtapi/config_temp_copy.h"

namespace tvvt {

namespace {

// Reads the file into the image. 50034 when it cannot be read, 50035 when its size is not the
// image's.
ResultCode ReadImage(const char16_t* path, ConfigFileImage& image, ConfigFileFault& fault) {
    win::DWORD attributes = win::GetFileAttributesW(path);
    if (attributes != win::INVALID_FILE_ATTRIBUTES &&
        (attributes & (win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_DEVICE))) {
        fault = ConfigFileFault::NotAFile;
        return TVVT_E_FILE_OPERATION;
    }
    win::HANDLE file = win::CreateFileW(path, win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING,
                                        win::FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    fault = ConfigFileFault::Unreadable;
    if (file == win::INVALID_HANDLE_VALUE) return TVVT_E_FILE_OPERATION;
    win::DWORD high = 0;
    win::DWORD size = win::GetFileSize(file, &high);
    win::DWORD read = 0;
    bool ok = win::ReadFile(file, &image, sizeof image, &read, nullptr);
    win::CloseHandle(file);
    if (!ok) return TVVT_E_FILE_OPERATION;
    fault = ConfigFileFault::Size;
    if (high != 0 || size != sizeof image) return TVVT_E_FILE_CORRUPTED;
    fault = ConfigFileFault::None;
    return TVVT_SUCCESS;
}

// Every count within what the records hold, so that nothing after reads past a record.
bool CountsFit(const TeamsList& teams) {
    if (teams.count > kMaxTeams) return false;
    for (std::uint32_t i = 0; i < teams.count; ++i) {
        const TeamRecord& team = teams.teams[i];
        if (team.memberCount > kMaxMembers || team.virtualCount > kMaxVirtuals ||
            team.properties.count > kMaxProperties)
            return false;
    }
    return true;
}

// Checks the signature, the digest and the counts of an image read from a file.
ResultCode VerifyImage(ConfigFileImage& image, ConfigFileFault& fault) {
    fault = ConfigFileFault::Signature;
    if (std::memcmp(image.signature, kConfigSignature, sizeof kConfigSignature) != 0)
        return TVVT_E_FILE_CORRUPTED;
    char16_t stored[kDigestTextUnits];
    std::memcpy(stored, image.digest, sizeof stored);
    bool terminated = win::WideLengthBounded(stored, kDigestTextUnits) < kDigestTextUnits;
    std::memset(image.digest, 0, sizeof image.digest);
    char16_t computed[kDigestTextUnits];
    if (ResultCode r = DigestThroughTempCopy(image, u"ZVR", TVVT_E_ALLOC_FAILED,
                                             TVVT_E_RESTORE_CONFIG, computed);
        r != TVVT_SUCCESS) {
        fault = ConfigFileFault::DigestNotComputed;
        return r;
    }
    fault = ConfigFileFault::Digest;
    if (!terminated || std::u16string_view(stored) != std::u16string_view(computed))
        return TVVT_E_FILE_CORRUPTED;
    fault = ConfigFileFault::Counts;
    if (!CountsFit(image.teams)) return TVVT_E_FILE_CORRUPTED;
    fault = ConfigFileFault::None;
    return TVVT_SUCCESS;
}

}  // namespace

ResultCode tvvt_read_config_file(const char16_t* path, ConfigFileImage* image,
                                 ConfigFileFault* fault) {
    ConfigFileFault found = ConfigFileFault::None;
    ResultCode r = ReadImage(path, *image, found);
    if (r == TVVT_SUCCESS) r = VerifyImage(*image, found);
    if (fault != nullptr) *fault = found;
    return r;
}

}  // namespace tvvt
