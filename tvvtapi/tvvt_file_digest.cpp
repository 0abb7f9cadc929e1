/*
 * Computes the MD5 digest of a file in steps, so the caller can do other work between reads. Open
 * acquires the file, the crypto provider, the hash and the buffer; each Step then hashes one
 * buffer's worth, and the Step that meets the end of the file writes the digest as hexadecimal
 * text. Close releases everything and also clears the digest, so the result has to be taken before
 * Close or another Open.
 */
#include <cstdio>
#include <cstring>

#include "platform/fileio.h"
#include "platform/heap.h"
#include "platform/text.h"
#include "tvvtapi/file_digest_reader.h"
#include "tvvtapi/tvvtapi.h"

namespace tvvt {

// Starts with Close, so one object can be opened again for another file. With deleteOnClose, the
// system removes the file once its handles are closed, which Close brings about for this one.
bool FileDigestReader::Open(const char16_t* path, bool deleteOnClose) {
    Close();
    win::WideCopyToField(path_, std::size(path_), path);
    win::DWORD flags = win::FILE_FLAG_SEQUENTIAL_SCAN | (deleteOnClose ? win::FILE_FLAG_DELETE_ON_CLOSE : 0);
    file_ =
        win::CreateFileW(path_, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING, flags, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null. The member is set back to
    // null because Close takes any non-null value for an open handle.
    if (file_ == win::INVALID_HANDLE_VALUE) {
        std::printf("Error opening file %u\n", win::GetLastError());
        file_ = nullptr;
        return false;
    }
    win::DWORD high = 0;
    win::DWORD low = win::GetFileSize(file_, &high);
    // The size arrives in two 32-bit halves: high 1 and low 5 give 4294967301.
    size_ = (static_cast<std::uint64_t>(high) << 32) | low;
    // The chain stops at the first failure, and what was not reached keeps the zero or null that
    // the first Close stored. The Close below can therefore undo a half-finished Open.
    if (!win::CryptAcquireContextW(&provider_, nullptr, nullptr, win::PROV_RSA_FULL,
                                   win::CRYPT_VERIFYCONTEXT | win::CRYPT_MACHINE_KEYSET) ||
        !win::CryptCreateHash(provider_, win::CALG_MD5, 0, 0, &hash_) ||
        // Every byte hashed is read first: the buffer is not cleared.
        (buffer_ = static_cast<std::uint8_t*>(win::HeapAlloc(win::GetProcessHeap(), 0, kBufferBytes))) == nullptr) {
        Close();
        return false;
    }
    open_ = true;
    return true;
}

// Returns true while there may be more to read. False means either the end or a failure, and only
// done_ tells them apart: it is set after the digest is complete.
bool FileDigestReader::Step() {
    if (!open_ || done_) return false;
    win::DWORD read = 0;
    if (!win::ReadFile(file_, buffer_, static_cast<win::DWORD>(kBufferBytes), &read, nullptr)) return false;
    // A file of one full buffer plus one byte normally takes three calls: two that hash data and
    // return true, and a third that reads zero bytes and finishes. An empty file finishes on the
    // first call.
    if (read > 0) {
        if (!win::CryptHashData(hash_, buffer_, read, 0)) return false;
        hashed_ += read;
        return true;
    }
    std::uint8_t value[16];
    win::DWORD length = sizeof value;
    // Reading the hash value finalizes the hash object, so no data can be added to it afterwards.
    if (!win::CryptGetHashParam(hash_, win::HP_HASHVAL, value, &length, 0) || length != sizeof value) return false;
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // The high four bits come first: byte 0xA7 becomes "a7". Sixteen bytes fill units 0 to 31,
        // and the terminator goes into unit 32.
        digest_[2 * i] = kHex[value[i] >> 4];
        digest_[2 * i + 1] = kHex[value[i] & 0xF];
    }
    digest_[32] = 0;
    done_ = true;
    return false;
}

// Can be called again or after a failed Open, since each handle is tested before its release and
// reset after it.
void FileDigestReader::Close() {
    // The hash belongs to the provider, so it is destroyed before the provider is released.
    if (hash_) win::CryptDestroyHash(hash_);
    if (provider_) win::CryptReleaseContext(provider_, 0);
    if (file_) win::CloseHandle(file_);
    if (buffer_ != nullptr) win::HeapFree(win::GetProcessHeap(), 0, buffer_);
    hash_ = 0;
    provider_ = 0;
    file_ = nullptr;
    buffer_ = nullptr;
    open_ = false;
    done_ = false;
    hashed_ = 0;
    std::memset(digest_, 0, sizeof digest_);
}

}  // namespace tvvt
