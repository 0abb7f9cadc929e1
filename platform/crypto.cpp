/*
 * Offers MD5 and SHA-1 hashing through the platform's handle-based calls, with OpenSSL doing the
 * arithmetic. A caller acquires a context, creates a hash on it, feeds data, reads the value and
 * destroys both. Handles are the addresses of heap objects, and two sets of live addresses decide
 * whether a handle is valid. One mutex guards the sets and the objects in them, and failures leave
 * their code in the thread's last error.
 */
#include "platform/crypto.h"

#include <openssl/evp.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/machine.h"

namespace win {

namespace {

// Holds no data: its unique address is all that a context handle needs.
struct Provider {};

struct Hash {
    // Null once the context is released, so it never points at freed memory.
    Provider* provider;
    ALG_ID algorithm;
    EVP_MD_CTX* context;
    bool finished = false;
    // The digest, kept after the first read because the OpenSSL context can be finalised just
    // once.
    std::vector<BYTE> value;
};

std::mutex g_mutex;
std::set<Provider*>& Providers() {
    static std::set<Provider*> providers;
    return providers;
}
std::set<Hash*>& Hashes() {
    static std::set<Hash*> hashes;
    return hashes;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The handle is compared as an address and not dereferenced until it is found, so zero or a
// destroyed handle gives null. The caller must hold g_mutex and keep it while using the result.
Hash* FindHash(HCRYPTHASH handle) {
    auto* hash = reinterpret_cast<Hash*>(handle);
    return Hashes().count(hash) ? hash : nullptr;
}

}  // namespace

BOOL CryptAcquireContextW(HCRYPTPROV* provider, const char16_t* container, const char16_t*, DWORD providerType,
                          DWORD flags) {
    if (provider == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *provider = 0;
    if (DWORD fault = InjectedError("CryptAcquireContextW")) return Fail(fault);
    if (providerType != PROV_RSA_FULL && providerType != PROV_RSA_AES) return Fail(NTE_BAD_PROV_TYPE);
    if (flags & ~(CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET | CRYPT_MACHINE_KEYSET | CRYPT_SILENT))
        return Fail(NTE_BAD_FLAGS);
    if (!(flags & CRYPT_VERIFYCONTEXT)) return Fail(NTE_BAD_KEYSET);
    if (container != nullptr && *container != 0) return Fail(NTE_BAD_FLAGS);
    auto* p = new Provider;
    std::lock_guard lock(g_mutex);
    Providers().insert(p);
    *provider = reinterpret_cast<HCRYPTPROV>(p);
    return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
    // An injected failure is reported after the context is gone: the caller holds nothing it
    // could release again, so a failure that kept it would only leak it.
    DWORD fault = InjectedError("CryptReleaseContext");
    // Bad flags are refused before anything is released, so the context stays valid and can be
    // released again.
    if (flags != 0) return Fail(NTE_BAD_FLAGS);
    std::lock_guard lock(g_mutex);
    auto* p = reinterpret_cast<Provider*>(provider);
    // erase() returns how many entries it removed, so zero means an unknown or already released
    // handle.
    if (!Providers().erase(p)) return Fail(NTE_BAD_UID);
    // Hash objects keep working after their context is released, as on the platform.
    for (Hash* h : Hashes())
        if (h->provider == p) h->provider = nullptr;
    delete p;
    return fault ? Fail(fault) : TRUE;
}

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash) {
    if (hash == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *hash = 0;
    if (DWORD fault = InjectedError("CryptCreateHash")) return Fail(fault);
    if (flags != 0) return Fail(NTE_BAD_FLAGS);
    if (key != 0) return Fail(NTE_BAD_ALGID);
    const EVP_MD* md = algorithm == CALG_MD5 ? EVP_md5() : algorithm == CALG_SHA1 ? EVP_sha1() : nullptr;
    if (md == nullptr) return Fail(NTE_BAD_ALGID);
    std::lock_guard lock(g_mutex);
    auto* p = reinterpret_cast<Provider*>(provider);
    if (!Providers().count(p)) return Fail(NTE_BAD_UID);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr || EVP_DigestInit_ex(context, md, nullptr) != 1) {
        // EVP_MD_CTX_free accepts null, so this covers a failed allocation as well as a failed
        // start.
        EVP_MD_CTX_free(context);
        return Fail(NTE_BAD_ALGID);
    }
    auto* h = new Hash{p, algorithm, context};
    Hashes().insert(h);
    *hash = reinterpret_cast<HCRYPTHASH>(h);
    return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags) {
    if (DWORD fault = InjectedError("CryptHashData")) return Fail(fault);
    if (flags != 0) return Fail(NTE_BAD_FLAGS);
    std::lock_guard lock(g_mutex);
    Hash* h = FindHash(hash);
    if (h == nullptr) return Fail(NTE_BAD_HASH);
    if (h->finished) return Fail(NTE_BAD_HASH_STATE);
    // Null data with length zero passes and leaves the digest as it was.
    if (data == nullptr && length != 0) return Fail(ERROR_INVALID_PARAMETER);
    if (length != 0 && EVP_DigestUpdate(h->context, data, length) != 1) return Fail(NTE_BAD_HASH);
    return TRUE;
}

BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD flags) {
    if (DWORD fault = InjectedError("CryptGetHashParam")) return Fail(fault);
    if (length == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (flags != 0) return Fail(NTE_BAD_FLAGS);
    std::lock_guard lock(g_mutex);
    Hash* h = FindHash(hash);
    if (h == nullptr) return Fail(NTE_BAD_HASH);
    // 16 bytes for MD5, 20 for SHA-1.
    const auto size = static_cast<DWORD>(EVP_MD_CTX_get_size(h->context));
    std::vector<BYTE> answer;
    switch (param) {
        case HP_ALGID:
            answer.resize(4);
            std::memcpy(answer.data(), &h->algorithm, 4);
            break;
        case HP_HASHSIZE:
            answer.resize(4);
            std::memcpy(answer.data(), &size, 4);
            break;
        case HP_HASHVAL:
            // Asking for the size first must not finish the hash.
            if (data == nullptr || *length < size) {
                *length = size;
                return data == nullptr ? TRUE : Fail(ERROR_MORE_DATA);
            }
            // The first read finalises and stores the digest; later reads return the stored bytes.
            // From here on CryptHashData refuses more data.
            if (!h->finished) {
                h->value.resize(size);
                unsigned int written = 0;
                if (EVP_DigestFinal_ex(h->context, h->value.data(), &written) != 1) return Fail(NTE_BAD_HASH);
                h->finished = true;
            }
            answer = h->value;
            break;
        default:
            return Fail(NTE_BAD_TYPE);
    }
    // HP_HASHVAL has dealt with a null or short buffer above, so these checks serve the four-byte
    // answers. For example, HP_HASHSIZE with *length at 2 sets it to 4 and fails with
    // ERROR_MORE_DATA.
    const auto needed = static_cast<DWORD>(answer.size());
    if (data == nullptr) {
        *length = needed;
        return TRUE;
    }
    if (*length < needed) {
        *length = needed;
        return Fail(ERROR_MORE_DATA);
    }
    std::memcpy(data, answer.data(), needed);
    *length = needed;
    return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hash) {
    // As for the context: a failure is reported, but the hash object is gone all the same.
    DWORD fault = InjectedError("CryptDestroyHash");
    std::lock_guard lock(g_mutex);
    Hash* h = FindHash(hash);
    if (h == nullptr) return Fail(NTE_BAD_HASH);
    // Taken out of the set before it is freed, under one lock, so no other thread can find a dying
    // object.
    Hashes().erase(h);
    EVP_MD_CTX_free(h->context);
    delete h;
    return fault ? Fail(fault) : TRUE;
}

int LiveCryptHandleCount() {
    std::lock_guard lock(g_mutex);
    return static_cast<int>(Providers().size() + Hashes().size());
}

}  // namespace win
