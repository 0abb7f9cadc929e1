// The configuration file on the restore path. The first byte chooses how the rest is read:
//   0: the rest is the file, byte for byte;
//   1: patches to the body of a good file, whose digest is then made right again, so that damaged
//      records with hostile counts get past the digest;
//   2: the same over the whole image, header and signature included.
// A patch is a little-endian u32 offset, a length byte and that many bytes.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>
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

// The digest of a patched image is taken from the last checkpoint before its first changed byte:
// MD5 goes through the bytes in order, so the good image's unchanged prefix is hashed once, at
// start-up, not once per input.
constexpr std::size_t kCheckpointBytes = 4096;
// The hash of the zero-digest good image up to i * 4096; never freed, as the world is not.
auto* g_checkpoints = new std::vector<EVP_MD_CTX*>;

void MakeCheckpoints() {
    std::vector<std::uint8_t> zeroed = g_good;
    auto* image = reinterpret_cast<ConfigFileImage*>(zeroed.data());
    std::memset(image->digest, 0, sizeof image->digest);
    EVP_MD_CTX* running = EVP_MD_CTX_new();
    if (running == nullptr || EVP_DigestInit_ex(running, EVP_md5(), nullptr) != 1) zvfuzz::Fail("no MD5");
    for (std::size_t at = 0; at < zeroed.size(); at += kCheckpointBytes) {
        EVP_MD_CTX* kept = EVP_MD_CTX_new();
        if (kept == nullptr || EVP_MD_CTX_copy_ex(kept, running) != 1) zvfuzz::Fail("no MD5");
        g_checkpoints->push_back(kept);
        std::size_t step = std::min(kCheckpointBytes, zeroed.size() - at);
        if (EVP_DigestUpdate(running, zeroed.data() + at, step) != 1) zvfuzz::Fail("no MD5");
    }
    EVP_MD_CTX_free(running);
}

// Writes the digest of `bytes`, which differ from the good image nowhere before `firstChanged`.
void Redigest(std::vector<std::uint8_t>& bytes, std::size_t firstChanged) {
    auto* image = reinterpret_cast<ConfigFileImage*>(bytes.data());
    std::memset(image->digest, 0, sizeof image->digest);
    static EVP_MD_CTX* hash = EVP_MD_CTX_new();
    std::size_t checkpoint = std::min(firstChanged, bytes.size()) / kCheckpointBytes;
    std::size_t from = checkpoint * kCheckpointBytes;
    unsigned char md5[16];
    unsigned int length = 0;
    if (hash == nullptr || EVP_MD_CTX_copy_ex(hash, (*g_checkpoints)[checkpoint]) != 1 ||
        EVP_DigestUpdate(hash, bytes.data() + from, bytes.size() - from) != 1 ||
        EVP_DigestFinal_ex(hash, md5, &length) != 1 || length != sizeof md5)
        zvfuzz::Fail("no MD5");
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        image->digest[2 * i] = static_cast<char16_t>(kHex[md5[i] >> 4]);
        image->digest[2 * i + 1] = static_cast<char16_t>(kHex[md5[i] & 0xF]);
    }
}

// The image the patches go to: the good image but for the ranges the last input patched, which are
// put back before the next one is patched (a copy of a few bytes, not of the whole megabyte).
struct Built {
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::size_t, std::size_t>> patched;  // offset and length

    void Restore() {
        for (auto [at, length] : patched) std::memcpy(bytes.data() + at, g_good.data() + at, length);
        patched.clear();
    }
};

// Applies the patches within [start, start + span); returns the first byte that may have changed
// (the image's size when none did).
std::size_t Patch(Built& built, std::size_t start, std::size_t span, const std::uint8_t* data, std::size_t size) {
    std::size_t first = built.bytes.size();
    while (size >= 5) {
        std::uint32_t offset;
        std::memcpy(&offset, data, 4);
        std::size_t length = data[4];
        data += 5;
        size -= 5;
        if (length > size) length = size;
        std::size_t at = start + offset % span;
        std::size_t fits = std::min(length, start + span - at);
        // Bytes that a patch leaves as they were do not count as changed.
        std::size_t same = 0;
        while (same < fits && data[same] == built.bytes[at + same]) ++same;
        if (same < fits) {
            std::memcpy(built.bytes.data() + at + same, data + same, fits - same);
            built.patched.emplace_back(at + same, fits - same);
            first = std::min(first, at + same);
        }
        data += length;
        size -= length;
    }
    return first;
}

// The fuzzed file, kept open. When it already holds a built image only the ranges that differ
// from it are written again.
class FuzzedFile {
public:
    void Open(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0) zvfuzz::Fail("the input cannot be written");
    }
    void WriteWhole(const std::uint8_t* data, std::size_t size) {
        WriteAt(0, data, size);
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) zvfuzz::Fail("the input cannot be written");
        holdsBuilt_ = false;
    }
    // `changed`: the ranges where `built` may differ from the built image written before.
    void WriteBuilt(const Built& built, const std::vector<std::pair<std::size_t, std::size_t>>& changed) {
        if (!holdsBuilt_) {
            WriteWhole(built.bytes.data(), built.bytes.size());
            holdsBuilt_ = true;
            return;
        }
        for (auto [at, length] : changed) WriteAt(at, built.bytes.data() + at, length);
    }

private:
    void WriteAt(std::size_t at, const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) zvfuzz::Fail("the input cannot be written");
            data += n;
            at += static_cast<std::size_t>(n);
            size -= static_cast<std::size_t>(n);
        }
    }
    int fd_ = -1;
    bool holdsBuilt_ = false;
};

FuzzedFile g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_world = new zvfuzz::World(reltest::ConfiguredProfile());
    g_path = g_world->dir() + "/fuzzed.zvs";
    std::string good = g_world->dir() + "/good.zvs";
    if (tvvt::tvvt_save_config(win::Utf8ToUtf16(good).c_str()) != tvvt::TVVT_SUCCESS) zvfuzz::Fail("no good file");
    std::ifstream in(good, std::ios::binary);
    g_good.assign(std::istreambuf_iterator<char>(in), {});
    if (g_good.size() != sizeof(ConfigFileImage)) zvfuzz::Fail("the good file is not whole");
    MakeCheckpoints();
    g_file.Open(g_path);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The image is built once per input, in a buffer kept for the next one, and written where it
    // differs from the image written before.
    static Built built{g_good, {}};
    static std::vector<std::pair<std::size_t, std::size_t>> changed;
    const std::uint8_t* file = data + 1;
    std::size_t fileSize = size - 1;
    bool isBuilt = data[0] % 3 != 0;
    if (isBuilt) {
        changed = built.patched;
        built.Restore();
        std::size_t first = data[0] % 3 == 1 ? Patch(built, offsetof(ConfigFileImage, teams), sizeof(tvvt::TeamsList),
                                                     data + 1, size - 1)
                                             : Patch(built, 0, offsetof(ConfigFileImage, digest), data + 1, size - 1);
        // A changed signature is refused before the digest is looked at: it is left zero.
        auto* patched = reinterpret_cast<ConfigFileImage*>(built.bytes.data());
        if (std::memcmp(patched->signature, tvvt::kConfigSignature, sizeof tvvt::kConfigSignature) == 0)
            Redigest(built.bytes, first);
        else
            std::memset(patched->digest, 0, sizeof patched->digest);
        changed.insert(changed.end(), built.patched.begin(), built.patched.end());
        changed.emplace_back(offsetof(ConfigFileImage, digest), sizeof(ConfigFileImage::digest));
        g_file.WriteBuilt(built, changed);
        file = built.bytes.data();
        fileSize = built.bytes.size();
    } else {
        g_file.WriteWhole(file, fileSize);
    }
    long objects = win::ComLiveObjectCount();
    int handles = win::OpenHandleCount();
    std::u16string path = win::Utf8ToUtf16(g_path);
    tvvt::ResultCode r = tvvt::tvvt_restore_config(path.c_str());
    if (r < tvvt::TVVT_SUCCESS || r > 50063) zvfuzz::Fail("a result that is no library code");
    g_world->CheckClean(objects, handles);
    // What restore accepted, the file check accepts; what it refused as damaged, the check refuses.
    // The check runs on the bytes written, in memory: the file is not read again. A built image's
    // digest is right by construction, so only its signature and teams are left to check; the
    // raw bytes of a whole image go through every check, digest included.
    static auto image = std::make_unique<ConfigFileImage>();
    const tvvt::TeamsList* teams = nullptr;
    tvvt::ResultCode check = tvvt::TVVT_E_FILE_CORRUPTED;  // a file of another size
    if (isBuilt) {
        const auto* builtImage = reinterpret_cast<const ConfigFileImage*>(built.bytes.data());
        teams = &builtImage->teams;
        check = std::memcmp(builtImage->signature, tvvt::kConfigSignature, sizeof tvvt::kConfigSignature) == 0
                    ? tvvt::tvvt_check_config_teams(teams)
                    : tvvt::TVVT_E_FILE_CORRUPTED;
    } else if (fileSize >= sizeof(ConfigFileImage)) {
        std::memcpy(image.get(), file, sizeof(ConfigFileImage));
        check = tvvt::tvvt_check_config_image(image.get());
        teams = &image->teams;
    }
    bool refused = r == tvvt::TVVT_E_FILE_CORRUPTED;
    if (check == tvvt::TVVT_E_FILE_CORRUPTED && !refused) zvfuzz::Fail("restore took a file the file check refuses");
    if (refused && check == tvvt::TVVT_SUCCESS) {
        // Only the present property table can tell: the machine's side of the check must say so. It
        // matches the adapters in the list it is given, so it works on a copy.
        static auto scratch = std::make_unique<tvvt::TeamsList>();
        std::memcpy(scratch.get(), teams, sizeof *scratch);
        tvvt::TeamingContext context;
        if (tvvt::tvvt_open_context(&context, false) != tvvt::TVVT_SUCCESS) zvfuzz::Fail("no context");
        tvvt::ResultCode prepared = tvvt::tvvt_prepare_config_teams(&context, scratch.get());
        tvvt::tvvt_close_context(&context);
        if (prepared != tvvt::TVVT_E_FILE_CORRUPTED)
            zvfuzz::Fail("restore refused as damaged a file that every check accepts");
    }
    g_world->CheckClean(objects, handles);
    // Back to the profile within the same input: what the restore made is freed here, so an input
    // frees what it allocated and libFuzzer has no cause to run it again for a leak check.
    g_world->Reset();
    return 0;
}
