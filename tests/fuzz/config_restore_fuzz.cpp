// The configuration file on the restore path. The first byte chooses how the rest is read:
//   0: the rest is the file, byte for byte;
//   1: patches to the body of a good file, whose digest is then made right again, so that damaged
//      records with hostile counts get past the digest;
//   2: the same over the whole image, header and signature included.
// A patch is a little-endian u32 offset, a length byte and that many bytes.
#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/com.h"
#include "platform/fileio.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/reliability/reliability_support.h"
#include "tvvtapi/config_file.h"
#include "tvvtapi/config_apply.h"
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
    std::vector<std::uint8_t> file;
    switch (data[0] % 3) {
        case 0:
            file.assign(data + 1, data + size);
            break;
        case 1:
            file = g_good;
            Patch(file, offsetof(ConfigFileImage, teams), sizeof(tvvt::TeamsList), data + 1, size - 1);
            Redigest(file);
            break;
        default:
            file = g_good;
            Patch(file, 0, offsetof(ConfigFileImage, digest), data + 1, size - 1);
            Redigest(file);
            break;
    }
    {
        std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    g_world->Reset();
    long objects = win::ComLiveObjectCount();
    int handles = win::OpenHandleCount();
    std::u16string path = win::Utf8ToUtf16(g_path);
    tvvt::ResultCode r = tvvt::tvvt_restore_config(path.c_str());
    if (r < tvvt::TVVT_SUCCESS || r > 50063) zvfuzz::Fail("a result that is no library code");
    g_world->CheckClean(objects, handles);
    // What restore accepted, the file check accepts; what it refused as damaged, the check refuses.
    auto image = std::make_unique<ConfigFileImage>();
    tvvt::ResultCode check = tvvt::tvvt_read_config_file(path.c_str(), image.get());
    bool refused = r == tvvt::TVVT_E_FILE_CORRUPTED;
    if (check == tvvt::TVVT_E_FILE_CORRUPTED && !refused)
        zvfuzz::Fail("restore took a file the file check refuses");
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
