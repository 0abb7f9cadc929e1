// The configuration file on the restore path. The first byte chooses how the rest is read:
//   0: the rest is the file, byte for byte;
//   1: patches to the body of a good file, whose digest is then made right again, so that damaged
//      records with hostile counts get past the digest;
//   2: the same over the whole image, header and signature included.
// A patch is a little-endian u32 offset, a length byte and that many bytes.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/com.h"
#include "platform/fileio.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/reliability/reliability_support.h"
#include "tvvtapi/config_apply.h"
#include "tvvtapi/config_file.h"
#include "tvvtapi/config_file_check.h"
#include "tvvtapi/tvvtapi.h"

namespace {

using tvvt::ConfigFileImage;

zvfuzz::World* g_world;
std::vector<std::uint8_t> g_good;  // a file saved from the configured machine
std::string g_path;

void Redigest(std::vector<std::uint8_t>& bytes) {
    auto* image = reinterpret_cast<ConfigFileImage*>(bytes.data());
    std::memset(image->digest, 0, sizeof image->digest);
    unsigned char md5[16];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), md5, &length, EVP_md5(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        image->digest[2 * i] = static_cast<char16_t>(kHex[md5[i] >> 4]);
        image->digest[2 * i + 1] = static_cast<char16_t>(kHex[md5[i] & 0xF]);
    }
}

void Patch(std::vector<std::uint8_t>& bytes, std::size_t start, std::size_t span, const std::uint8_t* data,
           std::size_t size) {
    while (size >= 5) {
        std::uint32_t offset;
        std::memcpy(&offset, data, 4);
        std::size_t length = data[4];
        data += 5;
        size -= 5;
        if (length > size) length = size;
        std::size_t at = start + offset % span;
        for (std::size_t i = 0; i < length && at + i < start + span; ++i) bytes[at + i] = data[i];
        data += length;
        size -= length;
    }
}

void WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) zvfuzz::Fail("the input cannot be written");
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) zvfuzz::Fail("the input cannot be written");
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_world = new zvfuzz::World(reltest::ConfiguredProfile());
    g_path = g_world->dir() + "/fuzzed.zvs";
    std::string good = g_world->dir() + "/good.zvs";
    if (tvvt::tvvt_save_config(win::Utf8ToUtf16(good).c_str()) != tvvt::TVVT_SUCCESS) zvfuzz::Fail("no good file");
    std::ifstream in(good, std::ios::binary);
    g_good.assign(std::istreambuf_iterator<char>(in), {});
    if (g_good.size() != sizeof(ConfigFileImage)) zvfuzz::Fail("the good file is not whole");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The image is built once per input, in a buffer kept for the next one, and written once.
    static std::vector<std::uint8_t> built;
    const std::uint8_t* file = data + 1;
    std::size_t fileSize = size - 1;
    if (data[0] % 3 != 0) {
        built.assign(g_good.begin(), g_good.end());
        if (data[0] % 3 == 1)
            Patch(built, offsetof(ConfigFileImage, teams), sizeof(tvvt::TeamsList), data + 1, size - 1);
        else
            Patch(built, 0, offsetof(ConfigFileImage, digest), data + 1, size - 1);
        Redigest(built);
        file = built.data();
        fileSize = built.size();
    }
    WriteWhole(g_path, file, fileSize);
    g_world->Reset();
    long objects = win::ComLiveObjectCount();
    int handles = win::OpenHandleCount();
    std::u16string path = win::Utf8ToUtf16(g_path);
    tvvt::ResultCode r = tvvt::tvvt_restore_config(path.c_str());
    if (r < tvvt::TVVT_SUCCESS || r > 50063) zvfuzz::Fail("a result that is no library code");
    g_world->CheckClean(objects, handles);
    // What restore accepted, the file check accepts; what it refused as damaged, the check refuses.
    // The check runs on the bytes written, in memory: the file is not read again.
    static auto image = std::make_unique<ConfigFileImage>();
    tvvt::ResultCode check = tvvt::TVVT_E_FILE_CORRUPTED;  // a file of another size
    if (fileSize >= sizeof(ConfigFileImage)) {
        std::memcpy(image.get(), file, sizeof(ConfigFileImage));
        check = tvvt::tvvt_check_config_image(image.get());
    }
    bool refused = r == tvvt::TVVT_E_FILE_CORRUPTED;
    if (check == tvvt::TVVT_E_FILE_CORRUPTED && !refused) zvfuzz::Fail("restore took a file the file check refuses");
    if (refused && check == tvvt::TVVT_SUCCESS) {
        // Only the present property table can tell: the machine's side of the check must say so.
        tvvt::TeamingContext context;
        if (tvvt::tvvt_open_context(&context, false) != tvvt::TVVT_SUCCESS) zvfuzz::Fail("no context");
        tvvt::ResultCode prepared = tvvt::tvvt_prepare_config_teams(&context, &image->teams);
        tvvt::tvvt_close_context(&context);
        if (prepared != tvvt::TVVT_E_FILE_CORRUPTED)
            zvfuzz::Fail("restore refused as damaged a file that every check accepts");
    }
    g_world->CheckClean(objects, handles);
    return 0;
}
