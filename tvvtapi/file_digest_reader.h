// Computes the MD5 digest text of a file, reading it in 2 MiB steps.
#pragma once

#include <cstdint>
#include <string>

#include "platform/crypto.h"
#include "platform/types.h"
#include "tvvtapi/config_file.h"

namespace tvvt {

class FileDigestReader {
public:
    static constexpr std::size_t kBufferBytes = 2097152;  // one read

    FileDigestReader() = default;
    ~FileDigestReader() { Close(); }
    FileDigestReader(const FileDigestReader&) = delete;
    FileDigestReader& operator=(const FileDigestReader&) = delete;

    // False (and nothing left open) when the file, the hash or the buffer cannot be had. With
    // `deleteOnClose` an opened file goes when the reader closes, whatever happens meanwhile.
    bool Open(const char16_t* path, bool deleteOnClose = false);
    bool IsOpen() const { return open_; }
    // Hashes the next piece: true while there is more to read.
    bool Step();
    // The whole file was hashed and the digest text is ready.
    bool Done() const { return done_; }
    const char16_t* DigestText() const { return digest_; }
    void Close();

private:
    char16_t path_[261] = {};
    win::HANDLE file_ = nullptr;
    win::HCRYPTPROV provider_ = 0;
    win::HCRYPTHASH hash_ = 0;
    std::uint8_t* buffer_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t hashed_ = 0;
    bool open_ = false;
    bool done_ = false;
    char16_t digest_[kDigestTextUnits] = {};
};

}  // namespace tvvt
