#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>

#include "core/crypto.h"

namespace orvane::crypto {
namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

// The provider is opened once and kept for the life of the process; it may be
// used from several threads at once.
BCRYPT_ALG_HANDLE Sha256Provider() {
    static BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE h = nullptr;
        if (!Succeeded(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            std::abort();
        return h;
    }();
    return provider;
}

struct HashHandle {
    BCRYPT_HASH_HANDLE h = nullptr;
    HashHandle() = default;
    HashHandle(const HashHandle&) = delete;
    HashHandle& operator=(const HashHandle&) = delete;
    ~HashHandle() {
        if (h) BCryptDestroyHash(h);
    }
};

}  // namespace

std::array<uint8_t, 32> Sha256(std::string_view bytes) {
    std::array<uint8_t, 32> digest{};
    HashHandle hash;
    // File names are derived from this digest: carrying on with a wrong one
    // could overwrite another macro, so a broken provider ends the process.
    if (!Succeeded(BCryptCreateHash(Sha256Provider(), &hash.h, nullptr, 0, nullptr, 0, 0)))
        std::abort();
    auto* p = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    for (size_t left = bytes.size(); left > 0;) {
        ULONG chunk = left > 0x40000000 ? 0x40000000 : static_cast<ULONG>(left);
        if (!Succeeded(BCryptHashData(hash.h, p, chunk, 0))) std::abort();
        p += chunk;
        left -= chunk;
    }
    if (!Succeeded(BCryptFinishHash(hash.h, digest.data(), digest.size(), 0))) std::abort();
    return digest;
}

Status RandomBytes(void* out, size_t n) {
    auto* p = static_cast<PUCHAR>(out);
    while (n > 0) {
        ULONG chunk = n > 0x40000000 ? 0x40000000 : static_cast<ULONG>(n);
        NTSTATUS status = BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!Succeeded(status)) {
            char text[64];
            std::snprintf(text, sizeof text, "random source: NTSTATUS 0x%08lx",
                          static_cast<unsigned long>(status));
            return Error(text);
        }
        p += chunk;
        n -= chunk;
    }
    return std::nullopt;
}

}  // namespace orvane::crypto
